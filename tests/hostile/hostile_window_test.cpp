// The real window fed hostile files: each gets a clear box or a sound tree,
// nothing hangs, and the next file opens as if nothing had happened.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <climits>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "platform/utf8.h"
#include "riff_builder.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

QStringList TreeLabels(TForm1& form) {
  QStringList labels;
  std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
    for (int row = 0; row < form.Model()->rowCount(parent); ++row) {
      QModelIndex index = form.Model()->index(row, 0, parent);
      labels << index.data().toString();
      visit(index);
    }
  };
  visit(QModelIndex());
  return labels;
}

TEST(HostileWindow, EveryHostileFileLeavesTheWindowUsable) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWindowDriver driver;
  TTempFile good(Form("WAVE", Chunk("data", "abcd")));
  TTempFile forged(
      Form("TEST", List("OUTR", Header("LIST", INT_MIN) + "TYPE" + Header("big ", INT_MAX)) + Header("neg ", -1)));
  TTempFile cut(FormHeader("WAVE", 1000) + Chunk("fmt ", "abcd") + "LI");
  TTempFile escapes(Form("\x1B]0;", Chunk("\x1B[2J", "") + List("\r\n\t\x7F", Chunk("\x9B"
                                                                                    "31m",
                                                                                    "x"))));
  const std::string fifo = good.Path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A directory typed into the dialog opens that directory in the dialog;
  // the core's tests show the Open command refusing one.
  const struct {
    std::string Path;
    QString Box;  // caption of a refusal or text of the error box; empty when none
    int Nodes;
  } cases[] = {
      {fifo, "This file is locked.", 2},
      {"/dev/zero", "This file is locked.", 2},
      {forged.Path(), "", 4},
      {cut.Path(), "Read beyond end of file.", 2},
      {escapes.Path(), "", 4},
  };
  for (const auto& hostile : cases) {
    SCOPED_TRACE(hostile.Path);
    driver.Open(form, good.Path());
    ASSERT_TRUE(driver.TakeBoxes().empty());
    driver.Open(form, hostile.Path);
    auto boxes = driver.TakeBoxes();
    ASSERT_EQ(boxes.size(), hostile.Box.isEmpty() ? 0u : 1u);
    if (!boxes.empty()) {
      EXPECT_TRUE(boxes[0].Caption == hostile.Box || boxes[0].Text == hostile.Box) << boxes[0].Text.toStdString();
    }
    const QStringList labels = TreeLabels(form);
    EXPECT_EQ(labels.size(), hostile.Nodes) << labels.join(" | ").toStdString();
    for (const QString& label : labels) EXPECT_TRUE(IsDisplaySafe(label.toStdString())) << label.toStdString();
    // Every node can be selected and shown.
    driver.Select(form, {});
    driver.Select(form, {0});
    driver.TakeBoxes();
    EXPECT_TRUE(IsDisplaySafe(form.LabelChunkID->text().toStdString()));
  }
  // An identifier of escape sequences stays one line high.
  driver.Select(form, {0});
  EXPECT_EQ(form.LabelChunkID->text().size(), 4);
  EXPECT_EQ(form.LabelChunkID->height(), form.Label1->height());
  // And after all of it, a good file opens and shows its data.
  driver.Open(form, good.Path());
  driver.Select(form, {0});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.LabelChunkID->text(), "data");
  EXPECT_TRUE(form.Memo1->toPlainText().startsWith("61 62 63 64"));
  ::unlink(fifo.c_str());
}

// The sanitizers reserve more address space than any limit leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space the process has taken so far.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// A limit of the address space for as long as it lives.
class TAddressSpaceLimit {
 public:
  explicit TAddressSpaceLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_AS, &Before);
    const struct rlimit limited { limit, Before.rlim_max };
    EXPECT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
  }
  ~TAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &Before); }
  TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
  TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

 private:
  struct rlimit Before {};
};

// A tree of millions of chunks where memory runs short: the error box says
// so, no tree is left half made, and the window goes on.
TEST(HostileWindow, RunningOutOfMemoryIsTheErrorBox) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory leaves no room for a limit";
  constexpr std::uint32_t kChunks = 3000000;  // a tree of some 80 MB
  std::string bytes = FormHeader("MANY", 4 + 8 * static_cast<std::int64_t>(kChunks));
  bytes.reserve(bytes.size() + 8 * std::size_t{kChunks});
  for (std::uint32_t chunk = 0; chunk < kChunks; ++chunk) bytes += Header("JUNK", 0);
  TTempFile many(bytes);
  TTempFile good(Form("WAVE", Chunk("data", "abcd")));
  bytes = {};
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWindowDriver driver;
  {
    const TAddressSpaceLimit limit(AddressSpaceInUse() + (rlim_t{48} << 20));
    driver.Open(form, many.Path());
  }
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Not enough memory to finish the command.");
  EXPECT_EQ(form.Model()->rowCount(), 0);
  driver.Open(form, good.Path());
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(TreeLabels(form).size(), 2);
}

}  // namespace
}  // namespace ostrovane::testing
