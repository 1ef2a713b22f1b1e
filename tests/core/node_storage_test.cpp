// The paged node store across its boundaries: the small first block, the
// move into huge pages at 4,096 records, and each page after that.
#include "chunks/node_storage.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include <gtest/gtest.h>

#include "chunks/chunk_tree.h"

namespace ostrovane::testing {
namespace {

struct TRecord {
  std::uint64_t Index;
  std::uint64_t Check;
};

using TStore = TPagedStore<TRecord>;

void Fill(TStore& store, std::size_t count) {
  for (std::size_t i = store.Size(); i < count; ++i) store.Append() = {i, ~i};
}

// The same records written in place, a spare stretch at a time.
void FillInPlace(TStore& store, std::size_t count) {
  while (store.Size() < count) {
    const std::span<TRecord> spare = store.Spare();
    ASSERT_FALSE(spare.empty());
    const std::size_t taken = std::min(spare.size(), count - store.Size());
    for (std::size_t i = 0; i < taken; ++i) spare[i] = {store.Size() + i, ~(store.Size() + i)};
    store.Commit(taken);
  }
}

// Every record kept its value, checked across each boundary it crossed, by
// number and block by block.
void ExpectIntact(TStore& store) {
  for (std::size_t i = 0; i < store.Size(); ++i) {
    if (store[i].Index != i || store[i].Check != ~std::uint64_t{i}) {
      ADD_FAILURE() << "record " << i << " of " << store.Size();
      return;
    }
  }
  std::size_t next = 0;
  for (std::size_t block = 0; block < store.BlockCount(); ++block)
    for (const TRecord& record : store.Block(block)) ASSERT_EQ(record.Index, next++);
  EXPECT_EQ(next, store.Size());
}

class PagedStore : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PagedStore, KeepsEveryRecordAcrossTheBoundary) {
  for (const auto fill : {Fill, FillInPlace}) {
    TStore store;
    fill(store, GetParam());
    EXPECT_EQ(store.Size(), GetParam());
    ExpectIntact(store);
    // Records written before a move stay writable after it, whichever way
    // the next ones come.
    if (GetParam() == 0) continue;
    store[0].Check = 7;
    store.Commit(0);
    store.Spare();
    Fill(store, GetParam() + 3);
    FillInPlace(store, GetParam() + 6);
    EXPECT_EQ(store[0].Check, 7u);
    store[0].Check = ~std::uint64_t{0};
    ExpectIntact(store);
  }
}

constexpr std::size_t kFirst = TStore::kFirstBlock;
constexpr std::size_t kPage = TStore::kPageSize;
INSTANTIATE_TEST_SUITE_P(Boundaries, PagedStore,
                         ::testing::Values(0, 1, kFirst - 1, kFirst, kFirst + 1, kPage - 1, kPage, kPage + 1,
                                           2 * kPage + 1),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "records_" + std::to_string(info.param);
                         });

TEST(PagedStore, ClearStartsAgainInTheSmallBlock) {
  TStore store;
  Fill(store, kPage + 5);
  store.Clear();
  EXPECT_EQ(store.Size(), 0u);
  Fill(store, kFirst + 5);
  ExpectIntact(store);
}

TEST(AllocateBlock, HugeBlocksAreAlignedZeroedAndWritableToTheirEnd) {
  for (const std::size_t bytes : {std::size_t{100}, kHugePage - 1, kHugePage, 3 * kHugePage + 17}) {
    SCOPED_TRACE(bytes);
    TBlock block = AllocateBlock(bytes, true);
    auto* first = static_cast<unsigned char*>(block.get());
    ASSERT_NE(first, nullptr);
    if (bytes >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % kHugePage, 0u);
      EXPECT_EQ(first[bytes - 1], 0);
    }
    first[0] = 1;
    first[bytes - 1] = 2;
  }
}

// Chunks added one by one, or in runs written in place as the walk adds
// nearly all of them.
class ChildIndex : public ::testing::TestWithParam<bool> {};

// A tree whose nodes cross the page boundaries still finds every child,
// with the index built as the walk ends and built again.
TEST_P(ChildIndex, FindsEveryChildAcrossPages) {
  const bool runs = GetParam();
  TChunkTree tree;
  const unsigned char type[4] = {'t', 'e', 's', 't'};
  const NodeId root = tree.AddRoot(reinterpret_cast<const unsigned char*>("RIFF"), 12, 0, type);
  NodeId list = root;
  TChunkTree::TChunkRun run;
  for (std::size_t i = 1; i < kPage + 10; ++i) {
    const auto pos = static_cast<std::int64_t>(8 * i + 12);
    // A new list every 1,000 nodes: children sit on both sides of each boundary.
    if (i % 1000 == 1) {
      tree.EndRun(run);
      list = tree.AddList(root, pos, 4, type);
      run = tree.StartRun(list, pos + 8000);
    } else if (!runs) {
      tree.AddChunk(list, pos, 0, type);
    } else if (!tree.AddToRun(run, pos, 0, type)) {
      // A run ends where the page in use does.
      tree.EndRun(run);
      run = tree.StartRun(list, pos + 8000);
      ASSERT_TRUE(tree.AddToRun(run, pos, 0, type)) << i;
    }
  }
  tree.EndRun(run);
  ASSERT_EQ(tree.Count(), kPage + 10);
  EXPECT_FALSE(tree.ChildIndexBuilt());
  EXPECT_THROW(tree.ChildCount(root), std::logic_error);
  for (int build = 0; build < 2; ++build) {
    tree.BuildChildIndex();
    std::size_t children = 0;
    for (NodeId node = 0; node < tree.Count(); ++node) {
      children += tree.ChildCount(node);
      if (node == root) continue;
      ASSERT_EQ(tree.Info(node).ChunkPos, 8 * std::int64_t{node} + 12) << node;
      ASSERT_EQ(tree.Child(tree.Parent(node), tree.Row(node)), node) << node;
    }
    EXPECT_EQ(children + 1, tree.Count());
    EXPECT_EQ(tree.ChildCount(root), (kPage + 10) / 1000 + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ChunksAdded, ChildIndex, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "in_runs" : "one_by_one";
});

}  // namespace
}  // namespace ostrovane::testing
