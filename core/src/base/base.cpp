// The growth of arrays, decimal writing and the name index.
#include "base/base.hpp"

namespace lorewrit::syntax {

namespace {

// Thrown for a size past what memory can hold: operator new throws for the
// rest.
struct TooLarge {};

}  // namespace

void ArrayStorage::grow(std::size_t need, std::size_t element) {
  std::size_t capacity = capacity_ < 8 ? 8 : capacity_ * 2;
  if (capacity < need) capacity = need;
  if (capacity > static_cast<std::size_t>(-1) / element) throw TooLarge{};
  void* grown = ::operator new(capacity* element);
  if (size_ > 0) std::memcpy(grown, data_, size_ * element);
  ::operator delete(data_);
  data_ = grown;
  capacity_ = capacity;
}

void ArrayStorage::reserve_bytes(std::size_t capacity, std::size_t element) {
  if (capacity > capacity_) grow(capacity, element);
}

void ArrayStorage::push_bytes(const void* value, std::size_t element) {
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

void* ArrayStorage::add_bytes(std::size_t element) {
  if (size_ == capacity_) grow(size_ + 1, element);
  return static_cast<char*>(data_) + size_++ * element;
}

void ArrayStorage::append_bytes(const void* values, std::size_t count, std::size_t element) {
  if (count == 0) return;
  if (count > capacity_ - size_) grow(size_ + count, element);
  std::memcpy(static_cast<char*>(data_) + size_ * element, values, count * element);
  size_ += count;
}

void Buffer::append_decimal(std::size_t n) {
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
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool before(const NameIndex::Entry& x, const NameIndex::Entry& y) {
  if (int c = name_order(x.name, y.name)) return c < 0;
  return x.order < y.order;
}

// Moves the entry at `root` down the heap of e[0..end) to where it belongs.
void sift_down(NameIndex::Entry* e, std::size_t root, std::size_t end) {
  while (2 * root + 1 < end) {
    std::size_t child = 2 * root + 1;
    if (child + 1 < end && before(e[child], e[child + 1])) ++child;
    if (!before(e[root], e[child])) return;
    const NameIndex::Entry top = e[root];
    e[root] = e[child];
    e[child] = top;
    root = child;
  }
}

}  // namespace

void NameIndex::sort() {
  // Heapsort: in place, n log n whatever the order, and no <cstdlib> for
  // qsort. First a heap with the greatest entry on top, then that entry
  // swapped to the end of the part still unsorted, time after time.
  Entry* e = entries_.data();
  const std::size_t n = entries_.size();
  for (std::size_t i = n / 2; i > 0; --i) sift_down(e, i - 1, n);
  for (std::size_t end = n; end > 1; --end) {
    const Entry top = e[0];
    e[0] = e[end - 1];
    e[end - 1] = top;
    sift_down(e, 0, end - 1);
  }
}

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

}  // namespace lorewrit::syntax
