// Writes the program's built-in icon as a PNG file, so that the desktop's icon
// theme shows the very picture the window carries.
#include <QImage>
#include <cstdio>

#include "shell/icons/ostrovane.xpm"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 64;
  }
  const QImage icon(ostrovane_icon_xpm);
  if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
