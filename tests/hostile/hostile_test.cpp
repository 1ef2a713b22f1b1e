// Files made to break a viewer: forged sizes at every depth, extreme
// nesting and node counts, files that change under the viewer, names that
// are not files, and identifiers made of control bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/chunk_view.h"
#include "platform/ansi_code_page.h"
#include "platform/utf8.h"
#include "recording_target.h"
#include "riff_builder.h"
#include "row_name.h"

// The quarantine keeps freed trees mapped for a while; the reopen test
// measures whether memory is reused, so keep it small in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
#endif
#endif

namespace ostrovane::testing {
namespace {

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

void AppendBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ExpectSoundNotes(const TChunkTree& tree, std::int64_t size) {
  const TWalkNotes& notes = tree.Notes();
  EXPECT_LE(notes.List().size(), TWalkNotes::kKept);
  for (const TNote& note : notes.List()) {
    EXPECT_TRUE(note.Node == kNoNode || note.Node < tree.Count()) << note.Text;
    EXPECT_TRUE(note.Offset >= 0 && note.Offset <= size) << note.Offset << ": " << note.Text;
    EXPECT_TRUE(IsDisplaySafe(note.Text)) << note.Text;
  }
}

// What must hold for any file: header starts strictly increase, so there
// are at most n - 18 nodes in n bytes; every header lies inside the file;
// the notes are bounded, placed and readable; and every node can be shown
// with its dump without anything but an I/O error.
void ExpectSoundTree(const TChunkTree& tree, const std::string& path) {
  const std::int64_t size = FileSize(path);
  ASSERT_FALSE(tree.Empty());
  EXPECT_LE(static_cast<std::int64_t>(tree.Count()), std::max<std::int64_t>(1, size - 18));
  ExpectSoundNotes(tree, size);
  for (NodeId node = 1; node < tree.Count(); ++node) {
    const TInfo info = tree.Info(node);
    EXPECT_GT(info.ChunkPos, tree.Info(node - 1).ChunkPos) << "node " << node;
    EXPECT_LE(info.ChunkPos, size) << "node " << node;
    EXPECT_LT(tree.Parent(node), node);
  }
  for (NodeId node = 0; node < tree.Count() && node < 64; ++node) {
    const TChunkView view = DescribeChunk(tree.Info(node));
    EXPECT_LE(view.DumpLength, kDumpLimit);
    try {
      ReadDump(path, tree.Info(node), view.DumpLength);
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode, kReadBeyondEndOfFile) << error.Message;
    }
  }
}

// Sizes that have broken walks of this format: no advance, going back,
// jumping past the end, and arithmetic that overflows 32 bits once padded
// or added to a position.
const std::int64_t kHostileSizes[] = {
    0, -1, -2, -8, -12, INT_MIN, INT_MIN + 1, INT_MIN + 4, INT_MAX, INT_MAX - 1, INT_MAX - 3, 0x7FFFFFF8, 1, 3, 5, 7};

// A chunk or list with the size at the given depth of lists (0: a child of
// the form), followed by siblings at every level that should be read when
// the size lets the walk go on.
std::string WithSizeAtDepth(std::int64_t size, int depth, bool list, bool msbFirst) {
  std::string inner = list ? Header("LIST", size, msbFirst) + "TYPE" + Chunk("kid ", "", msbFirst)
                           : Header("bad ", size, msbFirst) + "abcdefgh";
  inner += Chunk("sib0", "x", msbFirst);
  for (int level = 1; level <= depth; ++level) {
    inner =
        List("LV" + std::to_string(level) + "_", inner, msbFirst) + Chunk("sib" + std::to_string(level), "", msbFirst);
  }
  return Form("TEST", inner, msbFirst);
}

TEST(HostileSizes, AtEveryDepthAndInBothByteOrders) {
  for (bool msbFirst : {false, true}) {
    for (bool list : {false, true}) {
      for (int depth : {0, 1, 4}) {
        for (std::int64_t size : kHostileSizes) {
          SCOPED_TRACE(std::string(msbFirst ? "RIFX" : "RIFF") + (list ? " list" : " chunk") + " depth " +
                       std::to_string(depth) + " size " + std::to_string(size));
          TTempFile file(WithSizeAtDepth(size, depth, list, msbFirst));
          TRecordingTarget target;
          const std::string error = OpenError(file.Path(), target);
          EXPECT_TRUE(error.empty() || error == "Read beyond end of file") << error;
          ExpectSoundTree(target.Tree, file.Path());
          // The forged node keeps its signed size, however the walk went on.
          const NodeId forged = static_cast<NodeId>(depth + 1);
          ASSERT_LT(forged, target.Tree.Count());
          EXPECT_EQ(target.Tree.Info(forged).ChunkSize, static_cast<std::int32_t>(size));
          const std::string label = target.Tree.Label(forged);
          if (list)
            EXPECT_EQ(label.rfind("LIST:TYPE " + std::to_string(size - 4) + " bytes", 0), 0u) << label;
          else
            EXPECT_EQ(label, "bad  " + std::to_string(size) + " bytes");
        }
      }
    }
  }
}

TEST(HostileSizes, InTheFormHeader) {
  struct TFormCase {
    std::int64_t FormSize;
    const char* RootLabel;
  };
  const TFormCase cases[] = {
      {0, "RIFF:TEST -4 bytes"},
      {3, "RIFF:TEST -1 bytes"},
      {-1, "RIFF:TEST -5 bytes"},
      {INT_MIN, "RIFF:TEST 2147483644 bytes"},
      {INT_MIN + 3, "RIFF:TEST 2147483647 bytes"},
      {INT_MIN + 4, "RIFF:TEST -2147483648 bytes"},
      {INT_MAX, "RIFF:TEST 2147483643 bytes"},
  };
  for (bool msbFirst : {false, true}) {
    for (const TFormCase& form : cases) {
      SCOPED_TRACE(std::to_string(form.FormSize) + (msbFirst ? " RIFX" : " RIFF"));
      TTempFile file(FormHeader("TEST", form.FormSize, msbFirst) + Chunk("data", "abc", msbFirst) +
                     List("INFO", Chunk("INAM", "x", msbFirst), msbFirst));
      TRecordingTarget target;
      const std::string error = OpenError(file.Path(), target);
      EXPECT_TRUE(error.empty() || error == "Read beyond end of file") << error;
      ExpectSoundTree(target.Tree, file.Path());
      EXPECT_EQ(target.Tree.Label(0), form.RootLabel);
    }
  }
}

// The largest jump a form allows lands a header just below 2 GiB, and its
// data run past it: positions and ranges must not wrap at 32 bits. A sparse
// file holds it without using the disk.
TEST(HostileSizes, DataPastTwoGigabytes) {
  constexpr std::int64_t kJump = 2147483600;
  constexpr std::int64_t kFarHeader = 20 + kJump;
  TTempFile file(FormHeader("HUGE", INT_MIN) + Header("skip", kJump));
  if (::truncate(file.Path().c_str(), kFarHeader) != 0) GTEST_SKIP() << "no sparse files here";
  AppendBytes(file.Path(), Header("far ", 100) + std::string(100, 'z'));
  TRecordingTarget target;
  EXPECT_EQ(OpenError(file.Path(), target), "");
  ASSERT_EQ(target.Tree.Count(), 3u);
  const TInfo far = target.Tree.Info(2);
  EXPECT_EQ(far.ChunkPos, kFarHeader + 8);
  EXPECT_EQ(target.Tree.Label(2), "far  100 bytes");
  EXPECT_EQ(DescribeChunk(far).RangeCaption, "offset 2147483628 to 2147483727");
  const std::vector<std::string> dump = ReadDump(file.Path(), far, DescribeChunk(far).DumpLength);
  ASSERT_EQ(dump.size(), 13u);
  EXPECT_EQ(dump.back(), "7A 7A 7A 7A" + std::string(13, ' ') + "zzzz");
}

TEST(HostileShapes, AMillionNestedListsOpen) {
  constexpr std::int64_t kDepth = 1000000;
  std::string bytes = FormHeader("DEEP", 4 + 12 * kDepth);
  bytes.reserve(12 * kDepth + 12);
  for (std::int64_t level = 0; level < kDepth; ++level) bytes += Header("LIST", 4 + 12 * (kDepth - 1 - level)) + "NEST";
  TTempFile file(bytes);
  TRecordingTarget target;
  EXPECT_EQ(OpenError(file.Path(), target), "");
  const TChunkTree& tree = target.Tree;
  ASSERT_EQ(tree.Count(), static_cast<std::size_t>(kDepth) + 1);
  EXPECT_EQ(tree.Label(static_cast<NodeId>(kDepth)), "LIST:NEST 0 bytes");
  EXPECT_EQ(tree.Label(1), "LIST:NEST " + std::to_string(12 * (kDepth - 1)) + " bytes");
  EXPECT_EQ(tree.Parent(static_cast<NodeId>(kDepth)), static_cast<NodeId>(kDepth - 1));
  EXPECT_EQ(tree.Row(static_cast<NodeId>(kDepth)), 0u);
  EXPECT_FALSE(tree.HasError(1));
}

std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0;
  std::int64_t resident = 0;
  statm >> total >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// A reopen must give back the previous tree's memory, not add to it.
TEST(HostileShapes, TwoMillionEmptyChunksReopenWithoutGrowing) {
  constexpr std::int64_t kChunks = 2000000;
  std::string bytes = FormHeader("MANY", 4 + 8 * kChunks);
  bytes.reserve(8 * kChunks + 12);
  for (std::int64_t i = 0; i < kChunks; ++i) bytes += Header("JUNK", 0);
  TTempFile file(bytes);
  bytes = std::string();
  TRecordingTarget target;
  std::vector<std::int64_t> resident;
  for (int open = 0; open < 4; ++open) {
    ASSERT_EQ(OpenError(file.Path(), target), "");
    ASSERT_EQ(target.Tree.Count(), static_cast<std::size_t>(kChunks) + 1);
    EXPECT_EQ(target.Tree.ChildCount(0), static_cast<std::size_t>(kChunks));
    resident.push_back(ResidentBytes());
  }
  // A tree of this size takes tens of megabytes: a leak of it would show.
  constexpr std::int64_t kSlack = 16 << 20;
  for (std::size_t open = 2; open < resident.size(); ++open) {
    EXPECT_LE(resident[open], resident[1] + kSlack)
        << "resident after open " << open + 1 << ": " << resident[open] << ", after open 2: " << resident[1];
  }
}

// The chunk view reopens the file by name when a chunk is selected: by then
// the file may be anything.
struct TChangeCase {
  const char* Name;
  std::function<void(const std::string& path)> Change;
  const char* Message;
  bool NotAsRoot;  // root reads whatever the permissions say
};

void PrintTo(const TChangeCase& row, std::ostream* out) { *out << row.Name; }

std::vector<TChangeCase> Changes() {
  return {
      {"shortened", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 30), 0); },
       "Read beyond end of file", false},
      {"deleted", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, "File not found", false},
      {"replaced by a directory",
       [](const std::string& path) {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
       },
       "File access denied", false},
      {"made unreadable", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0), 0); }, "File access denied",
       true},
  };
}

