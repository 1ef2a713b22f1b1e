#include "check/check_file.h"

#include <exception>
#include <new>
#include <vector>

#include "check/form_checks.h"

namespace ostrovane {

void TFindings::Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text) {
  // A walk made again for some nodes' texts keeps every note of theirs.
  const bool wanted = Notes.KeepsOnlySome() && Notes.Keeps(node);
  if (PerKind[static_cast<std::size_t>(kind)]++ >= kPerKind && !wanted) {
    Notes.CountDropped(node, kind, hint);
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
  if (node.Kind == TNodeKind::Root && RootSeen) {
    // A later form's chunks are wanted only by the first form's checks.
    const bool wanted = Checks != nullptr && Checks->LaterForm(node);
    if (wanted) Lineage->Set(node);
    return wanted;
  }
  if (node.Kind == TNodeKind::Root) {
    RootSeen = true;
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
                                               const std::atomic<bool>* cancelled) {
  if (Checks == nullptr) return std::nullopt;
  std::optional<std::string> change;
  // Findings of checks that did not finish are not given: read from a file
  // that changed meanwhile, a finding could be false of either.
  TWalkNotes found = notes;
  found.StartChecks();
  try {
    TCheckReader reader(file, cancelled);
    TFindings findings(found);
    try {
      Checks->Finish(reader, findings);
      Recording.Finish(file, found);
    } catch (const EInOutError&) {
      // A file cut short since the walk fails a read: that is the change.
      file.CheckUnchanged();
      throw;
    }
    // An index of a gigabyte is read over seconds: what was read must still
    // be the walked file's.
    ReachReadMoment(TReadMoment::Checked);
    file.CheckUnchanged();
    notes = std::move(found);
  } catch (const EFileChanged& changed) {
    change = changed.Message;
  } catch (const std::bad_alloc&) {
    // Not a fault of the file: the command that ran the checks says so.
    throw;
  } catch (const ECheckCancelled&) {
    // Nobody is left to see the findings.
  } catch (const std::exception& error) {
    // A read that failed: what the checks would have found after it is not
    // known, which must not pass for nothing found.
    change = error.what();
  }
  notes.SortByOffset();
  return change;
}

// Only the lists the checks want are entered: an AVI's movi list of a
// million chunks costs nothing. The lists entered are a stack of their own,
// each with the row to take next, so that no nesting is a call deeper.
void TakeCheckedNodes(const TChunkTree& tree, TFileChecks& checks) {
  struct TEntered {
    NodeId List;
    std::size_t NextRow;
  };
  std::vector<TEntered> entered;
  for (std::size_t form = 0; form < tree.TopLevelCount(); ++form) {
    const NodeId root = tree.TopLevel(form);
    if (!checks.Take(tree.Listed(root, 0))) {
      if (checks.Idle()) return;
      continue;
    }
    entered.push_back({root, 0});
    while (!entered.empty()) {
      TEntered& list = entered.back();
      if (list.NextRow == tree.ChildCount(list.List)) {
        entered.pop_back();
        continue;
      }
      const NodeId child = tree.Child(list.List, list.NextRow++);
      if (checks.Take(tree.Listed(child, static_cast<std::uint32_t>(entered.size())))) entered.push_back({child, 0});
    }
  }
}

std::optional<std::string> CheckTree(TChunkTree& tree, TWalkedFile& file) {
  if (tree.Empty()) return std::nullopt;
  if (!tree.ChildIndexBuilt()) tree.BuildChildIndex();
  TFileChecks checks;
  TakeCheckedNodes(tree, checks);
  return checks.Finish(file, tree.Notes());
}

TTreeChecks::TTreeChecks(TChunkTree& tree) {
  if (tree.Empty()) return;
  if (!tree.ChildIndexBuilt()) tree.BuildChildIndex();
  TakeCheckedNodes(tree, Checks);
  // The walk's notes, which the checks read (did the walk reach the end?) and
  // a finding may take the place of (sound read as chunks).
  Found = tree.Notes();
}

std::optional<std::string> TTreeChecks::Run(TWalkedFile& file, const std::atomic<bool>* cancelled) {
  return Checks.Finish(file, Found, cancelled);
}

void TTreeChecks::AddTo(TChunkTree& tree) const { tree.Notes() = Found; }

}  // namespace ostrovane
