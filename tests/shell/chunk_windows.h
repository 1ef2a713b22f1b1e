// Helpers of the tests of the tree's context menu and the windows it opens:
// nodes by their number in file order (as ostrovane-dump numbers them),
// the menu opened on a node, and ostrovane-dump itself to compare with.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "shell/chunk_menu.h"
#include "window_driver.h"

namespace ostrovane::testing {

// Rows from the root down to the node.
inline std::vector<int> PathOf(const TChunkTree& tree, NodeId node) {
  std::vector<int> rows;
  for (NodeId at = node; tree.Parent(at) != kNoNode; at = tree.Parent(at))
    rows.insert(rows.begin(), static_cast<int>(tree.Row(at)));
  return rows;
}

inline QModelIndex IndexOf(TForm1& form, NodeId node) { return form.Model()->IndexOf(node); }

// What ostrovane-dump writes on stdout with these arguments.
inline std::string DumpOutput(const std::vector<std::string>& arguments) {
  std::string command = OSTROVANE_DUMP;
  for (const std::string& argument : arguments) {
    command += " '";
    for (char letter : argument) command += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    command += "'";
  }
  command += " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;) out.append(block, got);
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// The window shown, with a file open in it.
class TChunkWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void Open(const std::string& path) {
    driver.Open(form, path);
    QApplication::processEvents();
  }
  // Selects the node as a click does, then opens its menu with Shift+F10.
  TChunkMenu& MenuOn(NodeId node) {
    const TChunkTree& tree = form.Model()->Tree();
    driver.Select(form, PathOf(tree, node), static_cast<int>(tree.Row(tree.RootOf(node))));
    TChunkMenu& menu = *form.ChunkMenu();
    if (menu.Menu->isVisible()) menu.Menu->hide();
    QTest::keyClick(form.TreeView1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu.Menu->isVisible());
    return menu;
  }
  // Chooses an item of the node's menu.
  void Choose(NodeId node, QAction* TChunkMenu::*item) {
    TChunkMenu& menu = MenuOn(node);
    QAction* action = menu.*item;
    menu.Menu->hide();
    action->trigger();
    QApplication::processEvents();
  }
  std::string Clipboard() const { return QApplication::clipboard()->text().toStdString(); }

  TForm1 form;
  TWindowDriver driver;
};

}  // namespace ostrovane::testing
