/// d
struct S; extra
