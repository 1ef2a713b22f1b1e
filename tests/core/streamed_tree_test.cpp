// The streamed walk against the tree: the same nodes in the same order with
// the same labels and marks, the same notes and the same failure, for any
// file; and nodes handed out in batches inside lists too, with the marks
// the walk works out ahead. Each is also walked taking every chunk the
// general way, against the runs of sound chunks the walk takes in place.
#include "chunks/streamed_tree.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunks/open_file.h"
#include "platform/io_error.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane {
namespace {

using namespace std::string_literals;
using testing::Chunk;
using testing::Form;
using testing::FormHeader;
using testing::Header;
using testing::List;
using testing::TByRowName;
using testing::TTempFile;

// What a listing shows of a file, made either way.
struct TListing {
  std::vector<std::string> Nodes;  // depth, id, label, position, size, identifier
  std::vector<std::string> Notes;
  std::size_t NotesNotKept = 0;
  // Each noted node's facts and hints, kept or not, and the file's.
  std::vector<std::string> Counts;
  std::optional<std::string> Error;
  TOpenRefusal Refusal = TOpenRefusal::None;
  std::vector<std::size_t> Batches;
};

std::string Describe(const TListedNode& node) {
  char label[kLabelCapacity];
  return std::to_string(node.Depth) + " #" + std::to_string(node.Id) + " " +
         std::string(label, node.WriteLabel(label)) + " @" + std::to_string(node.Pos) + " size " +
         std::to_string(node.Size) + (node.Resolved() ? " in full " + std::to_string(node.FullSize) : "") + " id " +
         std::string(reinterpret_cast<const char*>(node.Identifier), 4);
}

void KeepNotes(const TWalkNotes& notes, TListing& listing) {
  for (const TNote& note : notes.List())
    listing.Notes.push_back(std::to_string(note.Node) + " @" + std::to_string(note.Offset) + " " +
                            NoteKindName(note.Kind) + (note.Hint ? " hint: " : ": ") + note.Text);
  listing.NotesNotKept = notes.DroppedCount();
  const TNoteCounts& counts = notes.Counts();
  listing.Counts.push_back("file " + std::to_string(counts.File().Facts) + "/" + std::to_string(counts.File().Hints));
  for (NodeId node = counts.NextNoted(kNoNode); node != kNoNode; node = counts.NextNoted(node))
    listing.Counts.push_back(std::to_string(node) + " " + std::to_string(counts.Of(node).Facts) + "/" +
                             std::to_string(counts.Of(node).Hints));
}

template <typename TOpen>
void Run(TOpen open, TListing& listing) {
  try {
    open();
  } catch (const EInOutError& error) {
    listing.Error = error.Message;
  }
}

TListing FromTree(const std::string& path, TWalkWay way = TWalkWay::Runs) {
  TListing listing;
  TOpenIntoTree target;
  Run([&] { OpenRiffFile(path, target, way); }, listing);
  std::vector<NodeId> open;
  for (NodeId node = 0; node < target.Tree.Count(); ++node) {
    while (!open.empty() && open.back() != target.Tree.Parent(node)) open.pop_back();
    listing.Nodes.push_back(Describe(target.Tree.Listed(node, static_cast<std::uint32_t>(open.size()))));
    open.push_back(node);
  }
  KeepNotes(target.Tree.Notes(), listing);
  listing.Refusal = target.Refusal;
  return listing;
}

class TStreamedListing : public TRecordedOpen<TStreamTarget>, public TNodeListener {
 public:
  TStreamedTree& StartWalk(const TFileOrigin& origin) override {
    Origin = origin;
    return Stream;
  }
  void Nodes(std::span<const TListedNode> nodes) override {
    Listing.Batches.push_back(nodes.size());
    for (const TListedNode& node : nodes) Listing.Nodes.push_back(Describe(node));
  }

