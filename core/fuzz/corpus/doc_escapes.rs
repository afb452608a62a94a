#[doc = "tab\there \u{1F600} \x41 \'q\' \"dq\" \\ line\
    continued"]
struct S;
