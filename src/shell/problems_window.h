// Every problem of the shown file in one list: facts and hints, each with
// its chunk's path, its offset and its text, and what the title counts.
// Selecting a row selects its chunk in the tree, opening the lists above
// it; Copy gives the selected rows, or all of them, as text. A window of
// its own, one per main window, that follows the file the window shows.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace ostrovane {

class TChunkTreeModel;
class TProblemsModel;
class TTreeNavigator;

class TProblemsWindow : public QWidget {
  Q_OBJECT

 public:
  TProblemsWindow(TChunkTreeModel& model, TTreeNavigator& navigator, QWidget* owner);

  QComboBox* Filter = nullptr;
  QCheckBox* HexOffsets = nullptr;
  QPushButton* Copy = nullptr;
  QLabel* Message = nullptr;
  QTableView* List = nullptr;
  TProblemsModel* Problems = nullptr;

  // The selected rows, or every row where none is selected, to the
  // clipboard; rows whose notes are being made again are copied once made.
  void CopyRows();
  // Rows a copy takes at most.
  static constexpr int kCopyLimit = 65536;

 private:
  void UpdateTitle();
  void FollowRow(const QModelIndex& current);
  void FinishCopy();
  void Say(const QString& message);

  TChunkTreeModel& Model;
  TTreeNavigator& Navigator;
  std::optional<std::vector<int>> CopyWaiting;
};

}  // namespace ostrovane
