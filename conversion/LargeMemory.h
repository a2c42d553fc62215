#pragma once

// Memory for the run's big tables, from the system in huge pages where it can:
// zeroed, and touched first by the threads that fill it.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "Tuning.h"

namespace meshbridge {

// Memory for the big blocks of a run (the input text, the mesh tables). Blocks of
// kLargeBlockSize or more come straight from the system in huge pages where it
// grants them: a 100 MB file then costs a few dozen page faults instead of tens
// of thousands, and scanning it far fewer address translations. Smaller blocks
// come from operator new.

// A block of size bytes, all zero. The system's blocks are zero without being
// written: their pages are cleared on first use, by the thread that uses them.
// Throws std::bad_alloc when the memory cannot be had.
void* AllocateLarge(std::size_t size);
void ReleaseLarge(void* block, std::size_t size) noexcept;

// One block from AllocateLarge, released with the object.
class TLargeBlock {
 public:
  TLargeBlock() = default;
  explicit TLargeBlock(std::size_t size) : data_(static_cast<char*>(AllocateLarge(size))), size_(size) {}
  ~TLargeBlock() { ReleaseLarge(data_, size_); }
  TLargeBlock(TLargeBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  TLargeBlock& operator=(TLargeBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A standard allocator over AllocateLarge, for the mesh tables. A new element is
// left as its block holds it, without being written: a table made with a count,
// in a fresh block, is all zero, and its pages are first touched where the table
// is filled, on the threads that fill it, instead of all at once where it is
// sized. A table resized within the room it already has would keep the old
// bytes there: make a new one instead. T must be a type whose value-initialized
// value is all zero bytes.
template <class T>
struct TLargeAllocator {
  using value_type = T;

  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { ReleaseLarge(block, count * sizeof(T)); }

  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }

  // stateless: any one releases what another allocated
  bool operator==(const TLargeAllocator&) const = default;
};

}  // namespace meshbridge
