// The core's memory and text primitives (base/base.hpp): growth that
// keeps what was stored, a push of an element of the array itself while it
// grows, moves that leave the source empty, and the byte order and search
// of text views.
#include "base/base.hpp"

#include <string>
#include <vector>

#include "support/harness.hpp"

using lorewrit::syntax::Array;
using lorewrit::syntax::Buffer;
using lorewrit::syntax::Text;

namespace {

std::string str(Text text) {
  return std::string(text.data(), text.size());
}

}  // namespace

TEST(array_growth_keeps_elements) {
  Array<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 1000; ++i) values.push(i * 3);
  CHECK_EQ(values.size(), std::size_t{1000});
  bool intact = true;
  for (std::uint32_t i = 0; i < 1000; ++i) intact = intact && values[i] == i * 3;
  CHECK(intact);
  // Each push below copies the first element while the array is full, so
  // the growth must not read it from the freed block.
  Array<std::uint32_t> self;
  self.push(7);
  for (int i = 0; i < 100; ++i) self.push(self[0]);
  bool copies = true;
  for (std::uint32_t v : self) copies = copies && v == 7;
  CHECK(copies);
  CHECK_EQ(self.size(), std::size_t{101});
}

TEST(array_moves_and_appends) {
  Array<char> a;
  a.append("abcdef", 6);
  a.append("gh", 2);
  Array<char> b(static_cast<Array<char>&&>(a));
  CHECK(a.empty());
  CHECK(a.data() == nullptr);
  CHECK_EQ(std::string(b.data(), b.size()), "abcdefgh");
  Array<char> c;
  c.push('x');
  c = static_cast<Array<char>&&>(b);
  CHECK_EQ(std::string(c.data(), c.size()), "abcdefgh");
  CHECK(b.empty());
  c.truncate(3);
  c.push('!');
  CHECK_EQ(std::string(c.data(), c.size()), "abc!");
}

TEST(buffer_slices_survive_growth) {
  Buffer buffer;
  buffer.append("first");
  std::size_t at = buffer.size();
  buffer.append("second");
  for (int i = 0; i < 1000; ++i) buffer.append("padding");
  CHECK_EQ(str(buffer.slice(0, 5)), "first");
  CHECK_EQ(str(buffer.slice(at, 6)), "second");
}

TEST(text_order_and_search) {
  struct Row {
    const char* a;
    const char* b;
    int order;  // sign of a.compare(b)
  };
  const Row rows[] = {
      {"", "", 0},     {"", "a", -1},  {"a", "", 1},    {"T", "U", -1},
      {"T", "T1", -1}, {"T1", "T", 1}, {"ab", "ab", 0}, {"\xc3\xa9", "z", 1},
  };
  for (const Row& row : rows) {
    SCOPE(std::string(row.a) + " vs " + row.b);
    int c = Text(row.a).compare(Text(row.b));
    CHECK_EQ((c > 0) - (c < 0), row.order);
    CHECK_EQ(Text(row.a) == Text(row.b), row.order == 0);
  }
  Text text("a{b}{{c");
  CHECK_EQ(text.find('{'), std::size_t{1});
  CHECK_EQ(text.find('{', 2), std::size_t{4});
  CHECK_EQ(text.find('x'), Text::npos);
  CHECK_EQ(text.find('a', 7), Text::npos);
  CHECK_EQ(str(text.substr(4)), "{{c");
  CHECK_EQ(str(text.substr(5, 100)), "{c");
  CHECK_EQ(str(text.substr(100)), "");
}

// The name index sorts by length, then bytes, then order of addition, and
// finds the first entry of a name; a table of orders the sort must handle
// (sorted, reversed, repeated names, one entry, none).
TEST(name_index_sorts_and_finds) {
  using lorewrit::syntax::NameIndex;
  const std::vector<std::vector<const char*>> tables = {
      {},
      {"a"},
      {"a", "b", "c", "d", "e", "f", "g", "h", "i"},
      {"i", "h", "g", "f", "e", "d", "c", "b", "a"},
      {"bb", "a", "ccc", "a", "bb", "a", "b", "ab", "ccc", "a"},
  };
  for (const auto& names : tables) {
    SCOPE(std::to_string(names.size()) + " names");
    NameIndex index;
    for (std::size_t i = 0; i < names.size(); ++i)
      index.add(names[i], static_cast<std::uint32_t>(i));
    index.sort();
    CHECK_EQ(index.size(), names.size());
    for (std::size_t i = 1; i < index.size(); ++i) {
      const auto& a = index[i - 1];
      const auto& b = index[i];
      const bool ordered = a.name.size() < b.name.size() ||
                           (a.name.size() == b.name.size() && a.name.compare(b.name) < 0) ||
                           (a.name == b.name && a.value < b.value);
      CHECK(ordered);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t at = index.find(names[i]);
      CHECK(at < index.size() && index[at].name == Text(names[i]));
      // The first of its name: the earliest added.
      if (at < index.size()) CHECK(at == 0 || index[at - 1].name != Text(names[i]));
    }
    CHECK_EQ(index.find("zz"), index.size());
  }
}
