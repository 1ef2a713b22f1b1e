// The JSON writer: any bytes in, valid UTF-8 JSON out.
#include "cli/json_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace ostrovane {
namespace {

TEST(ValidUtf8, EveryByteOutsideValidUtf8BecomesOneReplacementCharacter) {
  struct TCase {
    const char* Text;
    const char* Valid;
  } cases[] = {
      {"plain.riff", "plain.riff"},
      {"\xE2\x82\xAC.wav", "\xE2\x82\xAC.wav"},  // the euro sign stays
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                     // a byte alone
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short: one for each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"12345678\xFF"
       "9",
       "12345678\xEF\xBF\xBD"
       "9"},  // past the first eight bytes
  };
  for (const TCase& c : cases) {
    std::string scratch;
    const std::string_view valid = ValidUtf8(c.Text, scratch);
    EXPECT_EQ(valid, c.Valid) << c.Valid;
    EXPECT_TRUE(CodePointCount(valid)) << c.Valid;
  }
}

// Identifiers may hold quotes, backslashes and controls: the node object must
// still parse and give the identifier and label back. Plain ones are written
// in place, the others through the writer; both must agree.
struct TIdentifierCase {
  const char* Name;
  std::string Bytes;
  std::string Id;  // as JSON gives it back
};
void PrintTo(const TIdentifierCase& row, std::ostream* out) { *out << row.Name; }

class JsonNode : public ::testing::TestWithParam<TIdentifierCase> {};

TEST_P(JsonNode, IsOneLineOfValidJsonWithTheTreesValues) {
  TChunkTree tree;
  const unsigned char riff[4] = {'R', 'I', 'F', 'F'};
  const unsigned char type[4] = {'W', 'A', 'V', 'E'};
  tree.AddRoot(riff, 12, 100, type);
  tree.AddChunk(0, 20, 3, reinterpret_cast<const unsigned char*>(GetParam().Bytes.data()));
  std::ostringstream text;
  {
    TOutputBuffer out(text);
    TJsonWriter json(out);
    json.Node(tree.Listed(1, 1));
  }
  EXPECT_EQ(text.str().find('\n'), std::string::npos) << text.str();
  const QJsonObject node = QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
  EXPECT_EQ(node["label"].toString().toStdString(), tree.Label(1));
  EXPECT_EQ(node["id"].toString().toStdString(), GetParam().Id);
  EXPECT_EQ(node["pos"].toInteger(), 20);
  EXPECT_EQ(node["size"].toInteger(), 3);
  EXPECT_EQ(node["depth"].toInteger(), 1);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Identifiers, JsonNode,
                         ::testing::Values(TIdentifierCase{"plain", "data", "data"},
                                           TIdentifierCase{"quote", "ab\"c", "ab\"c"},
                                           TIdentifierCase{"backslash", "a\\bc", "a\\bc"},
                                           TIdentifierCase{"ends_in_NUL", "ab\0\0"s, "ab"},
                                           TIdentifierCase{"high_byte", "caf\xE9", "caf\xC3\xA9"},
                                           // controls become the placeholder
                                           TIdentifierCase{"hostile", "\"\\\x0A\x7F", "\"\\\xEF\xBF\xBD\xEF\xBF\xBD"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A node is written in place when nothing in it needs escaping and through
// the writer otherwise, with a summary or without: every way names the same
// keys in the same order.
TEST(JsonNode, EveryWayWritesTheSameKeysInTheSameOrder) {
  TChunkTree tree;
  const unsigned char riff[4] = {'R', 'I', 'F', 'F'};
  const unsigned char type[4] = {'W', 'A', 'V', 'E'};
  tree.AddRoot(riff, 12, 100, type);
  tree.AddChunk(0, 20, 3, reinterpret_cast<const unsigned char*>("data"));
  tree.AddChunk(0, 32, 3, reinterpret_cast<const unsigned char*>("caf\xE9"));
  std::ostringstream text;
  {
    TOutputBuffer out(text);
    TJsonWriter json(out);
    json.Node(tree.Listed(1, 1));                 // in place
    json.Node(tree.Listed(2, 1), {false, true});  // through the writer
    json.NodeWithSummary(tree.Listed(1, 1), "x", {false, true});
    json.NodeWithSummary(tree.Listed(2, 1), "", {false, true});
  }
  // No value here holds a quote, so every quoted word before a colon is a key.
  const QRegularExpression key("\"(\\w+)\":");
  const QStringList lines = QString::fromStdString(text.str()).split('\n');
  ASSERT_EQ(lines.size(), 4) << text.str();
  const QStringList nodeKeys{"depth", "id", "label", "pos", "size"};
  for (qsizetype line = 0; line < lines.size(); ++line) {
    QStringList keys;
    for (const QRegularExpressionMatch& match : key.globalMatch(lines[line])) keys << match.captured(1);
    EXPECT_EQ(keys, line < 2 ? nodeKeys : nodeKeys + QStringList{"summary"}) << lines[line].toStdString();
  }
}

// Positions and depths are written in place with digits of their own
// making: every length, each side of a power of ten, past 32 bits, and the
// separators before a node.
TEST(JsonNode, NumbersAndSeparatorsAreThoseOfTheWriter) {
  const std::int64_t positions[] = {0,
                                    9,
                                    10,
                                    99,
                                    100,
                                    12345,
                                    99999,
                                    100000,
                                    999999,
                                    1000000,
                                    9999999,
                                    10000000,
                                    99999999,
                                    100000000,
                                    999999999,
                                    1000000000,
                                    4294967295,
                                    4294967296,
                                    kPositionLimit - 1};
  const std::uint32_t depths[] = {0, 1, 9, 10, 123456};
  std::vector<TListedNode> nodes;
  for (const std::int64_t pos : positions)
    for (const std::uint32_t depth : depths)
      nodes.push_back(
          {pos, -7, -7, 1, depth, {'d', 'a', 't', 'a'}, {'d', 'a', 't', 'a'}, TNodeKind::Plain, false, false});
  for (const TNodeSeparator first : {TNodeSeparator{false, false}, TNodeSeparator{true, true}}) {
    std::ostringstream text;
    {
      TOutputBuffer out(text);
      TJsonWriter json(out);
      json.Nodes(nodes, first);
    }
    const std::string written = text.str();
    const std::string prefix = first.Comma ? ",\n" : "";
    ASSERT_EQ(written.substr(0, prefix.size()), prefix);
    const QJsonArray read =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + written.substr(prefix.size()) + "]")).array();
    ASSERT_EQ(read.size(), static_cast<qsizetype>(nodes.size())) << written;
    const auto lineBreaks = static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
    EXPECT_EQ(lineBreaks, first.LineBreak ? nodes.size() : 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(read[i].toObject()["pos"].toInteger(), nodes[i].Pos);
      EXPECT_EQ(read[i].toObject()["depth"].toInteger(), nodes[i].Depth);
      EXPECT_EQ(read[i].toObject()["size"].toInteger(), -7);
    }
  }
}

}  // namespace
}  // namespace ostrovane
