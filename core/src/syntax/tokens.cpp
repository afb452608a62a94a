// Validation of the input records, the output stream's one appender, the
// growth of arrays, and the name index.
#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

// Grows to at least `need` elements, doubling from a minimum of 8 so that repeated pushes rarely
// reallocate. The division rejects a byte count that would wrap. `data_` is replaced only once
// realloc has succeeded, so a throw leaves the array as it was. Elements move as raw bytes, and
// `size_` is left to the caller.
void ArrayStorage::grow(std::size_t need, std::size_t element) {
  std::size_t capacity = capacity_ < 8 ? 8 : capacity_ * 2;
  if (capacity < need) capacity = need;
  if (capacity > static_cast<std::size_t>(-1) / element) throw std::bad_alloc();
  void* grown = std::realloc(data_, capacity * element);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
}

void ArrayStorage::reserve_bytes(std::size_t capacity, std::size_t element) {
  if (capacity > capacity_) grow(capacity, element);
}

void ArrayStorage::push_bytes(const void* value, std::size_t element) {
  // The value may lie inside this very array, whose block realloc can free, so it is copied out
  // before growing. An element must fit in kMaxElement bytes.
  if (size_ == capacity_) {
    unsigned char copy[kMaxElement];
    std::memcpy(copy, value, element);
    grow(size_ + 1, element);
    std::memcpy(static_cast<char*>(data_) + size_ * element, copy, element);
  } else {
    std::memcpy(static_cast<char*>(data_) + size_ * element, value, element);
  }
  ++size_;
}

// Unlike push_bytes, `values` is read after growing, so it must not point into this array.
void ArrayStorage::append_bytes(const void* values, std::size_t count, std::size_t element) {
  if (count == 0) return;
  // Compares with the room left, as `size_ + count` could wrap.
  if (count > capacity_ - size_) grow(size_ + count, element);
  std::memcpy(static_cast<char*>(data_) + size_ * element, values, count * element);
  size_ += count;
}

void Buffer::append_decimal(std::size_t n) {
  // 20 digits hold the largest 64-bit value. Digits fill from the back: 305 puts 5, 0, 3 into
  // slots 19, 18, 17 and appends three characters from 17. The do loop makes zero come out as "0".
  char digits[20];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  append(Text(digits + at, sizeof digits - at));
}

