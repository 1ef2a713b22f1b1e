#include "shell/look.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QSettings>
#include <QStyleFactory>

#include "shell/Unit1.h"

namespace ostrovane {

namespace {

// Dialog buttons carry their words only, as the window's own do.
class TClassicStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

QFont WindowFont() {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QFont TitleFont() {
  QFont font = WindowFont();
  font.setPixelSize(16);
  font.setBold(true);
  // Crisp letters, so that their dark edge is a whole pixel all around
  // rather than a blend with the light letter.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QFont MemoFont() {
  QFont font;
  font.setFamilies({"Courier", "Liberation Mono", "DejaVu Sans Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(11);
  return font;
}

void ApplyClassicLook() {
  // The style the user chose (-style, QT_STYLE_OVERRIDE) stays underneath.
  QApplication::setStyle(new TClassicStyle(QStyleFactory::create(QApplication::style()->name())));
  // Button face and window in silver; the shades of bevels, black text and
  // white text boxes follow from them.
  QApplication::setPalette(QPalette(clBtnFace, clBtnFace));
  QApplication::setFont(WindowFont());
}

void KeepQtSettingsInMemory() {
  // Nothing can be made below a device file: Qt finds no settings there and
  // fails quietly to write any.
  const QString nowhere = QStringLiteral("/dev/null");
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, nowhere);
}

}  // namespace ostrovane
