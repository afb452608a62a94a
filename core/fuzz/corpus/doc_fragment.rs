#[doc = «"from a macro"»]
«pub» struct S;