class HostileChanges : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(HostileChanges, BetweenTheOpenAndTheDump) {
  const TChangeCase& change = GetParam();
  if (change.NotAsRoot && ::geteuid() == 0) GTEST_SKIP() << "permissions do not deny root";
  TTempFile file(Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("data", std::string(64, 'd'))));
  TRecordingTarget target;
  ASSERT_EQ(OpenError(file.Path(), target), "");
  const TInfo data = target.Tree.Info(2);
  change.Change(file.Path());
  try {
    ReadDump(file.Path(), data, DescribeChunk(data).DumpLength);
    ADD_FAILURE() << "the dump was read";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message, change.Message);
  }
  // Whatever went wrong, the next file opens and shows its chunks.
  TTempFile next(Form("WAVE", Chunk("data", "abcd")));
  ASSERT_EQ(OpenError(next.Path(), target), "");
  EXPECT_EQ(ReadDump(next.Path(), target.Tree.Info(1), 4).front().substr(0, 12), "61 62 63 64 ");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileChanges, ::testing::ValuesIn(Changes()), TByRowName());

// Changes the file once its header has passed the identifier test, while
// the walk is still to come.
class TChangingTarget : public TRecordingTarget {
 public:
  TChangingTarget(std::string path, std::function<void(const std::string&)> change)
      : Path(std::move(path)), Change(std::move(change)) {}
  void ShowFile(bool msbFirst, const std::string& nameCopy) override {
    TRecordingTarget::ShowFile(msbFirst, nameCopy);
    Change(Path);
  }

