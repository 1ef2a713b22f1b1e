#include "chunks/scan_chunks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "chunks/byte_order.h"

namespace ostrovane {

namespace {

struct TFrame {
  std::int64_t Remaining;
  NodeId Container;
};

class TWalk {
 public:
  TWalk(TUntypedFile& file, TChunkTree& tree, bool msbFirst) : File(file), Tree(tree), MSBFirst(msbFirst) {}

  void Run(std::int64_t remaining, NodeId parent) {
    Stack.push_back({remaining, parent});
    while (!Stack.empty()) {
      if (Stack.back().Remaining > 0)
        ReadChunk();
      else
        EndContainer();
    }
  }

 private:
  void ReadChunk() {
    const std::int64_t header = File.FilePos();
    unsigned char bytes[8];
    File.BlockRead(bytes, 8);
    LastHeader = header;
    const std::int32_t size = SizeFromBytes(bytes + 4, MSBFirst);
    const std::int64_t pos = File.FilePos();
    const NodeId parent = Stack.back().Container;
    if (std::memcmp(bytes, "LIST", 4) == 0) {
      unsigned char listType[4];
      File.BlockRead(listType, 4);
      NodeId list = Tree.AddList(parent, pos, size, listType);
      Stack.push_back({std::int64_t{size} - 4, list});
      return;
    }
    Tree.AddChunk(parent, pos, size, bytes);
    Advance(Stack.back(), pos, size, Padded(size));
  }

  // A list's contents are walked: check that they end where its size says.
  void EndContainer() {
    const TFrame done = Stack.back();
    Stack.pop_back();
    if (Stack.empty()) return;  // the container the caller asked for
    const TInfo list = Tree.Info(done.Container);
    std::int64_t advance = list.ChunkSize;
    if (File.FilePos() != list.ChunkPos + list.ChunkSize) {
      Tree.MarkError(done.Container);
      advance = Padded(list.ChunkSize);
    }
    Advance(Stack.back(), list.ChunkPos, list.ChunkSize, advance);
  }

  void Advance(TFrame& frame, std::int64_t pos, std::int32_t size, std::int64_t advance) {
    if (size < 0) {
      frame.Remaining = 0;
      return;
    }
    // A list whose last child reached across its end would resume before
    // that child's header ends; never read a header twice or overlapping.
    const std::int64_t next = std::max(pos + advance, LastHeader + 8);
    if (next != File.FilePos()) File.Seek(next);
    frame.Remaining -= 8 + (next - pos);
  }

  TUntypedFile& File;
  TChunkTree& Tree;
  const bool MSBFirst;
  std::vector<TFrame> Stack;
  std::int64_t LastHeader = std::numeric_limits<std::int64_t>::min() / 2;
};

}  // namespace

void ScanChunks(TUntypedFile& file, std::int64_t remaining, NodeId parent, TChunkTree& tree, bool msbFirst) {
  TWalk(file, tree, msbFirst).Run(remaining, parent);
}

}  // namespace ostrovane
