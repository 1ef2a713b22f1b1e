// How the window looks once real fonts are drawn on a real X screen: the
// fonts (or their fallbacks) resolve, the panel titles sit in the middle of
// their panels, and the dump's columns line up. Files are opened by name
// through the window's Open seam (the screen test types them into the dialog).
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "shell/Unit1.h"
#include "shell/application.h"

namespace ostrovane {
namespace {

constexpr int kHexColumnChars = 24;
constexpr int kFullLineChars = kHexColumnChars + 8;

// The sound files come from make_sounds.py, written by the test's command.
QString SoundFile(const char* name) { return QString::fromLocal8Bit(std::getenv("OSTROVANE_SOUNDS")) + "/" + name; }

class WindowLooks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application = std::make_unique<TApplication>();
    application->SetTitle("Ostrovane");
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    OpenByName(SoundFile("tone.wav"));
    OpenByName(SoundFile("tone-big-endian.wav"));
    // The root, its first child fmt, then data.
    form->TreeView1->setFocus();
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}) QTest::keyClick(form->TreeView1, key);
    QCoreApplication::processEvents();
  }
  static void TearDownTestSuite() {
    form.reset();
    application.reset();
  }

  static void OpenByName(const QString& name) {
    Application->Dispatch([&] { form->OpenNamedFile(name); });
    ASSERT_EQ(form->LabelFileName->text(), name);
  }

  static std::unique_ptr<TApplication> application;
  static std::unique_ptr<TForm1> form;
};

std::unique_ptr<TApplication> WindowLooks::application;
std::unique_ptr<TForm1> WindowLooks::form;

TEST_F(WindowLooks, TheDataChunkOfTheRifxFileIsShown) {
  EXPECT_EQ(form->LabelByteOrder->text(), "Network Byte Order (MSB first)");
  EXPECT_EQ(form->LabelChunkID->text(), "data");
  EXPECT_EQ(form->Memo1->document()->blockCount(), 256 / 8);
}

struct FontCase {
  const char* widget = nullptr;
  QStringList families;
  int pixelSize = 0;
  bool bold = false;
  bool fixedPitch = false;
};

TEST_F(WindowLooks, DesignedFontsOrTheirFallbacksResolve) {
  const QStringList sans = {"MS Sans Serif", "Liberation Sans", "DejaVu Sans"};
  const QStringList mono = {"Courier", "Liberation Mono", "DejaVu Sans Mono"};
  const FontCase cases[] = {
      {"LabelFileName", sans, 11, false, false}, {"Label1", sans, 11, false, false},
      {"Label4", sans, 16, true, false},         {"Label2", sans, 16, true, false},
      {"TreeView1", sans, 11, false, false},     {"Memo1", mono, 11, false, true},
  };
  const QHash<QString, QWidget*> widgets = {
      {"LabelFileName", form->LabelFileName},
      {"Label1", form->Label1},
      {"Label4", form->Label4},
      {"Label2", form->Label2},
      {"TreeView1", form->TreeView1},
      {"Memo1", form->Memo1},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.widget);
    const QFontInfo drawn(widgets[c.widget]->font());
    EXPECT_TRUE(c.families.contains(drawn.family())) << "drawn in " << drawn.family().toStdString();
    EXPECT_EQ(drawn.pixelSize(), c.pixelSize);
    EXPECT_EQ(drawn.bold(), c.bold);
    if (c.fixedPitch) {
      EXPECT_TRUE(drawn.fixedPitch());
    }
  }
}

// Where the title's letters are actually drawn, in the header's coordinates.
double InkCentre(QWidget* header, QLabel* title) {
  const QImage picture = header->grab().toImage();
  const QColor ink = title->palette().color(QPalette::WindowText);
  int left = picture.width(), right = -1;
  for (int y = title->y(); y < title->y() + title->height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y) == ink) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right < 0 ? -1.0 : (left + right + 1) / 2.0;
}

TEST_F(WindowLooks, TitlesAreCentredOnTheirPanels) {
  const QSize designed = form->size();
  for (int width : {designed.width(), designed.width() + 300}) {
    form->resize(width, designed.height());
    QCoreApplication::processEvents();
    for (auto [header, title] : {std::pair{form->PanelFileTop, form->Label4}, {form->PanelChunkTop, form->Label2}}) {
      SCOPED_TRACE(title->text().toStdString() + " at window width " + std::to_string(width));
      EXPECT_EQ(title->x(), 0);
      EXPECT_EQ(title->width(), header->width());
      EXPECT_NEAR(InkCentre(header, title), header->width() / 2.0, 1.5);
    }
  }
  form->resize(designed);
}

// Relative luminance of a colour on the screen (sRGB), and the contrast
// ratio of two luminances, as the accessibility guidelines define them.
double Luminance(QRgb colour) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}
double Contrast(double lighter, double darker) { return (lighter + 0.05) / (darker + 0.05); }

// The contrast between a title's letters (the pixels in its ink) and the
// pixels that touch them.
double LetterContrast(QLabel* title) {
  const QImage picture = title->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb ink = title->palette().color(QPalette::WindowText).rgb();
  auto letter = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() && picture.pixel(x, y) == ink;
  };
  double around = 0;
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (letter(x, y)) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy)
        for (int dx = -1; dx <= 1 && !touches; ++dx) touches = letter(x + dx, y + dy);
      if (touches) {
        around += Luminance(picture.pixel(x, y));
        ++count;
      }
    }
  if (count == 0) return 0;
  return Contrast(Luminance(ink), around / count);
}

