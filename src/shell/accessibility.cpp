#include "shell/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "shell/bytes_window.h"
#include "shell/details_window.h"
#include "shell/problems_window.h"

namespace ostrovane {

namespace {

// The bytes view's lines as drawn, one text: its caret stands at the
// current byte's first hex digit and its selection over the selected bytes
// of the lines shown.
class TBytesViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TBytesViewAccessible(TBytesView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Text();
    return QAccessibleWidget::text(kind);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0) Selected(start, end);
  }
  int selectionCount() const override {
    int start = 0;
    int end = 0;
    return Selected(&start, &end) ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    int start = 0;
    int end = 0;
    Selected(&start, &end);
    return start;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = offset;
    *end = offset;
    return {};
  }

 private:
  TBytesView* View() const { return static_cast<TBytesView*>(widget()); }
  QString Text() const { return View()->DrawnLines().join('\n'); }

  // The selected bytes' hex digits among the lines shown.
  bool Selected(int* start, int* end) const {
    const TBytesView* view = View();
    if (view->FirstSelectedByte() < 0) return false;
    const QStringList lines = view->DrawnLines();
    int at = 0;
    bool found = false;
    for (qsizetype row = 0; row < lines.size(); ++row) {
      const std::int64_t first = view->Data().FirstOffset() + (view->FirstShownLine() + row) * 8;
      const qsizetype colon = lines[row].indexOf(QLatin1Char(':'));
      for (int byte = 0; byte < 8; ++byte) {
        const std::int64_t offset = first + byte;
        if (offset < view->FirstSelectedByte() || offset > view->LastSelectedByte()) continue;
        const int digits = at + static_cast<int>(colon) + 2 + 3 * byte;
        if (!found) *start = digits;
        *end = digits + 2;
        found = true;
      }
      at += static_cast<int>(lines[row].size()) + 1;
    }
    return found;
  }
};

// A window of the tree's menu as a frame named by its title, as a window
// manager shows it: what it describes and of which file.
class TFrameAccessible : public QAccessibleWidget {
 public:
  explicit TFrameAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && !widget()->windowTitle().isEmpty()) return widget()->windowTitle();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* Interfaces(const QString&, QObject* object) {
  if (auto* view = qobject_cast<TBytesView*>(object)) return new TBytesViewAccessible(view);
  // The windows of the tree's menu are windows of their own, as the main one is.
  auto* widget = qobject_cast<QWidget*>(object);
  if (qobject_cast<TDetailsWindow*>(object) || qobject_cast<TBytesWindow*>(object) ||
      qobject_cast<TProblemsWindow*>(object))
    return new TFrameAccessible(widget);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() { QAccessible::installFactory(Interfaces); }

}  // namespace ostrovane