 private:
  std::string Path;
  std::function<void(const std::string&)> Change;
};

TEST(HostileChanges, WhileTheWalkRuns) {
  // The form size already counts the chunks that are still to be written.
  std::string later;
  for (int i = 0; i < 5000; ++i) later += Chunk("late", "xyz");
  const std::string early = Chunk("fmt ", "early");
  const std::string header = FormHeader("WAVE", static_cast<std::int64_t>(4 + early.size() + later.size()));
  {
    SCOPED_TRACE("grows");
    TTempFile file(header + early);
    TChangingTarget target(file.Path(), [&](const std::string& path) { AppendBytes(path, later); });
    EXPECT_EQ(OpenError(file.Path(), target), "");
    EXPECT_EQ(target.Tree.Count(), 5002u);
    EXPECT_EQ(target.Tree.Label(5001), "late 3 bytes");
    ExpectSoundTree(target.Tree, file.Path());
  }
  {
    SCOPED_TRACE("shrinks");
    TTempFile file(header + early + later);
    TChangingTarget target(file.Path(), [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100), 0); });
    EXPECT_EQ(OpenError(file.Path(), target), "Read beyond end of file");
    ExpectSoundTree(target.Tree, file.Path());
    EXPECT_EQ(target.Tree.Label(1), "fmt  5 bytes");
  }
}