// Light titles on the silver panels, legible: at least 4.5 to 1 between the
// letters and what surrounds them.
TEST_F(WindowLooks, TitlesContrastWithWhatSurroundsThem) {
  for (QLabel* title : {form->Label4, form->Label2}) {
    SCOPED_TRACE(title->text().toStdString());
    EXPECT_GT(Luminance(title->palette().color(QPalette::WindowText).rgb()), Luminance(clBtnFace.rgb()))
        << "the title is not light";
    EXPECT_GE(LetterContrast(title), 4.5);
  }
}

// The lowest row of a label's letters, in its own pixels, drawn on its own.
int LowestInk(QLabel* label, double scale) {
  QImage picture(label->size() * scale, QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::white);
  label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  for (int y = picture.height() - 1; y >= 0; --y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) return y;
  return -1;
}

// A chunk of more than 1024 bytes: the range caption's second line, under
// the first, must show whole above the dump box's border, at any scale.
TEST_F(WindowLooks, RangeCaptionsSecondLineShowsWhole) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const QByteArray data(2000, 'x');
  QByteArray bytes = "RIFF" + QByteArray(4, 0) + "WAVE" + "data" + QByteArray(4, 0) + data;
  const auto put = [&](int at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
  };
  put(4, bytes.size() - 8);
  put(16, data.size());
  file.write(bytes);
  file.flush();
  TForm1 window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Application->Dispatch([&] { window.OpenNamedFile(file.fileName()); });
  const QModelIndex root = window.TreeView1->model()->index(0, 0);
  window.TreeView1->selectionModel()->select(window.TreeView1->model()->index(0, 0, root),
                                             QItemSelectionModel::ClearAndSelect);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.LabelChunkPos->text(), "offset 20 to 2019\n(only first 1024 bytes shown)");
  const double scale = window.devicePixelRatioF();
  const int lowest = LowestInk(window.LabelChunkPos, scale);
  ASSERT_GE(lowest, 0);
  SCOPED_TRACE("at scale " + std::to_string(scale));
  EXPECT_LT(lowest, std::lround(window.LabelChunkPos->height() * scale) - 1) << "the letters reach the label's edge";
  EXPECT_LE(window.LabelChunkPos->y() + (lowest + 1) / scale, window.PanelChunkTop->height())
      << "the letters run under the dump box's border";
  EXPECT_GT(window.LabelChunkPos->height(), window.Label3->height()) << "two lines";
}

// Buttons of boxes and of the file dialog carry words, no icons.
TEST_F(WindowLooks, DialogButtonsHaveNoIcons) {
  for (QPushButton* button : form->OpenDialog1->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_TRUE(button->icon().isNull());
  }
  QStringList withIcons;
  int seen = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++seen;
      for (QAbstractButton* button : box->buttons())
        if (!button->icon().isNull()) withIcons << button->text();
      box->reject();
    }
  });
  answer.start(10);
  Application->MessageBox("text", "caption", MB_OKCANCEL);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(withIcons.isEmpty()) << withIcons.join(", ").toStdString();
}

// The x at which the character of a line with the given index is drawn,
// after the font's fallbacks for Windows-1252 characters and placeholders.
double DrawnX(const QTextBlock& line, int index) { return line.layout()->lineAt(0).cursorToX(index); }

// A fallback glyph may be a fraction of a pixel wider; a whole character's
// shift is what a reader sees.
constexpr double kSameColumn = 0.5;

bool HoldsSoftHyphenByte(const QTextBlock& line) { return line.text().left(kHexColumnChars).split(' ').contains("AD"); }

void ExpectColumnsLineUp(const QTextDocument* dump, bool withSoftHyphen) {
  const QTextBlock first = dump->firstBlock();
  const double characterColumn = DrawnX(first, kHexColumnChars);
  const double lineEnd = DrawnX(first, kFullLineChars);
  EXPECT_GT(characterColumn, 0);
  int checked = 0;
  for (QTextBlock line = first; line.isValid(); line = line.next()) {
    if (HoldsSoftHyphenByte(line) != withSoftHyphen) continue;
    SCOPED_TRACE(line.text().toStdString());
    ++checked;
    EXPECT_EQ(line.layout()->lineCount(), 1) << "the dump line wraps in the text box";
    EXPECT_NEAR(DrawnX(line, kHexColumnChars), characterColumn, kSameColumn);
    if (line.text().size() == kFullLineChars) {
      EXPECT_NEAR(DrawnX(line, kFullLineChars), lineEnd, kSameColumn);
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(WindowLooks, DumpColumnsLineUp) { ExpectColumnsLineUp(form->Memo1->document(), false); }

// Byte 0xAD is the soft hyphen in Windows-1252, and Qt draws a soft hyphen
// with no width unless a line breaks there: shown as such, every character
// after it would slide one column left.
TEST_F(WindowLooks, SoftHyphenByteKeepsItsColumn) { ExpectColumnsLineUp(form->Memo1->document(), true); }

}  // namespace
}  // namespace ostrovane

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
