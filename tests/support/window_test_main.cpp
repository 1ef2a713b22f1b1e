// Window tests run on Qt's offscreen platform with the application object set up as the program does.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "shell/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's configuration is a folder of the run's own: what the window
  // would leave there shows, and the real one stays untouched.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication qt(argc, argv);
  ostrovane::TApplication application;
  application.SetTitle("Ostrovane");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
