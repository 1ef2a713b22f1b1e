#include "check/check_file.h"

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

bool TFileChecks::Take(const TListedNode& node) {
  Recording.Take(node);
  if (node.Kind == TNodeKind::Root) {
    Checks = ChecksOf(node);
    Unchecked = Checks == nullptr;
    Lineage->Set(node);
    return !Unchecked;
  }
  if (Checks == nullptr || node.Depth > kCheckedDepth) return false;
  const bool wanted = Checks->Node(node, *Lineage) && node.Kind == TNodeKind::List && node.Depth < kCheckedDepth;
  if (wanted) Lineage->Set(node);
  return wanted;
}

std::optional<std::string> TFileChecks::Finish(TWalkedFile& file, TWalkNotes& notes,
                                               const std::atomic<bool>* cancelled) noexcept {
  if (Checks == nullptr) return std::nullopt;
  std::optional<std::string> change;
  try {
    TCheckReader reader(file, cancelled);
    TFindings findings(notes);
    Checks->Finish(reader, findings);
    Recording.Finish(file, notes);
  } catch (const EFileChanged& changed) {
    change = changed.Message;
  } catch (const std::exception&) {
    // A read that failed: the decoders say so when its chunks are read;
    // the checks keep what they found before it.
  }
  notes.SortByOffset();
  return change;
}

namespace {

// Only the lists the checks want are entered: an AVI's movi list of a
// million chunks costs nothing.
void TakeWithChildren(const TChunkTree& tree, NodeId node, std::uint32_t depth, TFileChecks& checks) {
  if (!checks.Take(tree.Listed(node, depth))) return;
  const std::size_t children = tree.ChildCount(node);
  for (std::size_t row = 0; row < children; ++row) TakeWithChildren(tree, tree.Child(node, row), depth + 1, checks);
}

}  // namespace

std::optional<std::string> CheckTree(TChunkTree& tree, TWalkedFile& file) noexcept {
  if (tree.Empty()) return std::nullopt;
  if (!tree.ChildIndexBuilt()) tree.BuildChildIndex();
  TFileChecks checks;
  TakeWithChildren(tree, 0, 0, checks);
  return checks.Finish(file, tree.Notes());
}

TTreeChecks::TTreeChecks(TChunkTree& tree) {
  if (tree.Empty()) return;
  if (!tree.ChildIndexBuilt()) tree.BuildChildIndex();
  TakeWithChildren(tree, 0, 0, Checks);
  // The walk's notes, which the checks read (did the walk reach the end?) and
  // a finding may take the place of (sound read as chunks).
  Found = tree.Notes();
}

std::optional<std::string> TTreeChecks::Run(TWalkedFile& file, const std::atomic<bool>* cancelled) noexcept {
  return Checks.Finish(file, Found, cancelled);
}

void TTreeChecks::AddTo(TChunkTree& tree) const { tree.Notes() = Found; }

}  // namespace ostrovane
