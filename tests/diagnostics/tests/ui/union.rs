/// a documented union
#[derive(lorewrit::Display)]
union Documented {
    a: u8,
    b: u16,
}

#[derive(lorewrit::Display)]
pub union Visible {
    a: u8,
}

#[derive(lorewrit::Display)]
union Plain { a: u8 }

fn main() {}
