#pragma once
// A component's name in 16 bytes where a std::string takes 32: a project
// holds its components by the hundred thousand, most with short names. A
// text of up to 15 bytes is kept in place; a longer one (up to 255 bytes,
// the most a component keeps) on the heap. The text holds no NUL byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class PackedText {
 public:
  static constexpr size_t kMostBytes = 255;

  PackedText() = default;
  explicit PackedText(std::string_view text) { Set(text); }
  PackedText(const PackedText& other) { Set(other.View()); }
  PackedText& operator=(const PackedText& other) {
    if (this != &other) Set(other.View());
    return *this;
  }
  PackedText& operator=(std::string_view text) {
    Set(text);
    return *this;
  }
  ~PackedText() { Clear(); }

  std::string_view View() const {
    if (OnHeap()) {
      const char* heap = Heap();
      return {heap + 1, static_cast<uint8_t>(heap[0])};
    }
    return {bytes_, ::strnlen(bytes_, kInPlace)};
  }
  std::string String() const { return std::string(View()); }
  bool Empty() const { return View().empty(); }

 private:
  static constexpr size_t kInPlace = 15;  // the last byte says where it is
  static constexpr char kHeapMark = 1;

  bool OnHeap() const { return bytes_[kInPlace] == kHeapMark; }
  char* Heap() const {
    char* heap;
    std::memcpy(&heap, bytes_, sizeof heap);
    return heap;
  }
  void Clear() {
    if (OnHeap()) delete[] Heap();
    std::memset(bytes_, 0, sizeof bytes_);
  }
  void Set(std::string_view text) {
    if (text.size() > kMostBytes) text = text.substr(0, kMostBytes);
    // Made before the old text goes: text may lie in it.
    char* heap = nullptr;
    if (text.size() > kInPlace) {
      heap = new char[text.size() + 1];
      heap[0] = static_cast<char>(text.size());
      std::memcpy(heap + 1, text.data(), text.size());
    }
    char inPlace[kInPlace] = {};
    if (!heap) std::memcpy(inPlace, text.data(), text.size());
    Clear();
    if (heap) {
      std::memcpy(bytes_, &heap, sizeof heap);
      bytes_[kInPlace] = kHeapMark;
    } else {
      std::memcpy(bytes_, inPlace, kInPlace);
    }
  }

  alignas(8) char bytes_[16] = {};
};
static_assert(sizeof(PackedText) == 16);
