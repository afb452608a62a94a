/// {x}
struct S<T, U> where U: Default + {
    x: T,
    y: U,
}
