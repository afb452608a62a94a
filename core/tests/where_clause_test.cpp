// The where clause of the implementation, as printed in the implementation
// header, with the impl and type generics around it; then the spans of what is created and of what
// is kept.
#include "support/dump.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

namespace {

// The header of the implementation of a documented item.
std::string header(std::string_view item) {
  return expand("/// x\n" + std::string(item), Section::Header);
}
std::string header_spans(std::string_view item) {
  return expand_spans("/// x\n" + std::string(item), Section::Header);
}

}  // namespace

TEST(where_clause_and_generics_in_the_header) {
  struct Row {
    const char* item;
    const char* header;
  };
  const Row rows[] = {
      {"struct S;", "impl ::core::fmt::Display for S"},
      {"struct S where;", "impl ::core::fmt::Display for S"},
      {"struct S<T>(T);",
       "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<'a, T, const N: usize>(&'a T);",
       "impl < 'a , T , const N : usize > ::core::fmt::Display for S < 'a , T , N > "
       "where T : ::core::fmt::Display"},
      {"struct S<T: Clone>(T);", "impl < T : Clone > ::core::fmt::Display for S < T >"},
      {"struct S<T: ?Sized>(T);", "impl < T : ? Sized > ::core::fmt::Display for S < T >"},
      {"struct S<T: 'static>(T);",
       "impl < T : 'static > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<T: std::fmt::Debug + 'static>(T);",
       "impl < T : std::fmt::Debug + 'static > ::core::fmt::Display for S < T >"},
      {"struct S<T: for<'a> Fn(&'a u8)>(T);",
       "impl < T : for < 'a > Fn ( & 'a u8 ) > ::core::fmt::Display for S < T >"},
      {"struct S<T> where T: Copy;", "impl < T > ::core::fmt::Display for S < T > where T : Copy"},
      {"struct S<T>(T) where T: 'static;",
       "impl < T > ::core::fmt::Display for S < T > where T : 'static + ::core::fmt::Display"},
      {"struct S<T>(T) where T:;",
       "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<'a, T>(&'a T) where T: 'a +;",
       "impl < 'a , T > ::core::fmt::Display for S < 'a , T > where T : 'a + ::core::fmt::Display"},
      {"struct S<A, B>(A, B) where A: Clone,;",
       "impl < A , B > ::core::fmt::Display for S < A , B > "
       "where A : Clone , B : ::core::fmt::Display"},
      {"struct S<'a, T>(&'a T) where T: 'a,;",
       "impl < 'a , T > ::core::fmt::Display for S < 'a , T > "
       "where T : 'a + ::core::fmt::Display ,"},
      {"struct S<T>(T) where Vec<T> : Debug;",
       "impl < T > ::core::fmt::Display for S < T > "
       "where Vec < T > : Debug , T : ::core::fmt::Display"},
      {"struct S<T>(T) where <T as Tr>::X: Debug, self::T: Debug;",
       "impl < T > ::core::fmt::Display for S < T > "
       "where < T as Tr >::X : Debug , self::T : Debug , T : ::core::fmt::Display"},
      {"struct S<T>(T) where for<'a> T: Fn(&'a u8);",
       "impl < T > ::core::fmt::Display for S < T > where for < 'a > T : Fn ( & 'a u8 )"},
      {"struct S<'a, 'b, T>(&'a &'b T) where T: 'a, T: 'b;",
       "impl < 'a , 'b , T > ::core::fmt::Display for S < 'a , 'b , T > "
       "where T : 'a + ::core::fmt::Display , T : 'b"},
      {"struct S<'a, 'b, T>(&'a &'b T) where 'a: 'b;",
       "impl < 'a , 'b , T > ::core::fmt::Display for S < 'a , 'b , T > "
       "where 'a : 'b , T : ::core::fmt::Display"},
      {"struct S<T>(T) where;",
       "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<T>(T) where u8: Copy;",
       "impl < T > ::core::fmt::Display for S < T > where u8 : Copy , T : ::core::fmt::Display"},
      {"struct S<T: Clone, U>(T, U) where U: Copy;",
       "impl < T : Clone , U > ::core::fmt::Display for S < T , U > where U : Copy"},
      // New predicates follow the declaration order of the type parameters.
      {"struct S<T, U>(T, U);",
       "impl < T , U > ::core::fmt::Display for S < T , U > "
       "where T : ::core::fmt::Display , U : ::core::fmt::Display"},
      {"struct S<Z, A, M>(Z, A, M) where A: Copy;",
       "impl < Z , A , M > ::core::fmt::Display for S < Z , A , M > "
       "where A : Copy , Z : ::core::fmt::Display , M : ::core::fmt::Display"},
      // Defaults are dropped, attributes kept in the impl generics; lifetimes
      // come first.
      {"struct S<T = u8, const N: usize = 3>(T);",
       "impl < T , const N : usize > ::core::fmt::Display for S < T , N > "
       "where T : ::core::fmt::Display"},
      {"struct S< #[a] T>(T);",
       "impl < # [ a ] T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      // As syn prints them: a comma after the moved lifetime, T's own after T.
      {"struct S<T, 'a>(&'a T);",
       "impl < 'a , T , > ::core::fmt::Display for S < 'a , T , > where T : ::core::fmt::Display"},
      {"struct S<'a: 'b, 'b>(&'a &'b u8);",
       "impl < 'a : 'b , 'b > ::core::fmt::Display for S < 'a , 'b >"},
      // A `~const` bound is kept as raw tokens and is no trait bound.
      {"struct S<T: ~const Clone>(T);",
       "impl < T : ~ const Clone > ::core::fmt::Display for S < T > "
       "where T : ::core::fmt::Display"},
      // Const and lifetime parameters never get a bound.
      {"struct S<'a, const N: usize>(&'a [u8; N]);",
       "impl < 'a , const N : usize > ::core::fmt::Display for S < 'a , N >"},
      // Enums get the same header.
      {"enum E<T> { /// a\nA(T) }",
       "impl < T > ::core::fmt::Display for E < T > where T : ::core::fmt::Display"},
      {"enum E<T> where T: Copy { /// a\nA(T) }",
       "impl < T > ::core::fmt::Display for E < T > where T : Copy"},
      {"enum E<T> {}",
       "impl < T > ::core::fmt::Display for E < T > where T : ::core::fmt::Display"},
  };
  for (const Row& row : rows) {
    SCOPE(row.item);
    CHECK_EQ(header(row.item), row.header);
  }
}

TEST(printed_syntax_has_alone_spacing) {
  // The separators of the generics and of the where clause print alone,
  // whatever spacing they had in the item, so that none can glue to what the
  // core puts after it. In each source a mark stands directly before another
  // (`>;`, `<#`, `:;`, `+;`, `,;`), which makes it joint in the input.
  // `T:` joint before the bound's `::` would even read as `T :: :core`.
  // Tokens inside a bounded type or a bound are copied as written: a `::`
  // there must stay joint, and `>:` glues into nothing.
  struct Row {
    const char* item;
    const char* header;
  };
  const Row rows[] = {
      {"struct S<T>;",
       "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<#[a] T>(T);",
       "impl < # [ a ] T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<T>(T) where Vec<T>: Debug;",
       "impl < T > ::core::fmt::Display for S < T > "
       "where Vec < T >: Debug , T : ::core::fmt::Display"},
      {"struct S<T>(T) where T:;",
       "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Display"},
      {"struct S<T, U>(T, U) where T:, U: Copy;",
       "impl < T , U > ::core::fmt::Display for S < T , U > "
       "where T : ::core::fmt::Display , U : Copy"},
      {"struct S<'a, T>(&'a T) where T: 'a +;",
       "impl < 'a , T > ::core::fmt::Display for S < 'a , T > where T : 'a + ::core::fmt::Display"},
  };
  for (const Row& row : rows) {
    SCOPE(row.item);
    // The full output, so that a joint mark at the header's end shows too.
    std::string header = expand("/// x\n" + std::string(row.item));
    std::size_t from = header.find("impl");
    std::size_t to = header.find(" { fn fmt");
    if (from != std::string::npos && to != std::string::npos)
      header = header.substr(from, to - from);
    CHECK_EQ(header, row.header);
  }
  CHECK(expand("/// x\nstruct S<A, B>(A, B) where A: Clone,;").find("Clone , B :") !=
        std::string::npos);
}

TEST(header_spans) {
  // The skeleton's `::` are call site twice; the display bound's second
  // colons are mixed site; the generics keep the item's spans, their commas
  // included. Record indexes count the five records of `/// x` first.
  CHECK_EQ(
      header_spans("struct S<T>;"),
      "impl@c <@< T@T >@> :@c :@c core@c :@c :@c fmt@c :@c :@c Display@c for@c S@S <@< T@T >@> "
      "where@c T@T :@c :@c :@m core@c :@c :@m fmt@c :@c :@m Display@c");
  CHECK_EQ(header_spans("struct S<A, B: Copy>(A, B);"),
           "impl@c <@< A@A#8 ,@,#9 B@B#10 :@: Copy@Copy >@> :@c :@c core@c :@c :@c fmt@c :@c :@c "
           "Display@c for@c S@S <@< A@A#8 ,@,#9 B@B#10 >@> "
           "where@c A@A#8 :@c :@c :@m core@c :@c :@m fmt@c :@c :@m Display@c");
}

namespace {

// The where clause of the header's span dump, from its `where` on.
std::string where_spans(std::string_view item) {
  std::string spans = header_spans(item);
  std::size_t at = spans.find(" where@");
  return at == std::string::npos ? spans : spans.substr(at + 1);
}

}  // namespace

TEST(where_clause_spans) {
  // Record indexes count the five records of `/// x` (`#`, `[]`, `doc`, `=`,
  // the literal) first.
  struct Row {
    const char* item;
    const char* spans;
  };
  const Row rows[] = {
      {"struct S<T>(T) where T: 'static;",
       "where@where T@T#13 :@: '@' static@static +@c :@c :@m core@c :@c :@m fmt@c :@c :@m "
       "Display@c"},
      {"struct S<T>(T) where T: Copy;", "where@where T@T#13 :@: Copy@Copy"},
      // The item's trailing comma is kept and no comma is added.
      {"struct S<A, B>(A, B) where A: Clone,;",
       "where@where A@A#17 :@: Clone@Clone ,@,#20 B@B#10 :@c :@c :@m core@c :@c :@m fmt@c :@c "
       ":@m Display@c"},
      {"struct S<A, B>(A, B) where A: Clone;",
       "where@where A@A#17 :@: Clone@Clone ,@c B@B#10 :@c :@c :@m core@c :@c :@m fmt@c :@c "
       ":@m Display@c"},
      // The item's own `where`, the bounded type from the declaration.
      {"struct S<T>(T) where;",
       "where@where T@T#8 :@c :@c :@m core@c :@c :@m fmt@c :@c :@m Display@c"},
      {"struct S<'a, 'b, T>(&'a &'b T) where 'a: 'b;",
       "where@where '@'#25 a@a#26 :@: '@'#28 b@b#29 ,@c T@T#14 :@c :@c :@m core@c :@c :@m "
       "fmt@c :@c :@m Display@c"},
      {"struct S<'a, T>(&'a T) where T: 'a +;",
       "where@where T@T#19 :@: '@'#21 a@a#22 +@+ :@c :@m core@c :@c :@m fmt@c :@c :@m Display@c"},
  };
  for (const Row& row : rows) {
    SCOPE(row.item);
    CHECK_EQ(where_spans(row.item), row.spans);
  }
}
