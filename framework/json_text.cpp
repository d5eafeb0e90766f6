/*
 * Manages the text's buffer, which starts on the heap and moves once into an anonymous mapping
 * when it gets large. The mapped_ flag records which of the two data_ is, and so how it must be
 * grown and freed.
 */
#include "json_text.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace fw {

namespace {
// Below this a copy on growth costs less than a mapping.
constexpr std::size_t kMapFrom = std::size_t{256} << 10;
constexpr std::size_t kPage = 4096;
}  // namespace

JsonText::JsonText(JsonText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

JsonText& JsonText::operator=(JsonText&& other) noexcept {
  if (this != &other) {
    // The old buffer has to go first, or overwriting data_ would leak it.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

JsonText::~JsonText() { release(); }

void JsonText::release() {
  if (!data_) return;
  if (mapped_) munmap(data_, capacity_);
  else std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

void JsonText::grow(std::size_t needed) {
  // Doubling keeps repeated appends cheap: needing 300 with a capacity of 256 gives 512. It also
  // means a mapped buffer never falls back below kMapFrom into the realloc branch.
  std::size_t capacity = std::max<std::size_t>({needed, capacity_ * 2, 256});
  if (capacity < kMapFrom) {
    auto* data = static_cast<char*>(std::realloc(data_, capacity));
    if (!data) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
    return;
  }
  // Rounds up to whole pages: 300000 becomes 74 pages, 303104 bytes.
  capacity = (capacity + kPage - 1) / kPage * kPage;
  void* data = mapped_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                       : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  if (!mapped_) {
    // The one copy: the small start of the text, into its mapping.
    if (data_) std::memcpy(data, data_, size_ + 1);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(data);
  capacity_ = capacity;
}

}  // namespace fw
