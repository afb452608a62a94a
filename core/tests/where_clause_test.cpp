// The where clause of the implementation, as printed in the implementation
// header, with the impl and type generics around it; then the spans of what is created and of what
// is kept.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

namespace {

// The header of the implementation of a documented item.
std::string item_header(std::string_view item) {
  return expand("/// x\n" + std::string(item), Section::Header);
}
std::string item_header_spans(std::string_view item) {
  return expand_spans("/// x\n" + std::string(item), Section::Header);
}

// An item and its header, in the parts that lwtest::header takes.
struct HeaderRow {
  const char* item;
  const char* impl_generics;
  const char* self_type;
  std::string where_clause;
};

std::string expected_header(const HeaderRow& row) {
  return lwtest::header(row.impl_generics, row.self_type, row.where_clause);
}

const std::string& bound = lwtest::kDisplayBound;
const std::string& bound_spans = lwtest::kDisplayBoundSpans;

}  // namespace

TEST(where_clause_and_generics_in_the_header) {
  const HeaderRow rows[] = {
      {"struct S;", "", "S", ""},
      {"struct S where;", "", "S", ""},
      {"struct S<T>(T);", "< T >", "S < T >", "where T : " + bound},
      {"struct S<'a, T, const N: usize>(&'a T);", "< 'a , T , const N : usize >",
       "S < 'a , T , N >", "where T : " + bound},
      {"struct S<T: Clone>(T);", "< T : Clone >", "S < T >", ""},
      {"struct S<T: ?Sized>(T);", "< T : ? Sized >", "S < T >", ""},
      {"struct S<T: 'static>(T);", "< T : 'static >", "S < T >", "where T : " + bound},
      {"struct S<T: std::fmt::Debug + 'static>(T);", "< T : std::fmt::Debug + 'static >", "S < T >",
       ""},
      {"struct S<T: for<'a> Fn(&'a u8)>(T);", "< T : for < 'a > Fn ( & 'a u8 ) >", "S < T >", ""},
      {"struct S<T> where T: Copy;", "< T >", "S < T >", "where T : Copy"},
      {"struct S<T>(T) where T: 'static;", "< T >", "S < T >", "where T : 'static + " + bound},
      {"struct S<T>(T) where T:;", "< T >", "S < T >", "where T : " + bound},
      {"struct S<'a, T>(&'a T) where T: 'a +;", "< 'a , T >", "S < 'a , T >",
       "where T : 'a + " + bound},
      {"struct S<A, B>(A, B) where A: Clone,;", "< A , B >", "S < A , B >",
       "where A : Clone , B : " + bound},
      {"struct S<'a, T>(&'a T) where T: 'a,;", "< 'a , T >", "S < 'a , T >",
       "where T : 'a + " + bound + " ,"},
      {"struct S<T>(T) where Vec<T> : Debug;", "< T >", "S < T >",
       "where Vec < T > : Debug , T : " + bound},
      {"struct S<T>(T) where <T as Tr>::X: Debug, self::T: Debug;", "< T >", "S < T >",
       "where < T as Tr >::X : Debug , self::T : Debug , T : " + bound},
      {"struct S<T>(T) where for<'a> T: Fn(&'a u8);", "< T >", "S < T >",
       "where for < 'a > T : Fn ( & 'a u8 )"},
      {"struct S<'a, 'b, T>(&'a &'b T) where T: 'a, T: 'b;", "< 'a , 'b , T >", "S < 'a , 'b , T >",
       "where T : 'a + " + bound + " , T : 'b"},
      {"struct S<'a, 'b, T>(&'a &'b T) where 'a: 'b;", "< 'a , 'b , T >", "S < 'a , 'b , T >",
       "where 'a : 'b , T : " + bound},
      {"struct S<T>(T) where;", "< T >", "S < T >", "where T : " + bound},
      {"struct S<T>(T) where u8: Copy;", "< T >", "S < T >", "where u8 : Copy , T : " + bound},
      {"struct S<T: Clone, U>(T, U) where U: Copy;", "< T : Clone , U >", "S < T , U >",
       "where U : Copy"},
      // New predicates follow the declaration order of the type parameters.
      {"struct S<T, U>(T, U);", "< T , U >", "S < T , U >",
       "where T : " + bound + " , U : " + bound},
      {"struct S<Z, A, M>(Z, A, M) where A: Copy;", "< Z , A , M >", "S < Z , A , M >",
       "where A : Copy , Z : " + bound + " , M : " + bound},
      // Defaults are dropped, attributes kept in the impl generics; lifetimes
      // come first.
      {"struct S<T = u8, const N: usize = 3>(T);", "< T , const N : usize >", "S < T , N >",
       "where T : " + bound},
      {"struct S< #[a] T>(T);", "< # [ a ] T >", "S < T >", "where T : " + bound},
      // As syn prints them: a comma after the moved lifetime, T's own after T.
      {"struct S<T, 'a>(&'a T);", "< 'a , T , >", "S < 'a , T , >", "where T : " + bound},
      {"struct S<'a: 'b, 'b>(&'a &'b u8);", "< 'a : 'b , 'b >", "S < 'a , 'b >", ""},
      // A `~const` bound is kept as raw tokens and is no trait bound.
      {"struct S<T: ~const Clone>(T);", "< T : ~ const Clone >", "S < T >", "where T : " + bound},
      // Const and lifetime parameters never get a bound.
      {"struct S<'a, const N: usize>(&'a [u8; N]);", "< 'a , const N : usize >", "S < 'a , N >",
       ""},
      // Enums get the same header.
      {"enum E<T> { /// a\nA(T) }", "< T >", "E < T >", "where T : " + bound},
      {"enum E<T> where T: Copy { /// a\nA(T) }", "< T >", "E < T >", "where T : Copy"},
      {"enum E<T> {}", "< T >", "E < T >", "where T : " + bound},
  };
  for (const HeaderRow& row : rows) {
    SCOPE(row.item);
    CHECK_EQ(item_header(row.item), expected_header(row));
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
  const HeaderRow rows[] = {
      {"struct S<T>;", "< T >", "S < T >", "where T : " + bound},
      {"struct S<#[a] T>(T);", "< # [ a ] T >", "S < T >", "where T : " + bound},
      {"struct S<T>(T) where Vec<T>: Debug;", "< T >", "S < T >",
       "where Vec < T >: Debug , T : " + bound},
      {"struct S<T>(T) where T:;", "< T >", "S < T >", "where T : " + bound},
      {"struct S<T, U>(T, U) where T:, U: Copy;", "< T , U >", "S < T , U >",
       "where T : " + bound + " , U : Copy"},
      {"struct S<'a, T>(&'a T) where T: 'a +;", "< 'a , T >", "S < 'a , T >",
       "where T : 'a + " + bound},
  };
  for (const HeaderRow& row : rows) {
    SCOPE(row.item);
    // The full output, so that a joint mark at the header's end shows too.
    CHECK_EQ(lwtest::header_of(expand("/// x\n" + std::string(row.item))), expected_header(row));
  }
  CHECK(expand("/// x\nstruct S<A, B>(A, B) where A: Clone,;").find("Clone , B :") !=
        std::string::npos);
}

TEST(header_spans) {
  // The skeleton's `::` are call site twice; the display bound's second
  // colons are mixed site; the generics keep the item's spans, their commas
  // included. Record indexes count the five records of `/// x` first.
  CHECK_EQ(item_header_spans("struct S<T>;"),
           lwtest::header_spans("<@< T@T >@>", "S@S <@< T@T >@>", "where@c T@T :@c " + bound_spans));
  CHECK_EQ(
      item_header_spans("struct S<A, B: Copy>(A, B);"),
      lwtest::header_spans("<@< A@A#8 ,@,#9 B@B#10 :@: Copy@Copy >@>",
                           "S@S <@< A@A#8 ,@,#9 B@B#10 >@>", "where@c A@A#8 :@c " + bound_spans));
}

namespace {

// The where clause of the header's span dump, from its `where` on.
std::string where_spans(std::string_view item) {
  std::string spans = item_header_spans(item);
  std::size_t at = spans.find(" where@");
  return at == std::string::npos ? spans : spans.substr(at + 1);
}

}  // namespace

TEST(where_clause_spans) {
  // Record indexes count the five records of `/// x` (`#`, `[]`, `doc`, `=`,
  // the literal) first.
  struct Row {
    const char* item;
    std::string spans;
  };
  const Row rows[] = {
      {"struct S<T>(T) where T: 'static;",
       "where@where T@T#13 :@: '@' static@static +@c " + bound_spans},
      {"struct S<T>(T) where T: Copy;", "where@where T@T#13 :@: Copy@Copy"},
      // The item's trailing comma is kept and no comma is added.
      {"struct S<A, B>(A, B) where A: Clone,;",
       "where@where A@A#17 :@: Clone@Clone ,@,#20 B@B#10 :@c " + bound_spans},
      {"struct S<A, B>(A, B) where A: Clone;",
       "where@where A@A#17 :@: Clone@Clone ,@c B@B#10 :@c " + bound_spans},
      // The item's own `where`, the bounded type from the declaration.
      {"struct S<T>(T) where;", "where@where T@T#8 :@c " + bound_spans},
      {"struct S<'a, 'b, T>(&'a &'b T) where 'a: 'b;",
       "where@where '@'#25 a@a#26 :@: '@'#28 b@b#29 ,@c T@T#14 :@c " + bound_spans},
      {"struct S<'a, T>(&'a T) where T: 'a +;",
       "where@where T@T#19 :@: '@'#21 a@a#22 +@+ " + bound_spans},
  };
  for (const Row& row : rows) {
    SCOPE(row.item);
    CHECK_EQ(where_spans(row.item), row.spans);
  }
}
