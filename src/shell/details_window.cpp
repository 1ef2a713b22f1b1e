#include "shell/details_window.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrovane {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 380;
const QString kTitle = QStringLiteral("Details");

}  // namespace

QString JoinedLines(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) text += QString::fromStdString(line) + '\n';
  return text;
}

TDetailsWindow::TDetailsWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(kTitle);
  setAccessibleName("Chunk details");
  Text = new QPlainTextEdit(this);
  Text->setReadOnly(true);
  Text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text->setAccessibleName("Chunk details");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Text);
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  resize(kWidth, kHeight);
  ShowNothing();
}

void TDetailsWindow::ShowLines(const std::vector<std::string>& lines, const QString& title) {
  Text->setPlainText(JoinedLines(lines));
  setWindowTitle(title.isEmpty() ? kTitle : kTitle + ": " + title);
}

void TDetailsWindow::ShowNothing() {
  Text->setPlainText("Select a chunk in the tree to see its details here.");
  setWindowTitle(kTitle);
}

void PlaceBeside(QWidget& window, const QWidget& owner) {
  const QRect frame = owner.frameGeometry();
  // As tall as the main window, so that the two read as a pair.
  window.resize(window.width(), std::max(window.height(), owner.height()));
  const QScreen* screen = owner.screen() ? owner.screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  QPoint place(frame.right() + 1, frame.top());
  if (room.isValid() && place.x() + window.width() > room.right()) place.setX(frame.left() - window.width() - 1);
  if (room.isValid() && place.x() < room.left()) place.setX(std::max(room.left(), room.right() - window.width()));
  if (room.isValid()) {
    // Whole on the screen, its frame too: the desktop's frame around the
    // owner, or room for a title bar where the owner has none yet.
    const QRect client = owner.geometry();
    const int wide = std::max(frame.width() - client.width(), 16);
    const int high = std::max(frame.height() - client.height(), 40);
    window.resize(std::min(window.width(), room.width() - wide), std::min(window.height(), room.height() - high));
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - window.width() - wide)));
    place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() + 1 - window.height() - high)));
  }
  window.move(place);
}

}  // namespace ostrovane
