// Storage for millions of small records: fixed pages instead of one vector,
// so growing never copies a million records or holds twice their memory, and
// large pages are taken in 2 MiB huge pages where the system offers them
// (each fresh 4 KiB page costs a fault, and at a million nodes those faults
// cost more than the walk itself).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace ostrovane {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Releases a block from AllocateBlock.
struct TBlockRelease {
  std::size_t MappedBytes = 0;  // 0: from operator new
  void operator()(void* block) const noexcept;
};
using TBlock = std::unique_ptr<void, TBlockRelease>;

// A block of at least bytes. Blocks of a huge page or more are mapped on a
// huge-page boundary, marked for huge pages when asked, come zeroed and are
// only touched where they are written; smaller ones come from operator new.
TBlock AllocateBlock(std::size_t bytes, bool hugePages);

// Records appended in order and addressed by number. A few records live in a
// small first block; a store that outgrows it is a big file's and moves into
// pages of kPageSize records. Records are left uninitialised until appended.
template <class T>
class TPagedStore {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr unsigned kPageBits = 18;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
  static constexpr std::size_t kFirstBlock = 4096;

  std::size_t Size() const { return Count; }
  void Clear() {
    Pages.clear();
    Count = 0;
    Capacity = 0;
  }
  // A fresh record at the end, its bytes undefined.
  T& Append() {
    if (Count == Capacity) Grow();
    return Slot(Count++);
  }
  // The records that fit at the end of the block in use, one at least, for
  // writing many in place; Commit(n) then makes the first n of them part of
  // the store.
  std::span<T> Spare() {
    if (Count == Capacity) Grow();
    return {&Slot(Count), Capacity - Count};
  }
  void Commit(std::size_t count) { Count += count; }
  // The records block by block, for passes over all of them without
  // finding each one's block: block b holds records from b * kPageSize on.
  std::size_t BlockCount() const { return Pages.size(); }
  std::span<T> Block(std::size_t block) {
    const std::size_t first = block << kPageBits;
    return {static_cast<T*>(Pages[block].get()), std::min(Count - first, kPageSize)};
  }
  T& operator[](std::size_t index) { return Slot(index); }
  const T& operator[](std::size_t index) const { return const_cast<TPagedStore&>(*this).Slot(index); }

 private:
  T& Slot(std::size_t index) { return static_cast<T*>(Pages[index >> kPageBits].get())[index & (kPageSize - 1)]; }

  void Grow() {
    if (Count == 0) {
      Pages.push_back(AllocateBlock(kFirstBlock * sizeof(T), false));
      Capacity = kFirstBlock;
      return;
    }
    TBlock page = AllocateBlock(kPageSize * sizeof(T), true);
    if (Count == kFirstBlock) {
      std::memcpy(page.get(), Pages.front().get(), kFirstBlock * sizeof(T));
      Pages.front() = std::move(page);
      Capacity = kPageSize;
    } else {
      Pages.push_back(std::move(page));
      Capacity += kPageSize;
    }
  }

  std::vector<TBlock> Pages;
  std::size_t Count = 0;
  // Records that fit before the store must grow again.
  std::size_t Capacity = 0;
};

}  // namespace ostrovane