namespace {

// Shorter names first: most comparisons end at the lengths.
int name_order(Text a, Text b) {
  // Not alphabetical: "b" sorts before "aa". Sorting and searching must both use this order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

int entry_order(const void* a, const void* b) {
  const auto& x = *static_cast<const NameIndex::Entry*>(a);
  const auto& y = *static_cast<const NameIndex::Entry*>(b);
  if (int c = name_order(x.name, y.name)) return c;
  // qsort is not stable, so equal names are ordered by `order`; `find` then lands on the lowest
  // one.
  return x.order < y.order ? -1 : x.order > y.order;
}

}  // namespace

void NameIndex::sort() {
  // qsort takes no null array.
  if (entries_.size() > 1) {
    std::qsort(entries_.data(), entries_.size(), sizeof(Entry), entry_order);
  }
}

// Lower-bound search, valid only after `sort`. Entries before `low` sort below `name`, those from
// `high` on do not. A missing name gives `entries_.size()`.
std::size_t NameIndex::find(Text name) const {
  std::size_t low = 0;
  std::size_t high = entries_.size();
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    if (name_order(entries_[mid].name, name) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < entries_.size() && entries_[low].name == name ? low : entries_.size();
}

bool TokenTrees::validate() const {
  // Span ids from here on are the sites and the mixed-resolution forms.
  if (count_ >= LW_SPAN_MIXED_RESOLUTION) return false;
  // Ends of the groups that enclose the current record, innermost last.
  Array<std::size_t> enclosing;
  for (std::size_t i = 0; i < count_; ++i) {
    while (!enclosing.empty() && enclosing.back() == i) enclosing.pop();
    const lw_token& token = tokens_[i];
    const std::size_t limit = enclosing.empty() ? count_ : enclosing.back();
    // The offset is checked first, so the subtraction cannot wrap.
    if (token.text_offset > text_.size() || token.text_len > text_.size() - token.text_offset) {
      return false;
    }
    switch (token.kind) {
      case LW_TOKEN_GROUP: {
        if (token.detail > LW_DELIMITER_NONE || token.text_len != 0) return false;
        // A group at 2 with count 3 covers records 3 to 5 and ends at 6. Keeping each end within
        // `limit` means the innermost end is also the smallest, which the popping above relies on.
        const std::size_t end = i + 1 + static_cast<std::size_t>(token.count);
        if (end > limit) return false;
        if (end > i + 1) enclosing.push(end);
        break;
      }
      case LW_TOKEN_PUNCT:
        if (token.detail > LW_SPACING_JOINT || token.text_len != 1 || token.count != 0)
          return false;
        break;
      case LW_TOKEN_IDENT:
      case LW_TOKEN_LITERAL:
        if (token.text_len == 0 || token.count != 0) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

void TokenStream::source(Text text) {
  if (!run_open_) {
    // `push` closes runs, so the flag is set only after it. The operation starts empty and grows
    // with each call, its text staying contiguous because nothing else is appended while the run
    // is open.
    push(LW_OP_TEXT, 0, Span::call_site(), 0, Text());
    run_open_ = true;
  }
  text_.append(text);
  ops_.back().text_len += static_cast<std::uint32_t>(text.size());
}

void TokenStream::tokens(Text text, Span span) {
  std::size_t groups[kMaxRunDepth];
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (char_class(c)) {
      case kWordChar: {
        std::size_t start = i;
        while (i < text.size() && is_word_char(text[i])) ++i;
        ident(text.substr(start, i - start), span);
        // `i` is already past the word, so the increment below must be skipped.
        continue;
      }
      case kPunctChar: {
        // In `::a` the first colon is joint and the second alone; a space between two characters
        // also makes the first alone.
        bool joint = i + 1 < text.size() && char_class(text[i + 1]) == kPunctChar;
        punct(c, joint ? Spacing::Joint : Spacing::Alone, span);
        break;
      }
      case kOpenChar: {
        std::size_t group = open(delimiter_of(c), span);
        // Deeper than promised is the caller's mistake: no write past the
        // array for it.
        if (depth < kMaxRunDepth) groups[depth++] = group;
        break;
      }
      case kCloseChar:
        if (depth > 0) close(groups[--depth]);
        break;
      default:
        break;
    }
    ++i;
  }
}

// Counts up to `limit` and then stops. Closers are not counted, since a group counts once at its
// opener: `f(a, b)` gives 5.
std::size_t TokenStream::count_tokens(Text text, std::size_t limit) {
  std::size_t count = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size() && count < limit; ++i) {
    const CharClass kind = char_class(text[i]);
    count += kind == kPunctChar || kind == kOpenChar || (kind == kWordChar && !in_word);
    in_word = kind == kWordChar;
  }
  return count;
}

void TokenStream::end_run() {
  if (!run_open_) return;
  // Cleared first, because `tokens` below goes through `push`, which calls back into this method.
  run_open_ = false;
  lw_op& op = ops_.back();
  Text run(text_.text().data() + op.text_offset, op.text_len);
  while (!run.empty() && run.front() == ' ') run.remove_prefix(1);
  while (!run.empty() && run.back() == ' ') run.remove_suffix(1);
  if (count_tokens(run, kMinRunTokens) >= kMinRunTokens) {
    // Only the operation's range shrinks; the trimmed spaces stay in the buffer, unreferenced.
    op.text_offset = static_cast<std::uint32_t>(run.data() - text_.text().data());
    op.text_len = static_cast<std::uint32_t>(run.size());
    return;
  }
  // Too short to be worth lexing: its tokens one by one, from a copy, since
  // writing them grows the text the run is in.
  char copy[kMinRunTokens * 32];
  // Few tokens can still be long, such as one long name. A run that does not fit the copy stays a
  // run.
  if (run.size() > sizeof copy) {
    op.text_offset = static_cast<std::uint32_t>(run.data() - text_.text().data());
    op.text_len = static_cast<std::uint32_t>(run.size());
    return;
  }
  std::memcpy(copy, run.data(), run.size());
  // Removes the run's text and operation, which works because both are the last ones written. The
  // offset must be read before the pop. A run of nothing but spaces disappears here.
  text_.truncate(op.text_offset);
  ops_.pop();
  tokens(Text(copy, run.size()), Span::call_site());
}

void TokenStream::push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg,
                       Text text) {
  // Must precede reading `text_.size()`: closing a short run truncates the text and replaces its
  // operation, so an offset taken earlier could be stale.
  end_run();
  lw_op op{};
  op.kind = kind;
  op.detail = detail;
  op.span = span.id();
  op.arg = arg;
  op.text_offset = static_cast<std::uint32_t>(text_.size());
  op.text_len = static_cast<std::uint32_t>(text.size());
  text_.append(text);
  ops_.push(op);
}

}  // namespace lorewrit::syntax
