#include "chunks/node_storage.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <new>

namespace ostrovane {

namespace {

constexpr std::size_t kPage = 4096;
// Below this a block comes from operator new.
constexpr std::size_t kSmallBlock = 64 * 1024;

}  // namespace

#if defined(__linux__)
TBlock AllocateBlock(std::size_t bytes, bool hugePages) {
  if (bytes < kSmallBlock) return TBlock(::operator new(bytes), TBlockRelease{0});
  // Mapped of its own, so that a tree's first block, left behind when the
  // tree moves into huge pages, goes back to the system at once.
  if (bytes < kHugePage) {
    const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void* mapped = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return TBlock(mapped, TBlockRelease{rounded});
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // One huge page more than needed, so that an aligned start lies inside.
  void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(mapped);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(start) % kHugePage;
  unsigned char* aligned = start + (misalignment == 0 ? 0 : kHugePage - misalignment);
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const auto tail = static_cast<std::size_t>(start + rounded + kHugePage - (aligned + rounded));
  if (tail > 0) ::munmap(aligned + rounded, tail);
  if (hugePages) ::madvise(aligned, rounded, MADV_HUGEPAGE);
  return TBlock(aligned, TBlockRelease{rounded});
}

void TBlockRelease::operator()(void* block) const noexcept {
  if (MappedBytes == 0)
    ::operator delete(block);
  else
    ::munmap(block, MappedBytes);
}
#else
TBlock AllocateBlock(std::size_t bytes, bool) { return TBlock(::operator new(bytes), TBlockRelease{0}); }

void TBlockRelease::operator()(void* block) const noexcept { ::operator delete(block); }
#endif

}  // namespace ostrovane
