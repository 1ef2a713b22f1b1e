// The paged node store across its boundaries: the small first block, the
// move into huge pages at 4,096 records, and each page after that.
#include "chunks/node_storage.h"

#include <cstdint>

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

// Every record kept its value, checked across each boundary it crossed.
void ExpectIntact(const TStore& store) {
  for (std::size_t i = 0; i < store.Size(); ++i) {
    if (store[i].Index != i || store[i].Check != ~std::uint64_t{i}) {
      ADD_FAILURE() << "record " << i << " of " << store.Size();
      return;
    }
  }
}

class PagedStore : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PagedStore, KeepsEveryRecordAcrossTheBoundary) {
  TStore store;
  Fill(store, GetParam());
  EXPECT_EQ(store.Size(), GetParam());
  ExpectIntact(store);
  // Records written before a move stay writable after it.
  if (GetParam() == 0) return;
  store[0].Check = 7;
  Fill(store, GetParam() + 3);
  EXPECT_EQ(store[0].Check, 7u);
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

// A tree whose nodes cross the page boundaries still finds every child.
TEST(ChunkTree, ChildIndexAcrossPages) {
  TChunkTree tree;
  const unsigned char type[4] = {'t', 'e', 's', 't'};
  const NodeId root = tree.AddRoot(reinterpret_cast<const unsigned char*>("RIFF"), 12, 0, type);
  NodeId list = root;
  for (std::size_t i = 1; i < kPage + 10; ++i) {
    // A new list every 1,000 nodes: children sit on both sides of each boundary.
    if (i % 1000 == 1)
      list = tree.AddList(root, static_cast<std::int64_t>(8 * i + 12), 4, type);
    else
      tree.AddChunk(list, static_cast<std::int64_t>(8 * i + 12), 0, type);
  }
  EXPECT_FALSE(tree.ChildIndexBuilt());
  EXPECT_THROW(tree.ChildCount(root), std::logic_error);
  tree.BuildChildIndex();
  std::size_t children = 0;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    children += tree.ChildCount(node);
    if (node == root) continue;
    ASSERT_EQ(tree.Child(tree.Parent(node), tree.Row(node)), node) << node;
  }
  EXPECT_EQ(children + 1, tree.Count());
}

}  // namespace
}  // namespace ostrovane::testing
