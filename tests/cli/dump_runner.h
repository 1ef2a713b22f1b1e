// ostrovane-dump run in process through the program's own entry, its
// output and messages caught.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/dump_command.h"

namespace ostrovane::testing {

struct TRun {
  int Code;
  std::string Out;
  std::string Err;
};

// Arguments after the program's name; the output as a terminal when asked.
inline TRun Dump(std::vector<std::string> arguments, bool toTerminal = false) {
  arguments.insert(arguments.begin(), "ostrovane-dump");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunCommandLine(arguments, out, err, TOutputTarget{toTerminal});
  return {code, out.str(), err.str()};
}

// One JSON document that must parse as an object.
inline QJsonObject ParseJson(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  EXPECT_TRUE(document.isObject()) << text;
  return document.object();
}

}  // namespace ostrovane::testing