  TStreamedTree Stream{*this};
  TListing Listing;
};

TListing FromStream(const std::string& path, TWalkWay way = TWalkWay::Runs) {
  TStreamedListing target;
  Run([&] { StreamRiffFile(path, target, way); }, target.Listing);
  KeepNotes(target.Stream.Notes(), target.Listing);
  target.Listing.Refusal = target.Refusal;
  return target.Listing;
}

void ExpectSameListing(const std::string& path) {
  const TListing tree = FromTree(path);
  for (const TListing& other :
       {FromStream(path), FromStream(path, TWalkWay::OneByOne), FromTree(path, TWalkWay::OneByOne)}) {
    EXPECT_EQ(other.Nodes, tree.Nodes);
    EXPECT_EQ(other.Notes, tree.Notes);
    EXPECT_EQ(other.NotesNotKept, tree.NotesNotKept);
    EXPECT_EQ(other.Counts, tree.Counts);
    EXPECT_EQ(other.Error, tree.Error);
    EXPECT_EQ(other.Refusal, tree.Refusal);
  }
}

struct TBytesCase {
  std::string Name;
  std::string Bytes;
};
void PrintTo(const TBytesCase& row, std::ostream* out) { *out << row.Name; }

std::string Chunks(int count, const std::string& chunk) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += chunk;
  return bytes;
}

std::vector<TBytesCase> CraftedCases() {
  const std::string fmt = Chunk("fmt ", std::string(16, '\1'));
  const std::string many = Chunks(5000, Chunk("node", ""));
  // A list of size 3 is marked and has no chunks; the other is sound.
  const std::string lists = Chunks(2500, Header("LIST", 3) + "bad " + List("good", Chunk("kid ", "")));
  return {
      {"sound", Form("WAVE", fmt + List("INFO", Chunk("INAM", "abc")) + Chunk("data", "abcd"))},
      {"RIFX", Form("WAVE", fmt + List("INFO", Chunk("INAM", "abc", true), true), true)},
      {"not RIFF", "JUNK and more"},
      {"empty", ""},
      {"cut in the form header", "RIFF\4\0"s},
      {"cut in a header", FormHeader("WAVE", 4 + 24 + 8 + 100) + fmt + "dat"},
      {"cut in a list type", FormHeader("WAVE", 4 + 24 + 20) + fmt + Header("LIST", 12) + "IN"},
      {"a list counting trailing bytes",
       Form("WAVE", Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") + "\0\0"s + Chunk("data", "abcd"))},
      {"a chunk past its list", Form("WAVE", Header("LIST", 12) + "INFO" + Header("INAM", 10) + "abcdefghij")},
      {"nested lists, the inner past the outer",
       Form("WAVE", Header("LIST", 20) + "outr" + Header("LIST", 40) + "innr" + Chunk("abcd", "xy") +
                        Chunk("efgh", "") + Chunk("tail", "z"))},
      {"list size 2", Form("WAVE", Header("LIST", 2) + "INFO" + Chunk("next", ""))},
      {"size -1", Form("WAVE", Header("data", -1) + "abcd")},
      {"a missing pad byte", Form("WAVE", Header("odd ", 3) + "abc" + Chunk("data", "abcd"))},
      {"identifiers with NUL and high bytes", Form("WAVE", Chunk("ab\0\0"s, "x") + Chunk("\xE9t\xE9\x01", "yz"))},
      {"zero-size form", FormHeader("WAVE", 0) + fmt},
      {"forms in a row", Form("AVI ", fmt) + Form("AVIX", List("movi", Chunk("data", "ab"))) + Form("AVIX", "") + "z"},
      {"a form of the other byte order after the first", Form("AVI ", fmt) + Form("AVIX", Chunk("data", "ab"), true)},
      // The lists' marks are worked out ahead through sizes from ds64's
      // table, which the walk proper then takes again, in the same order.
      {"a 64-bit form with lists sized by ds64",
       testing::WideForm("RF64", "WAVE",
                         fmt + Header("LIST", -1) + "outr" + Header("LIST", -1) + "innr" + Header("junk", -1) + "ab" +
                             Header("LIST", -1) + "odd " + Header("data", -1) + "abcd",
                         4, {{"LIST", 4 + 8 + 4 + 8 + 2}, {"LIST", 4 + 8 + 2}, {"junk", 2}, {"LIST", 3}})},
      // Batches meet a list still open, and its mark is set after thousands of its chunks.
      {"a marked list across batches",
       Form("WAVE", many + Header("LIST", 4 + 5000 * 8 + 6) + "movi" + many + "\0\0\0\0\0\0"s + many)},
      {"deep nesting", Form("WAVE", Header("LIST", 100) + "a   " + Header("LIST", 100) + "b   " + Header("LIST", 100) +
                                        "c   " + Chunk("data", "abcd"))},
      // The marks of the lists inside a list are worked out ahead, in the order the lists open.
      {"lists inside a list, marked and not, across batches",
       Form("WAVE",
            List("outr", lists) + Header("LIST", 4 + lists.size() + 1) + "odd " + lists + "z\0"s + Chunk("next", ""))},
      // Past the notes kept, chunks whose only fault is their identifier go in runs, only counted; one
      // after an odd-sized chunk still has the walk look for a missing pad byte ("d" + "ata" reads "data").
      {"more damaged chunks than notes are kept",
       Form("WAVE", Chunks(3000, Chunk("\x01\x02\x03\x04", "")) +
                        Chunks(1000, Chunk("\x05\x06\x07\x08", "x") + Chunk("\x01\x02\x03\x04", "ab")) +
                        Chunks(100, Chunk("node", "") + Chunk("\x01\x02\x03\x04", "")) +
                        Chunks(100, Header("odd ", 3) + "abcd" + Header("ata\x01", 0)))},
      // Runs end where the tree's pages and the listing's batches end: a
      // chunk there is counted once, by whichever takes it.
      {"every chunk damaged, across many batches",
       Form("WAVE", Chunks(20000, Chunk("\x01\x02\x03\x04", "")) +
                        List("movi", Chunks(9000, Chunk("\x05\x06\x07\x08", "ab"))) +
                        Chunks(300, Chunk("\x01\x02\x03\x04", "x") + Chunk("\x01\x02\x03\x04", "")))},
      {"the file ends inside nested lists", FormHeader("WAVE", 4000) + Header("LIST", 3000) + "outr" +
                                                Chunks(10, Header("LIST", 3) + "bad ") + Header("LIST", 40) + "innr" +
                                                Chunk("kid ", "") + "LI"},
  };
}

class StreamedWalk : public ::testing::TestWithParam<TBytesCase> {};

TEST_P(StreamedWalk, ListsWhatTheTreeHolds) {
  const TTempFile file(GetParam().Bytes);
  ExpectSameListing(file.Path());
}

INSTANTIATE_TEST_SUITE_P(Crafted, StreamedWalk, ::testing::ValuesIn(CraftedCases()), TByRowName());

TEST(StreamedWalk, ListsWhatTheTreeHoldsForEveryRealFile) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OSTROVANE_FIXTURES)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    ExpectSameListing(entry.path().string());
    ++files;
  }
  EXPECT_GT(files, 20);
}

