#pragma once
// JSON text that is written once and handed on as it is: one buffer that grows in place.
// Past a few hundred kilobytes it is a private mapping that mremap enlarges by moving page
// tables, so a large select's rows are never copied to grow, and the transports send the
// same bytes. The text always ends with a NUL that size() does not count.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fw {

class JsonText {
 public:
  JsonText() = default;
  explicit JsonText(std::string_view text) { append(text); }
  JsonText(JsonText&& other) noexcept;
  JsonText& operator=(JsonText&& other) noexcept;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
  ~JsonText();

  void append(std::string_view text) {
    reserve_more(text.size());
    if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = '\0';
  }
  void push_back(char c) {
    reserve_more(1);
    data_[size_++] = c;
    data_[size_] = '\0';
  }

  const char* c_str() const { return data_ ? data_ : ""; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {c_str(), size_}; }

 private:
  void reserve_more(std::size_t more) {
    if (size_ + more + 1 > capacity_) grow(size_ + more + 1);
  }
  void grow(std::size_t needed);
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace fw
