/// {x}
struct S<T, U> where U: Default  { 
 