TEST(StreamedWalk, LocksAsTheTreeDoes) { ExpectSameListing("/nonexistent/file.wav"); }

// Memory for a batch only: nodes go out in batches of at most 4,096 inside
// a list as at form level, the list with the mark its end gives it before
// its chunks go out.
TEST(StreamedWalk, HandsOutBatchesInsideLists) {
  const std::string many = Chunks(10000, Chunk("node", ""));
  // The list counts 4 bytes fewer than its chunks take: its last header is
  // read across its end, and the list is marked after all its chunks.
  const TTempFile file(Form("WAVE", many + Header("LIST", 4 + 10000 * 8 - 4) + "movi" + many));
  const TListing listing = FromStream(file.Path());
  ASSERT_EQ(listing.Nodes.size(), 20002u);
  EXPECT_EQ(listing.Nodes[10001], "1 #10001 LIST:movi 79996 bytes  !ERROR! @80020 size 80000 id LIST");
  for (const std::size_t batch : listing.Batches) EXPECT_LE(batch, 4096u);
  EXPECT_EQ(listing.Batches.size(), 5u);
}

// The bytes this process has read from files so far.
std::int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Each list is walked ahead once, with the lists inside it, not again at
// every level: lists nested 20,000 deep are read a few times over, where a
// walk ahead at each level would read them some 10,000 times over.
TEST(StreamedWalk, WalksDeepNestingAheadOnce) {
  const int depth = 20000;
  std::string bytes;
  for (int level = 0; level < depth; ++level) bytes += Header("LIST", 4 + 12LL * (depth - 1 - level)) + "DEEP";
  const TTempFile file(Form("WAVE", bytes));
  const std::int64_t before = BytesRead();
  const TListing listing = FromStream(file.Path());
  const std::int64_t read = BytesRead() - before;
  ASSERT_EQ(listing.Nodes.size(), static_cast<std::size_t>(depth) + 1);
  EXPECT_EQ(listing.Nodes.back(), "20000 #20000 LIST:DEEP 0 bytes @240008 size 4 id LIST");
  ASSERT_GT(before, 0);
  EXPECT_LE(read, 4 * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace
}  // namespace ostrovane
