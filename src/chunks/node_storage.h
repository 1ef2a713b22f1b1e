// Storage for millions of small records: fixed pages instead of one vector,
// so growing never copies a million records or holds twice their memory, and
// large pages are taken in 2 MiB huge pages where the system offers them
// (each fresh 4 KiB page costs a fault, and at a million nodes those faults
// cost more than the walk itself).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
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
  }
  // A fresh record at the end, its bytes undefined.
  T& Append() {
    if ((Count & (kPageSize - 1)) == 0 || Count == kFirstBlock) Grow();
    return Slot(Count++);
  }
  T& operator[](std::size_t index) { return Slot(index); }
  const T& operator[](std::size_t index) const { return const_cast<TPagedStore&>(*this).Slot(index); }

 private:
  T& Slot(std::size_t index) { return static_cast<T*>(Pages[index >> kPageBits].get())[index & (kPageSize - 1)]; }

  void Grow() {
    if (Count == 0) {
      Pages.push_back(AllocateBlock(kFirstBlock * sizeof(T), false));
      return;
    }
    TBlock page = AllocateBlock(kPageSize * sizeof(T), true);
    if (Count == kFirstBlock) {
      std::memcpy(page.get(), Pages.front().get(), kFirstBlock * sizeof(T));
      Pages.front() = std::move(page);
    } else {
      Pages.push_back(std::move(page));
    }
  }

  std::vector<TBlock> Pages;
  std::size_t Count = 0;
};

}  // namespace ostrovane