TEST(HostileNames, NotAFileIsRefusedAsLocked) {
  TTempFile riff(Form("WAVE", Chunk("data", "")));
  const std::string fifo = riff.Path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dangling = riff.Path() + ".link";
  ASSERT_EQ(::symlink((riff.Path() + ".nowhere").c_str(), dangling.c_str()), 0);
  const std::string folder = riff.Path() + ".dir";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string notUtf8 = riff.Path() + ".\xFF\xFE\xC3(.wav";
  const struct {
    const char* Name;
    std::string Path;
  } cases[] = {
      {"a FIFO without a writer", fifo},
      {"a directory", folder},
      {"a device that reads forever", "/dev/zero"},
      {"a device of endless random bytes", "/dev/urandom"},
      {"a dangling link", dangling},
      {"a name that is not UTF-8", notUtf8},
  };
  for (const auto& name : cases) {
    SCOPED_TRACE(name.Name);
    TRecordingTarget target;
    EXPECT_EQ(OpenError(name.Path, target), "");
    EXPECT_EQ(target.Events, std::vector<std::string>{"locked: " + name.Path});
    EXPECT_TRUE(target.Tree.Empty());
  }
  ::unlink(fifo.c_str());
  ::unlink(dangling.c_str());
  ::rmdir(folder.c_str());
}

// Linux names are bytes: one that is not UTF-8 still names a file, opened
// by its whole name while the boxes and the label get its first 255.
TEST(HostileNames, ALongNameOfBytesThatAreNotUtf8StillOpens) {
  TTempFile riff(Form("WAVE", Chunk("data", "")));
  const std::string folder = riff.Path() + ".d" + std::string(120, '\xFE');
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string odd = folder + "/" + std::string(200, '\xFF');
  ASSERT_EQ(::rename(riff.Path().c_str(), odd.c_str()), 0);
  TRecordingTarget target;
  EXPECT_EQ(OpenError(odd, target), "");
  ::rename(odd.c_str(), riff.Path().c_str());
  ::rmdir(folder.c_str());
  EXPECT_EQ(target.Events, (std::vector<std::string>{kIntelByteOrder + (": " + odd.substr(0, 255)), "tree replaced"}));
  EXPECT_EQ(target.Tree.Count(), 2u);
  EXPECT_EQ(target.Origin.FileName, odd);
}

// Every byte value in identifiers, list types and the form type: the text
// shown has one visible character per byte and never a control character,
// so neither a label nor a terminal is thrown off by an escape sequence.
TEST(HostileIdentifiers, EveryByteShowsAsOneVisibleCharacter) {
  std::string chunks;
  std::vector<std::string> identifiers;
  for (int first = 1; first < 256; first += 4) {
    std::string id;
    for (int k = 0; k < 4; ++k) id += static_cast<char>(first + k == 256 ? 0x1B : first + k);
    identifiers.push_back(id);
    chunks += Chunk(id, "") + List(id, "");
  }
  const std::string escape = "\x1B]0;\x07";  // a terminal's title sequence
  TTempFile file(Form(escape.substr(0, 4), chunks + Chunk("\x1B[2J", "") +
                                               Chunk("\x9B"
                                                     "31m",
                                                     "")));
  TRecordingTarget target;
  ASSERT_EQ(OpenError(file.Path(), target), "");
  const TChunkTree& tree = target.Tree;
  ASSERT_EQ(tree.Count(), 1 + 2 * identifiers.size() + 2);
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const std::string label = tree.Label(node);
    EXPECT_TRUE(IsDisplaySafe(label)) << "node " << node << ": " << label;
    const TInfo info = tree.Info(node);
    EXPECT_EQ(CodePointCount(DescribeChunk(info).IdCaption), info.ChunkID.size()) << "node " << node;
  }
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    const NodeId plain = static_cast<NodeId>(1 + 2 * i);
    // The identifier's four characters, then the blank before the size.
    EXPECT_EQ(CodePointCount(tree.Label(plain)), 4 + std::string(" 0 bytes").size()) << "node " << plain;
    EXPECT_EQ(CodePointCount(tree.Label(plain + 1)), std::string("LIST:").size() + 4 + std::string(" 0 bytes").size())
        << "node " << plain + 1;
  }
}

}  // namespace
}  // namespace ostrovane::testing
