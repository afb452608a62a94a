// Memory and text primitives of the core, kept to three of the C library's
// headers: every user compiles the core on the critical path of a clean
// build, and the C++ library's containers and strings cost far more to
// compile than what the core needs of them (<cstdlib> alone, for malloc and
// qsort, costs g++ more than this whole file).
//
// `Array<T>` is the one growable array, for trivially copyable records only,
// grown through the global operator new; an allocation failure throws, and
// the C ABI entry turns whatever it throws into an abort. `Text` is a borrowed view of bytes that
// someone else owns. Records refer to each other and to texts by index or
// by (offset, length) into an array, so that growing an array never leaves a
// pointer dangling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Inlined even unoptimised (-Og inlines nothing it is not made to): for the
// one or two steps that every output token takes.
#if defined(__GNUC__) || defined(__clang__)
#define LW_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define LW_ALWAYS_INLINE inline
#endif

namespace lorewrit::syntax {

using Index = std::uint32_t;
// No index: an absent token or record.
constexpr Index kNone = 0xFFFFFFFFu;

class Text {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  constexpr Text() = default;
  constexpr Text(const char* data, std::size_t size) : data_(data), size_(size) {}
  // Implicit: literals read as texts.
  Text(const char* s) : data_(s), size_(std::strlen(s)) {}

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t i) const { return data_[i]; }
  char front() const { return data_[0]; }
  char back() const { return data_[size_ - 1]; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

  Text substr(std::size_t pos, std::size_t n = npos) const {
    if (pos > size_) pos = size_;
    if (n > size_ - pos) n = size_ - pos;
    return Text(data_ + pos, n);
  }
  void remove_prefix(std::size_t n) {
    data_ += n;
    size_ -= n;
  }
  void remove_suffix(std::size_t n) { size_ -= n; }

  std::size_t find(char c, std::size_t from = 0) const {
    if (from >= size_) return npos;
    const void* at = std::memchr(data_ + from, c, size_ - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - data_) : npos;
  }
  bool operator==(Text other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
  }
  bool operator!=(Text other) const { return !(*this == other); }
  // Byte-wise order.
  int compare(Text other) const {
    std::size_t n = size_ < other.size_ ? size_ : other.size_;
    int c = n == 0 ? 0 : std::memcmp(data_, other.data_, n);
    if (c != 0) return c;
    return size_ < other.size_ ? -1 : size_ > other.size_ ? 1 : 0;
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// What every Array is, whatever it holds: one block of bytes, grown in
// one place for all element types.
class ArrayStorage {
 public:
  ArrayStorage() = default;
  ~ArrayStorage() { ::operator delete(data_); }
  ArrayStorage(ArrayStorage&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  ArrayStorage& operator=(ArrayStorage&& other) noexcept {
    if (this != &other) {
      ::operator delete(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  ArrayStorage(const ArrayStorage&) = delete;
  ArrayStorage& operator=(const ArrayStorage&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void pop() { --size_; }
  void truncate(std::size_t size) { size_ = size; }

 protected:
  // The largest element: a pushed value is copied aside before the
  // storage grows, since it may live in the storage.
  static constexpr std::size_t kMaxElement = 128;

  // The element operations, compiled once for every element type. Growth
  // throws when there is no memory.
  void grow(std::size_t need, std::size_t element);
  void reserve_bytes(std::size_t capacity, std::size_t element);
  void push_bytes(const void* value, std::size_t element);
  void append_bytes(const void* values, std::size_t count, std::size_t element);
  // The storage of one more element, uninitialised.
  void* add_bytes(std::size_t element);

  void* data_ = nullptr;
  std::size_t size_ = 0;  // in elements
  std::size_t capacity_ = 0;
};

template <class T>
class Array : public ArrayStorage {
  static_assert(__is_trivially_copyable(T), "Array holds plain records only");
  static_assert(sizeof(T) <= kMaxElement, "Array holds small records only");

 public:
  T* data() { return static_cast<T*>(data_); }
  const T* data() const { return static_cast<const T*>(data_); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void reserve(std::size_t capacity) { reserve_bytes(capacity, sizeof(T)); }
  void push(const T& value) { push_bytes(&value, sizeof(T)); }
  // One more element, to be filled in place: no copy through memcpy.
  LW_ALWAYS_INLINE T& add() {
    if (size_ < capacity_) return data()[size_++];
    return *static_cast<T*>(add_bytes(sizeof(T)));
  }
  void append(const T* values, std::size_t count) { append_bytes(values, count, sizeof(T)); }
};

// Bytes being built: a text that others then view by (offset, length).
class Buffer {
 public:
  void append(Text text) { bytes_.append(text.data(), text.size()); }
  void push(char c) { bytes_.push(c); }
  void reserve(std::size_t capacity) { bytes_.reserve(capacity); }
  void clear() { bytes_.clear(); }
  void truncate(std::size_t size) { bytes_.truncate(size); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  char back() const { return bytes_.back(); }
  // `n` in decimal, without leading zeros.
  void append_decimal(std::size_t n);
  // Valid until the next append.
  Text text() const { return Text(bytes_.data(), bytes_.size()); }
  Text slice(std::size_t offset, std::size_t length) const {
    return Text(bytes_.data() + offset, length);
  }

 private:
  Array<char> bytes_;
};

// A text inside a Buffer: stays valid while the buffer grows.
struct Slice {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Names, each with a value, sorted once so that each lookup is a binary
// search: items may have thousands of fields, parameters and placeholders.
// Equal names keep the order in which they were added.
class NameIndex {
 public:
  struct Entry {
    Text name;
    std::uint32_t value;
    std::uint32_t order;  // of addition, which breaks ties
  };

  void reserve(std::size_t n) { entries_.reserve(n); }
  void add(Text name, std::uint32_t value) {
    entries_.push(Entry{name, value, static_cast<std::uint32_t>(entries_.size())});
  }
  void sort();
  // The first entry named `name` after sorting, or size() for none; the
  // others named so follow it.
  std::size_t find(Text name) const;

  std::size_t size() const { return entries_.size(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }

 private:
  Array<Entry> entries_;
};

}  // namespace lorewrit::syntax
