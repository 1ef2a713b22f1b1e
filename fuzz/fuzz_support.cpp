/*
 * Checks the walk of a RIFF file against the raw input bytes, decoding identifiers and sizes a
 * second time so that the core is not its own judge. The input goes into an unnamed file reached
 * by a path, the core opens it into a tree, and the outcome, nodes, labels, shape and notes are
 * then checked in turn. A second walk that keeps no tree can be compared node by node with the
 * first. Position checks come before the reads that rely on them, and a broken rule aborts the
 * process.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/io_error.h"
#include "platform/utf8.h"

namespace ostrovane::fuzz {

namespace {

// Takes at most four bytes and stops at a NUL, so "AB", NUL, "C" gives "AB". The caller must have
// four readable bytes there.
std::string UpToNul(const std::uint8_t* bytes) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, 4));
}

// The size field as the file stores it, decoded here without the core's help.
std::int32_t StoredSize(const std::uint8_t* bytes, bool msbFirst) {
  // The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted by
  // 24 would not fit an int. The bytes 00 00 01 00 give 256 big-endian and 65536 little-endian;
  // four FF bytes come out as -1.
  std::uint32_t bits = msbFirst ? (std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3])
                                : (std::uint32_t{bytes[3]} << 24 | bytes[2] << 16 | bytes[1] << 8 | bytes[0]);
  return static_cast<std::int32_t>(bits);
}

std::string Number(std::int64_t value) { return std::to_string(value); }

// The identifier or type as the window shows it: plain text as it is.
void AppendShown(std::string& out, const std::string& text) {
  // Bytes from 0x80 up fail this test whether char is signed or not: they are either negative or
  // above 0x7F. They go through the code page conversion, as control characters do.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    out += text;
  else
    out += AnsiToUtf8(text);
}

bool IsWide(const std::uint8_t* identifier) {
  return std::memcmp(identifier, "RF64", 4) == 0 || std::memcmp(identifier, "BW64", 4) == 0;
}

// Into out, which is reused: a file of many chunks costs no allocation a node.
// A size from ds64 is shown in full, and a 64-bit form's root by its own
// identifier.
void ExpectedLabel(const TChunkTree& tree, NodeId node, const std::uint8_t* data, std::string& out) {
  // The parent decides first, then the list flag, because the three kinds of node count their
  // bytes differently and keep their type in different places.
  const TInfo info = tree.Info(node);
  const std::int64_t size = info.FullSize();
  out.clear();
  if (tree.Parent(node) == kNoNode) {
    // A root's data start after its 12-byte header, so stepping back 12 finds the identifier, with
    // the form type 8 bytes into it. A RIFX root is labelled "RIFF:" too; RF64 and BW64 keep their
    // own names.
    const std::uint8_t* header = data + info.ChunkPos - 12;
    out += IsWide(header) ? UpToNul(header) + ":" : "RIFF:";
    AppendShown(out, UpToNul(header + 8));
    out += " " + Number(size) + " bytes";
  } else if (tree.IsList(node)) {
    out += "LIST:";
    // A list's data open with its four-byte type, which the shown size leaves out: a size field of
    // 26 reads as 22 bytes.
    AppendShown(out, UpToNul(data + info.ChunkPos));
    out += " " + Number(size - 4) + " bytes";
    if (tree.HasError(node)) out += "  !ERROR!";
  } else {
    AppendShown(out, info.ChunkID);
    out += " " + Number(size) + " bytes";
  }
}

// A size in full only where a 64-bit form's size field defers to ds64.
void CheckResolved(const TInfo& info, std::int32_t field, bool wide) {
  if (!info.ResolvedSize) return;
  // The field is signed, so the marker arrives as -1 and is compared as unsigned bits.
  Require(wide && static_cast<std::uint32_t>(field) == 0xFFFFFFFFu, "only a 64-bit form's 0xFFFFFFFF defers to ds64");
  Require(*info.ResolvedSize >= -4 && *info.ResolvedSize < kPositionLimit, "a size in full that a walk can follow");
}

// Every form's root: the first at the file's start, each later one right
// where a form of the file's byte order starts.
void CheckRoot(const TChunkTree& tree, NodeId root, const std::uint8_t* data, std::size_t size, bool msbFirst) {
  const TInfo info = tree.Info(root);
  Require(tree.Parent(root) == kNoNode, "a root has no parent");
  // This range check must come before the header pointer is formed: it guarantees that the 12
  // bytes before the data lie inside the input.
  Require(root == 0 ? info.ChunkPos == 12 : info.ChunkPos > 12 && info.ChunkPos <= static_cast<std::int64_t>(size),
          "a root's data start after its whole 12-byte form header");
  const std::uint8_t* header = data + info.ChunkPos - 12;
  Require(info.ChunkID == UpToNul(header), "a root's identifier is its form's first four bytes");
  Require(root == 0 || std::memcmp(header, msbFirst ? "RIFX" : "RIFF", 4) == 0,
          "a later form has the file's byte order");
  const std::int32_t field = StoredSize(header + 4, msbFirst);
  // Subtracting as unsigned lets the value wrap without signed overflow: a field of 0 gives -4,
  // and 0x80000000 gives 0x7FFFFFFC.
  const auto content = static_cast<std::int32_t>(static_cast<std::uint32_t>(field) - 4u);
  Require(info.ChunkSize == content, "a root's size is the form size minus 4, wrapping at 32 bits");
  // The raw field is passed, not the reduced size, since the ds64 marker 0xFFFFFFFF would already
  // have become -5 there.
  CheckResolved(info, field, IsWide(data));
  Require(!tree.IsList(root) && !tree.HasError(root), "a root is neither a list nor marked");
  Require(tree.TopLevel(tree.Row(root)) == root, "a root is the top-level node of its row");
}

void CheckChunk(const TChunkTree& tree, NodeId node, const std::uint8_t* data, std::size_t size, bool msbFirst,
                bool inWideForm) {
  const TInfo info = tree.Info(node);
  // A chunk header is 8 bytes, an identifier and a size, and the data position points right behind
  // it. Checking the range first keeps the reads of the header within the input.
  Require(info.ChunkPos >= 8 && info.ChunkPos <= static_cast<std::int64_t>(size),
          "a node's header was read whole from the file");
  const std::uint8_t* header = data + info.ChunkPos - 8;
  Require(info.ChunkID == UpToNul(header), "ChunkID is the header's identifier up to its NUL");
  Require(info.ChunkSize == StoredSize(header + 4, msbFirst), "ChunkSize is the header's size field");
  CheckResolved(info, info.ChunkSize, inWideForm);
  const bool listHeader = std::memcmp(header, "LIST", 4) == 0;
  Require(tree.IsList(node) == listHeader, "exactly the LIST headers become lists");
  // ExpectedLabel later reads a list's type straight from the input, so this has to hold before
  // the label is built.
  if (listHeader)
    Require(info.ChunkPos + 4 <= static_cast<std::int64_t>(size), "a list's type was read whole");
  else
    Require(!tree.HasError(node), "only lists are marked");
}

// Pre-order: each node's parent is the previous node or one of its ancestors.
// The path keeps how many children each of its nodes has had so far: a
// node's row is its parent's count, with no search among its siblings.
void CheckShape(const TChunkTree& tree) {
  struct TOnPath {
    NodeId Node;
    std::size_t Children;
  };
  // Node 0 is taken as the first root without a look, so the tree must not be empty. For the same
  // reason the root count starts at 1 and the loop at node 1.
  std::vector<TOnPath> path{{0, 0}};
  std::size_t children = 0;
  std::size_t roots = 1;
  for (NodeId node = 1; node < tree.Count(); ++node) {
    const NodeId parent = tree.Parent(node);
    if (parent == kNoNode) {
      Require(tree.TopLevel(roots++) == node, "the forms are the top level, in file order");
      // A new form drops the old path, so a later node that names a parent in an earlier form is
      // caught.
      path = {{node, 0}};
      continue;
    }
    while (!path.empty() && path.back().Node != parent) path.pop_back();
    Require(!path.empty(), "a node's parent is on the path from the root to the node before it");
    Require(tree.IsList(parent) || tree.Parent(parent) == kNoNode, "only the roots and lists hold chunks");
    // Say node 1 is a list in root 0, node 2 a chunk in that list and node 3 a chunk in the root.
    // At node 3 the path drops 2 and 1, and the root has had one child, so the row is 1.
    const std::size_t row = path.back().Children++;
    Require(tree.Child(parent, row) == node, "a node is its parent's child at the row of its place among them");
    // Plain chunks are pushed as well. One is popped again unless the next node names it as its
    // parent, which the list test then rejects.
    path.push_back({node, 0});
  }
  // Row itself, where it searches the most: the last child of each of a few.
  for (NodeId parent = 0; parent < std::min<std::size_t>(tree.Count(), 64); ++parent) {
    const std::size_t count = tree.ChildCount(parent);
    if (count > 0) Require(tree.Row(tree.Child(parent, count - 1)) == count - 1, "Row and Child agree");
  }
  for (NodeId node = 0; node < tree.Count(); ++node) children += tree.ChildCount(node);
  Require(roots == tree.TopLevelCount(), "every root is a form of the top level");
  // The walk above looked up the children it expected; this sum also catches a child count that is
  // too large. Six nodes with two roots must have four children in total.
  Require(children + roots == tree.Count(), "every node but the roots is one node's child");
}

// Notes are bounded, belong to a node or the file, lie in the file and read
// as one line of text.
void CheckNotes(const TChunkTree& tree, std::size_t size) {
  const TWalkNotes& notes = tree.Notes();
  Require(notes.List().size() <= TWalkNotes::kKept, "at most the first few thousand notes are kept");
  Require(notes.Count() == notes.List().size() + notes.DroppedCount(), "the rest are counted");
  for (const TNote& note : notes.List()) {
    Require(note.Node == kNoNode || note.Node < tree.Count(), "a note belongs to a node or to the file");
    // An offset equal to the size is allowed, so a note can stand at the very end of the file.
    Require(note.Offset >= 0 && note.Offset <= static_cast<std::int64_t>(size), "a note's offset lies in the file");
    Require(!note.Text.empty() && IsDisplaySafe(note.Text), "a note is one line of displayable text");
  }
}

void CheckTree(const TChunkTree& tree, const std::uint8_t* data, std::size_t size, bool msbFirst) {
  // Header starts strictly increase from offset 12, and each header was read whole.
  Require(tree.Count() <= std::max<std::size_t>(1, size > 18 ? size - 18 : 0), "at most n - 18 nodes in n bytes");
  CheckNotes(tree, size);
  std::int64_t previous = tree.Info(0).ChunkPos;
  std::string label;
  std::string expected;
  // Only the first form can be a 64-bit one.
  bool inWideForm = false;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    if (tree.Parent(node) == kNoNode) {
      CheckRoot(tree, node, data, size, msbFirst);
      // Set at each root and kept for the chunks that follow it, so it turns false again from the
      // second form on.
      inWideForm = node == 0 && IsWide(data);
    }
    if (node > 0) {
      if (tree.Parent(node) != kNoNode) CheckChunk(tree, node, data, size, msbFirst, inWideForm);
      // The compared position is that of the data behind the header. Node 0 is left out because it
      // supplied the starting value.
      const std::int64_t pos = tree.Info(node).ChunkPos;
      Require(pos > previous, "header starts strictly increase");
      previous = pos;
    }
    // AppendLabel adds to the string it is given, so the previous node's label must be cleared
    // first.
    label.clear();
    tree.AppendLabel(node, label);
    ExpectedLabel(tree, node, data, expected);
    Require(label == expected, "the label matches the record");
    Require(IsDisplaySafe(label), "labels hold no control characters");
  }
  CheckShape(tree);
}

}  // namespace

// Reads four bytes without knowing the size, so the caller must make sure they are there.
bool IsForm(const std::uint8_t* data) {
  return std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0 || IsWide(data);
}

// Aborting, unlike throwing, cannot be swallowed by the handlers for EInOutError around the
// checked calls.
void Fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

TInputFile::TInputFile() {
  // A file in memory is tried first; where that fails, a temporary file takes its place.
  Descriptor = ::memfd_create("ostrovane-fuzz-input", MFD_CLOEXEC);
  if (Descriptor < 0) {
    std::string pattern =
        (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/ostrovane-fuzz-XXXXXX");
    // mkstemp fills in the pattern in place, so the unlink that follows removes the real name. The
    // file itself lives on as long as the descriptor is open.
    Descriptor = ::mkstemp(pattern.data());
    Require(Descriptor >= 0, "a temporary file for the input");
    ::unlink(pattern.c_str());
  }
  // The core opens by name, so the open file is reached through /proc.
  FileName = "/proc/self/fd/" + std::to_string(Descriptor);
}

void TInputFile::Write(const std::uint8_t* data, std::size_t size) {
  // The same file serves many inputs. Without emptying it, a shorter input would keep the tail of
  // a longer one before it.
  Require(::ftruncate(Descriptor, 0) == 0, "emptying the input file");
  std::size_t done = 0;
  while (done < size) {
    // One call may write less than asked, so the loop goes on from the bytes done. The explicit
    // offset leaves the descriptor's own position out of it.
    ssize_t n = ::pwrite(Descriptor, data + done, size - done, static_cast<off_t>(done));
    Require(n > 0, "writing the input file");
    done += static_cast<std::size_t>(n);
  }
}

void OpenAndCheck(const TInputFile& file, const std::uint8_t* data, std::size_t size, TOpenIntoTree& record) {
  try {
    // A short read doesn't end the checks: whatever the record holds by then is checked like a
    // complete walk.
    OpenRiffFile(file.Name(), record);
  } catch (const EInOutError& error) {
    // The only failure a readable file can give: it ends before a header does.
    Require(error.ErrorCode == kReadBeyondEndOfFile, "only short reads fail");
  }
  Require(record.Refusal != TOpenIntoTree::TRefusal::Locked, "a readable file is never refused as locked");
  const bool form =
      size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0 || IsWide(data));
  // A file of under four bytes is neither refused as another format nor shown as a form. One of 4
  // to 11 bytes that opens as a form is shown, but has no tree.
  Require((record.Refusal == TOpenIntoTree::TRefusal::NotRiff) == (size >= 4 && !form),
          "the identifier test refuses exactly the other files");
  Require(record.Shown == form, "byte order and name show for every form");
  // Of the four identifiers only RIFX ends in X, so its last letter settles the byte order.
  if (form) Require(record.Origin.MSBFirst == (data[3] == 'X'), "RIFX means big-endian sizes");
  Require(record.Tree.Empty() == (!form || size < 12), "a root for every whole form header");
  if (!record.Tree.Empty()) Require(record.Origin.FileName == file.Name(), "the tree knows the file it came from");
  // CheckTree reads node 0 and the first bytes of the input, so it needs a tree that isn't empty.
  if (!record.Tree.Empty()) CheckTree(record.Tree, data, size, record.Origin.MSBFirst);
}

namespace {

// Each handed-out node against the tree's node of the same number.
class TStreamedCheck : public TRecordedOpen<TStreamTarget>, public TNodeListener {
 public:
  // Holds a reference, so the tree must outlive this object.
  explicit TStreamedCheck(const TChunkTree& tree) : Tree(tree) {}

  TStreamedTree& StartWalk(const TFileOrigin& origin) override {
    Origin = origin;
    return Stream;
  }
  // Nodes come in batches; the count and the path are members so that the comparison carries on
  // from one batch to the next.
  void Nodes(std::span<const TListedNode> nodes) override {
    for (const TListedNode& node : nodes) Check(node);
  }

  TStreamedTree Stream{*this};
  std::size_t Seen = 0;

 private:
  void Check(const TListedNode& node) {
    // The range test comes before the tree is asked about this node, and it also catches a stream
    // that hands out more nodes than the tree has.
    Require(node.Id == Seen++ && node.Id < Tree.Count(), "streamed nodes come in the tree's order");
    while (!Path.empty() && Path.back() != Tree.Parent(node.Id)) Path.pop_back();
    // After the pops the path holds exactly the node's ancestors, so its length is the depth: 0
    // for a root, whose missing parent empties the path, and 2 for a chunk in a list in a root.
    const TListedNode kept = Tree.Listed(node.Id, static_cast<std::uint32_t>(Path.size()));
    Path.push_back(node.Id);
    char streamed[kLabelCapacity];
    char label[kLabelCapacity];
    Require(std::string_view(streamed, node.WriteLabel(streamed)) == std::string_view(label, kept.WriteLabel(label)),
            "a streamed label is the tree's, marks included");
    Require(node.Depth == kept.Depth && node.Pos == kept.Pos && node.Size == kept.Size &&
                node.FullSize == kept.FullSize && node.Wide == kept.Wide,
            "a streamed node sits where the tree's does, with its size in full");
    // Compares the four raw bytes, including those behind a NUL.
    Require(std::memcmp(node.Identifier, kept.Identifier, 4) == 0, "a streamed identifier is the tree's");
  }

  const TChunkTree& Tree;
  std::vector<NodeId> Path;
};

}  // namespace

void StreamAndCompare(const TInputFile& file, const TOpenIntoTree& record, TWalkWay way) {
  TStreamedCheck streamed(record.Tree);
  try {
    StreamRiffFile(file.Name(), streamed, way);
  } catch (const EInOutError& error) {
    Require(error.ErrorCode == kReadBeyondEndOfFile, "only short reads fail");
  }
  Require(streamed.Refusal == record.Refusal && streamed.Shown == record.Shown, "the same refusal and byte order");
  // Extra nodes fail as they arrive; this catches a stream that stopped early, even when both
  // walks ended in a short read.
  Require(streamed.Seen == record.Tree.Count(), "every node of the tree is handed out");
  RequireSameNotes(streamed.Stream.Notes(), record.Tree.Notes(), "the streamed walk notes what the tree's does");
}

void RequireSameNotes(const TWalkNotes& notes, const TWalkNotes& kept, const char* what) {
  // Equal list sizes make the indexing below valid for both lists. The full counts also cover
  // notes that were dropped and can't be compared.
  Require(notes.Count() == kept.Count() && notes.List().size() == kept.List().size(), "as many notes as the tree's");
  for (std::size_t i = 0; i < notes.List().size(); ++i) {
    const TNote& a = notes.List()[i];
    const TNote& b = kept.List()[i];
    Require(a.Node == b.Node && a.Offset == b.Offset && a.Kind == b.Kind && a.Hint == b.Hint && a.Text == b.Text, what);
  }
}

}  // namespace ostrovane::fuzz
