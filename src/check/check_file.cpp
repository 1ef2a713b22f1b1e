#include "check/check_file.h"

#include <cstring>
#include <exception>

#include "check/form_checks.h"

namespace ostrovane {

void TFindings::Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text) {
  if (PerKind[static_cast<std::size_t>(kind)]++ >= kPerKind) {
    Notes.CountDropped();
    return;
  }
  Notes.Add(node, offset, kind, hint, std::move(text));
}

std::string Count(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

namespace {

std::unique_ptr<TFormChecks> ChecksOf(const TListedNode& root) {
  if (TypeIs(root, "WAVE")) return WaveChecks(root);
  if (TypeIs(root, "AVI ")) return AviChecks(root);
  if (TypeIs(root, "WEBP")) return WebpChecks(root);
  if (TypeIs(root, "sfbk")) return SoundFontChecks(root);
  if (TypeIs(root, "ACON")) return CursorChecks(root);
  return nullptr;
}

}  // namespace

TFileChecks::TFileChecks() : Lineage(std::make_unique<TLineage>()) {}

TFileChecks::~TFileChecks() = default;

void TFileChecks::Take(const TListedNode& node) {
  if (node.Kind == TNodeKind::Root) {
    Checks = ChecksOf(node);
    Unchecked = Checks == nullptr;
    Lineage->Set(node);
    return;
  }
  if (Checks == nullptr || node.Depth > kCheckedDepth) return;
  Checks->Node(node, *Lineage);
  if (node.Depth < kCheckedDepth) Lineage->Set(node);
}

void TFileChecks::Finish(TWalkedFile& file, TWalkNotes& notes) noexcept {
  if (Checks == nullptr) return;
  try {
    TCheckReader reader(file);
    TFindings findings(notes);
    Checks->Finish(reader, findings);
  } catch (const std::exception&) {
    // A read that failed or a file that changed: the decoders say so when
    // its chunks are read; the checks keep what they found before it.
  }
  notes.SortByOffset();
}

void CheckTree(TChunkTree& tree, TWalkedFile& file) noexcept {
  TFileChecks checks;
  // Nodes come in file order: the last node met at each level above the
  // checked depth is the parent of any node whose parent is at that level,
  // so a node's depth is known from its parent without a path kept.
  std::array<NodeId, kCheckedDepth> levels;
  levels.fill(kNoNode);
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const NodeId parent = tree.Parent(node);
    std::uint32_t depth = 0;
    if (parent != kNoNode) {
      depth = kCheckedDepth + 1;
      for (std::uint32_t level = 0; level < kCheckedDepth; ++level)
        if (levels[level] == parent) depth = level + 1;
    }
    if (depth > kCheckedDepth) continue;
    if (depth < kCheckedDepth) levels[depth] = node;
    checks.Take(tree.Listed(node, depth));
    if (checks.Idle()) break;
  }
  checks.Finish(file, tree.Notes());
}

}  // namespace ostrovane
