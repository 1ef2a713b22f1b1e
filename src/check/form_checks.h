// What each form's checks share: the nodes as the walk hands them out, the
// findings they add, and the checks of each form that has them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check/check_reader.h"
#include "chunks/node_label.h"
#include "chunks/scan_chunks.h"
#include "chunks/walk_notes.h"

namespace ostrovane {

// Only the first levels of a form say how it fits together: an AVI's
// chunks inside its rec lists are the deepest any check looks at.
inline constexpr std::uint32_t kCheckedDepth = 3;

inline bool TypeIs(const TListedNode& node, std::string_view type) {
  return type.size() == 4 && std::string_view(reinterpret_cast<const char*>(node.Type), 4) == type;
}
inline bool IsChunk(const TListedNode& node, std::string_view id) {
  return node.Kind == TNodeKind::Plain && TypeIs(node, id);
}
inline bool IsList(const TListedNode& node, std::string_view type) {
  return node.Kind == TNodeKind::List && TypeIs(node, type);
}

// Whether the walk went into the form at all: a form size below its type's
// four bytes (0, or one that reads as negative) leaves nothing walked, and
// what it lacks is not known.
inline bool FormWalked(const TListedNode& root) { return root.FullSize >= 0; }

// The ancestors of the node being checked, the root first.
class TLineage {
 public:
  // The node's parent, for a node at depth 1 to kCheckedDepth.
  const TListedNode& Parent(const TListedNode& node) const { return Levels[node.Depth - 1]; }
  // Whether the node's parent is a list of this type.
  bool InList(const TListedNode& node, std::string_view type) const {
    const TListedNode& parent = Parent(node);
    return parent.Kind == TNodeKind::List && TypeIs(parent, type);
  }
  void Set(const TListedNode& node) { Levels[node.Depth] = node; }

 private:
  std::array<TListedNode, kCheckedDepth> Levels{};
};

// A chunk a check will read: where its data are and how big they say they are.
struct TSeenChunk {
  NodeId Node = kNoNode;
  std::int64_t Pos = 0;
  // In full: ds64's where the size field defers to it, else the field's.
  std::int64_t Size = 0;
  bool Resolved = false;

  bool Seen() const { return Node != kNoNode; }
  // The first of its kind counts: later ones are left to the decoders.
  void SeeFirst(const TListedNode& node) {
    if (!Seen()) *this = {node.Id, node.Pos, node.FullSize, node.Resolved()};
  }
  // What a reader may take of it: nothing of a negative size.
  std::int64_t DataSize() const { return Size < 0 ? 0 : Size; }
  // Whether the size counts the chunk's bytes: it is not negative, and not
  // a placeholder a writer to a pipe left (a size from ds64 is none).
  bool Counts() const { return Size >= 0 && (Resolved || !IsUnknownLength(static_cast<std::int32_t>(Size))); }
};

// Of many records at fault, the first is described and the rest counted:
// one note says it all.
struct TFirstFault {
  std::size_t Count = 0;
  std::int64_t Offset = 0;
  std::string Text;

  void Add(std::int64_t offset, const auto& describe) {
    if (Count++ == 0) {
      Offset = offset;
      Text = describe();
    }
  }
  // "TEXT; 3 records do so".
  std::string Said(std::string_view plural, std::string_view what) const {
    return Count > 1 ? Text + "; " + std::to_string(Count) + " " + std::string(plural) + " " + std::string(what) : Text;
  }
};

// The notes the checks add. A hostile file could hold a finding per
// record: each kind keeps its first few notes and counts the rest.
class TFindings {
 public:
  static constexpr std::size_t kPerKind = 64;

  explicit TFindings(TWalkNotes& notes) : Notes(notes) {}

  void Fact(NodeId node, std::int64_t offset, TNoteKind kind, std::string text) {
    Add(node, offset, kind, false, std::move(text));
  }
  void Hint(NodeId node, std::int64_t offset, TNoteKind kind, std::string text) {
    Add(node, offset, kind, true, std::move(text));
  }
  // The walk reached the form's end: a chunk it did not meet is not there.
  bool WalkEnded() const { return !Notes.Stopped(); }
  // The walk reached the end and kept its way: where it noted a fault of
  // the structure (a size past its container, a lost pad byte) it may have
  // read past a chunk that is there, so what it did not meet may not be
  // missing.
  bool WalkedWhole() const { return WalkEnded() && !Notes.StructureNoted(); }

 private:
  void Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text);

  TWalkNotes& Notes;
  std::array<std::size_t, 256> PerKind{};
};

// One form's checks: fed its nodes in file order, up to kCheckedDepth deep,
// keeping only a bounded summary of them; after the walk, they read the few
// bytes they need and add a note per finding.
class TFormChecks {
 public:
  virtual ~TFormChecks() = default;
  // Returns, for a list, whether its chunks are wanted.
  virtual bool Node(const TListedNode& node, const TLineage& lineage) = 0;
  // A further form after the first (an OpenDML AVI's AVIX part): whether
  // its chunks are wanted, as part of the same file.
  virtual bool LaterForm(const TListedNode&) { return false; }
  // A failed read raises, as the file's reads do; what was added stays.
  virtual void Finish(TCheckReader& reader, TFindings& findings) = 0;
};

// The checks of each form that has them, given its root.
std::unique_ptr<TFormChecks> WaveChecks(const TListedNode& root);
std::unique_ptr<TFormChecks> AviChecks(const TListedNode& root);
std::unique_ptr<TFormChecks> WebpChecks(const TListedNode& root);
std::unique_ptr<TFormChecks> SoundFontChecks(const TListedNode& root);
std::unique_ptr<TFormChecks> CursorChecks(const TListedNode& root);

struct TWaveFormat;
// The rules a wave format obeys wherever it stands (a WAVE's fmt, an AVI
// audio stream's strf), its fields and its coding's, its notes on the chunk
// that holds it, named holder.
void CheckWaveFormat(const TSeenChunk& chunk, const TWaveFormat& format, std::string_view holder, TFindings& findings);

// "1 frame", "2 frames".
std::string Count(std::uint64_t count, std::string_view singular, std::string_view plural);

}  // namespace ostrovane
