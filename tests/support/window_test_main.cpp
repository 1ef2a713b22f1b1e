// Window tests run on Qt's offscreen platform with the application object set up as the program does.
#include <QApplication>

#include <gtest/gtest.h>

#include "shell/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ostrovane::TApplication application;
  application.SetTitle("Ostrovane");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
