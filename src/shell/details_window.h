// The details of one node as text to read, select and copy: its label, the
// byte ranges of its header and data, every decoded field with its offset
// and size, and the walk's notes apart from them. A window of its own, not
// modal, that follows the tree's selection.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace ostrovane {

class TDetailsWindow : public QWidget {
  Q_OBJECT

 public:
  // Owned by the main window, and closed with it.
  explicit TDetailsWindow(QWidget* owner);

  // The lines, and what names the window after "Details: ".
  void ShowLines(const std::vector<std::string>& lines, const QString& title);
  // No node is selected, as after a file opens.
  void ShowNothing();

  QPlainTextEdit* Text = nullptr;
};

// The lines as one text, each ended by a line break: what is copied.
QString JoinedLines(const std::vector<std::string>& lines);

// Moves a window of the program beside the owner where the screen has room
// for it, to its left where not, and onto the screen's right edge otherwise;
// it is made at least as tall as the owner.
void PlaceBeside(QWidget& window, const QWidget& owner);

}  // namespace ostrovane
