/// x
struct S<#[cfg(all())] T, #[allow(dead_code)] 'a>(&'a T);
