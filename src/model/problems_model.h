// Every problem of the shown file as a list: a row per note, the file's
// first, then each node's in the order of the tree, each note with its
// node's path, its offset and its text, facts and hints apart. The rows
// are worked out from the notes' counts alone (a few bytes per noted
// node), so a file with millions of notes lists at once; a row's text is
// the kept note's, or made again on demand (TNoteTexts) and shown as soon
// as it is made.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "chunks/walk_notes.h"

namespace ostrovane {

class TChunkTreeModel;

class TProblemsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class TShown : std::uint8_t { All, Facts, Hints };
  enum TColumn : int { KindColumn, PathColumn, OffsetColumn, NoteColumn, ColumnCount };
  // The row's TNodeMark, as an int: Fact or Hint.
  static constexpr int kMarkRole = Qt::UserRole + 1;

  explicit TProblemsModel(TChunkTreeModel& tree, QObject* parent = nullptr);

  void Show(TShown shown);
  TShown Shown() const { return FShown; }
  void SetHexOffsets(bool hex);

  // The node the row's note belongs to (the root for the file's notes).
  NodeId NodeOf(int row) const;
  // The rows of a node's notes, the first and one past the last; none for a node without.
  std::pair<int, int> RowsOf(NodeId node) const;
  // The row as copied, "PATH: offset N: TEXT" or "PATH: hint, offset N:
  // TEXT"; nothing while its note is being made again.
  std::optional<QString> RowText(int row) const;
  // Asks for the notes of the rows to be made again where they were not
  // kept; NotesReady tells when.
  void MakeRows(int first, int last);
  // Every note of the file, and whether a read ended the walk.
  TNoteCounts::TCount Counts() const;
  bool Stopped() const { return StopRow; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // The notes of rows first to last were made.
  void NotesReady(int first, int last);

 private:
  struct TRowNote {
    bool Pending = false;
    bool Hint = false;
    std::int64_t Offset = 0;
    QString Text;
  };

  // A row's node and which of the node's shown notes it is.
  struct TRowPlace {
    NodeId Node = kNoNode;
    std::uint32_t Nth = 0;
  };
  void Rebuild();
  std::uint32_t Shown(const TNoteCounts::TCount& count) const;
  std::uint32_t ShownOf(NodeId node) const;
  TRowPlace PlaceOf(int row) const;
  std::optional<TRowNote> NoteOf(int row) const;
  QString PathOf(NodeId node) const;
  QString OffsetText(std::int64_t offset) const;
  void NotesMade(NodeId first, NodeId last);

  TChunkTreeModel& Tree;
  TShown FShown = TShown::All;
  bool Hex = false;
  bool StopRow = false;
  // The first row of each block of kBlock nodes, in the order of the tree:
  // a row's node is found within its block from the nodes' counts, so a
  // million noted nodes cost a few kilobytes here.
  static constexpr NodeId kBlock = 4096;
  std::vector<std::uint32_t> BlockRows;
  std::uint32_t Rows = 0;
  // Paths of the rows drawn lately: a path counts the siblings before its node.
  mutable std::unordered_map<NodeId, QString> Paths;
};

}  // namespace ostrovane
