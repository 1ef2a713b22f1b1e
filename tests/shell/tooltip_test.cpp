// Resting the pointer on a node: its tooltip says what the chunk holds,
// and the chunk side keeps showing the selected chunk.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

const std::string kPcmFormat("\x01\x00\x02\x00\x80\xBB\x00\x00\x00\xEE\x02\x00\x04\x00\x10\x00", 16);

// The tooltip the view shows for the node at the path of rows.
std::string Hover(TForm1& form, const std::vector<int>& rows) {
  QModelIndex index = form.Model()->index(0, 0);
  for (int row : rows) {
    form.TreeView1->expand(index);
    index = form.Model()->index(row, 0, index);
  }
  form.TreeView1->doItemsLayout();
  QApplication::processEvents();
  const QPoint place = form.TreeView1->visualRect(index).center();
  QHelpEvent event(QEvent::ToolTip, place, form.TreeView1->viewport()->mapToGlobal(place));
  QApplication::sendEvent(form.TreeView1->viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text().toStdString() : "";
}

TEST(ChunkTooltip, HoveringANodeShowsWhatItsChunkHolds) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWindowDriver driver;
  TTempFile wave(
      Form("WAVE", Chunk("fmt ", kPcmFormat) + Chunk("data", std::string(192, 'x')) + Chunk("blob", "\x01")));
  driver.Open(form, wave.Path());
  driver.Select(form, {1});
  EXPECT_EQ(Hover(form, {0}),
            "<qt><b>PCM, 2 channels, 48000 Hz, 16 bits</b><br>Format: 1 (PCM)<br>Channels: 2 (stereo)<br>Sample rate: "
            "48000 Hz<br>Bytes per second: 192000 (1536 kb/s)<br>Block align: 4 bytes<br>Bits per sample: 16</qt>");
  EXPECT_TRUE(Hover(form, {1}).starts_with("<qt><b>48 sample frames, 0.001 s</b>"));
  // Over a chunk nothing is known of, the tooltip goes away.
  Hover(form, {2});
  for (int waited = 0; QToolTip::isVisible() && waited < 5000; waited += 50) QTest::qWait(50);
  EXPECT_FALSE(QToolTip::isVisible());
  // The chunk side still shows the selected data chunk, and labels are as the file gives them.
  EXPECT_EQ(form.LabelChunkID->text().toStdString(), "data");
  EXPECT_EQ(form.Model()->index(0, 0, form.Model()->index(0, 0)).data().toString().toStdString(), "fmt  16 bytes");
}

}  // namespace
}  // namespace ostrovane::testing
