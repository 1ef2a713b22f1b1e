// The contract of ostrovane-dump on crafted files: outputs, exit codes and
// the JSON shapes, run in process through the same entry as the program.
#include "cli/dump_command.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_runner.h"
#include "platform/utf8.h"
#include "riff_builder.h"
#include "version.h"

namespace ostrovane {
namespace {

using namespace std::string_literals;
using testing::Chunk;
using testing::Dump;
using testing::Form;
using testing::FormHeader;
using testing::Header;
using testing::List;
using testing::ParseJson;
using testing::TRun;
using testing::TTempFile;

QJsonObject Node(const QJsonObject& tree, qsizetype index) { return tree["nodes"].toArray()[index].toObject(); }

const std::string kFmt("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x01\x00\x08\x00", 16);

// RIFF:WAVE with a format chunk, a list holding one odd-sized chunk, and data.
std::string SmallWave(bool msbFirst = false) {
  return Form("WAVE",
              Chunk("fmt ", kFmt, msbFirst) + List("INFO", Chunk("INAM", "abc", msbFirst), msbFirst) +
                  Chunk("data", std::string(1030, 'x'), msbFirst),
              msbFirst);
}

TEST(DumpUsage, WrongArgumentsAreUsageErrorsWithTheSynopsisOnStderr) {
  const TTempFile file(SmallWave());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--chunk", "1", file.Path(), file.Path()},
      {"--bogus", file.Path()},
      {"--chunk"},
      {"--chunk", "one", file.Path()},
      {"--chunk", "-1", file.Path()},
      {"--chunk", "+1", file.Path()},
      {"--chunk", " 1", file.Path()},
      {"--chunk", "0x1", file.Path()},
      {"--chunk", "99999999999999999999999", file.Path()},
      {"--chunk", "5", file.Path()},  // the file has nodes 0 to 4
      {"--chunk", "5", "--json", file.Path()},
      {"--hex", "5", file.Path()},
      {"--extract", "5", "--force", file.Path()},
      {"--hex", "x", file.Path()},
      {"--extract", "1", "--chunk", "1", file.Path()},
      {"--hex", "1", "--extract", "1", file.Path()},
      {"--extract", "1", file.Path(), file.Path()},
      {"--json", "--hex", "1", file.Path()},
      {"--json", "--extract", "1", "--force", file.Path()},
      {"--offset", "1", file.Path()},
      {"--chunk", "1", "--length", "1", file.Path()},
      {"--hex", "1", "--offset", "-1", file.Path()},
      {"--hex", "1", "--length", "1k", file.Path()},
      {"--hex", "1", "--offset", "17", file.Path()},  // past the 16 bytes of data
      {"-o", "out", file.Path()},
      {"--force", file.Path()},
      {"--hex", "1", "-o", "out", file.Path()},
      {"-"},
      {file.Path(), "-"},
      {"--extract", "1", "-o", "-", file.Path()},
      {"--fields", "5", file.Path()},
      {"--fields", "5", "--json", file.Path()},
      {"--fields", "x", file.Path()},
      {"--fields", "1", file.Path(), file.Path()},
      {"--fields", "1", "--chunk", "1", file.Path()},
      {"--fields", "1", "--offset", "1", file.Path()},
      {"--fields", "1", "--summaries", file.Path()},
      {"--summaries", "--chunk", "1", file.Path()},
      {"--summaries", "--check", file.Path()},
      {"--summaries", "--extract", "1", "--force", file.Path()},
      {"--repair", file.Path()},
      {"--repair", "-o", "out", "--json", file.Path()},
      {"--repair", "-o", "out", "--force", file.Path()},
      {"--repair", "-o", "out", "--check", file.Path()},
      {"--repair", "-o", "out", "--extract", "1", file.Path()},
      {"--repair", "-o", "out", file.Path(), file.Path()},
      {"--repair", "-o", "-", file.Path()},
  };
  for (const auto& arguments : cases) {
    const TRun run = Dump(arguments);
    const std::string shown = arguments.empty() ? "(none)" : arguments.front() + " ...";
    EXPECT_EQ(run.Code, kExitUsage) << shown;
    EXPECT_EQ(run.Out, "") << shown;
    EXPECT_NE(run.Err.find("Usage: ostrovane-dump"), std::string::npos) << shown;
  }
}

TEST(DumpUsage, HelpAndVersionGoToStdout) {
  const TRun help = Dump({"--help"});
  EXPECT_EQ(help.Code, kExitSuccess);
  EXPECT_EQ(help.Err, "");
  for (const char* part :
       {"Usage: ostrovane-dump", "--chunk <N>", "--hex <N>", "--extract <N>", "--offset <N>", "--length <N>",
        "-o, --output <OUT>", "--force", "--json", "--version", "64", "FILE...", "--fields <N>", "--summaries"})
    EXPECT_NE(help.Out.find(part), std::string::npos) << part;

  const TRun version = Dump({"--version"});
  EXPECT_EQ(version.Code, kExitSuccess);
  EXPECT_EQ(version.Out, std::string("ostrovane-dump ") + OSTROVANE_VERSION + "\n");
}

TEST(DumpTree, TextIsTheLabelsIndentedTwoSpacesPerDepth) {
  const TTempFile file(SmallWave());
  const TRun run = Dump({file.Path()});
  EXPECT_EQ(run.Code, kExitSuccess);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out,
            "RIFF:WAVE 1086 bytes\n"
            "  fmt  16 bytes\n"
            "  LIST:INFO 12 bytes\n"
            "    INAM 3 bytes\n"
            "  data 1030 bytes\n");
}

TEST(DumpTree, JsonListsEveryNodeWithDepthLabelIdPositionAndSize) {
  for (bool msbFirst : {false, true}) {
    const TTempFile file(SmallWave(msbFirst));
    const TRun run = Dump({"--json", file.Path()});
    EXPECT_EQ(run.Code, kExitSuccess);
    const QJsonObject tree = ParseJson(run.Out);
    EXPECT_EQ(tree["file"].toString().toStdString(), file.Path());
    EXPECT_EQ(tree["byteOrder"].toString(),
              msbFirst ? "Network Byte Order (MSB first)" : "Intel Byte Order (LSB first)");
    EXPECT_TRUE(tree["error"].isNull());
    ASSERT_EQ(tree["nodes"].toArray().size(), 5);
    const QJsonObject root = Node(tree, 0);
    EXPECT_EQ(root["depth"].toInt(), 0);
    EXPECT_EQ(root["id"].toString(), msbFirst ? "RIFX" : "RIFF");
    EXPECT_EQ(root["label"].toString(), "RIFF:WAVE 1086 bytes");
    EXPECT_EQ(root["pos"].toInteger(), 12);
    EXPECT_EQ(root["size"].toInteger(), 1086);
    const QJsonObject list = Node(tree, 2);
    EXPECT_EQ(list["id"].toString(), "LIST");
    EXPECT_EQ(list["label"].toString(), "LIST:INFO 12 bytes");
    EXPECT_EQ(list["pos"].toInteger(), 44);
    EXPECT_EQ(list["size"].toInteger(), 16);  // the record's size counts the list type
    const QJsonObject inside = Node(tree, 3);
    EXPECT_EQ(inside["depth"].toInt(), 2);
    EXPECT_EQ(inside["label"].toString(), "INAM 3 bytes");
    EXPECT_EQ(inside["pos"].toInteger(), 56);
    EXPECT_EQ(Node(tree, 4)["pos"].toInteger(), 68);  // after INAM's pad byte
    EXPECT_EQ(Node(tree, 4)["depth"].toInt(), 1);
  }
}

// Thousands of nodes go out in many batches and runs: the listing must be
// the one the tree gives (as --summaries makes it, from the tree, for
// chunks that have nothing to summarise), line for line, in text and JSON.
TEST(DumpTree, ABigListingIsTheTreesWhateverTheBatchesAndRuns) {
  std::string chunks;
  for (int i = 0; i < 6000; ++i)
    chunks += Chunk("c" + std::to_string(1000 + i % 9000).substr(1), std::string(i % 5, '\x01'));
  std::string inner;
  for (int i = 0; i < 5000; ++i) inner += Chunk("in  ", std::string(i % 3, '\x02'));
  chunks += List("abcd", inner);
  // A list counting two bytes past its chunks is marked; then identifiers
  // that are escaped, and lists nested deeper than most.
  chunks += Header("LIST", 4 + 12 + 2) + "efgh" + Chunk("last", "\x01\x02\x03") + "\0\0"s;
  chunks += Chunk(
                "\x01"
                "bc",
                "") +
            Chunk("q\"\\z", "\x01\x02");
  std::string deep = Chunk("leaf", "\x01");
  for (int level = 0; level < 12; ++level) deep = List("nest", deep + Chunk("side", ""));
  chunks += deep;
  for (int i = 0; i < 5000; ++i) chunks += Chunk("tail", "");
  const TTempFile file(Form("TEST", chunks));

  const TRun text = Dump({file.Path()});
  EXPECT_EQ(text.Code, kExitSuccess);
  EXPECT_GT(std::count(text.Out.begin(), text.Out.end(), '\n'), 16000);
  EXPECT_EQ(text.Out, Dump({"--summaries", file.Path()}).Out);

  const TRun json = Dump({"--json", file.Path()});
  EXPECT_EQ(ParseJson(json.Out)["nodes"].toArray().size(), std::count(text.Out.begin(), text.Out.end(), '\n'));
  const QString summed = QString::fromStdString(Dump({"--json", "--summaries", file.Path()}).Out);
  EXPECT_EQ(QString(summed).remove(QRegularExpression(R"(,"summary":null)")).toStdString(), json.Out);
}

TEST(DumpTree, AFileCutShortShowsWhatWasReadAndFailsWithOne) {
  // The form claims more than the file holds: the walk fails at the missing header.
  const TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFmt));
  const TRun text = Dump({cut.Path()});
  EXPECT_EQ(text.Code, kExitIOError);
  EXPECT_EQ(text.Out, "RIFF:WAVE 96 bytes\n  fmt  16 bytes\n");
  EXPECT_EQ(text.Err, "ostrovane-dump: " + cut.Path() + ": Read beyond end of file.\n");

  const TRun json = Dump({"--json", cut.Path()});
  EXPECT_EQ(json.Code, kExitIOError);
  const QJsonObject tree = ParseJson(json.Out);
  EXPECT_EQ(tree["error"].toString(), "Read beyond end of file.");
  EXPECT_EQ(tree["nodes"].toArray().size(), 2);
}

TEST(DumpTree, AFileEndingInsideTheHeaderHasNoNodes) {
  struct TCase {
    std::string Bytes;
    bool ByteOrderShown;  // the identifier was read whole
  } cases[] = {{"RI", false}, {"RIFX\0\0"s, true}, {"RIFF\x04\0\0\0WAV"s, true}};
  for (const TCase& c : cases) {
    const TTempFile file(c.Bytes);
    EXPECT_EQ(Dump({file.Path()}).Out, "") << c.Bytes;
    const TRun run = Dump({"--json", file.Path()});
    EXPECT_EQ(run.Code, kExitIOError) << c.Bytes;
    const QJsonObject tree = ParseJson(run.Out);
    EXPECT_EQ(tree["byteOrder"].isNull(), !c.ByteOrderShown) << c.Bytes;
    EXPECT_TRUE(tree["nodes"].toArray().isEmpty()) << c.Bytes;
    EXPECT_EQ(tree["error"].toString(), "Read beyond end of file.") << c.Bytes;
  }
}

TEST(DumpTree, RefusalsPrintNothingAndNameTheFileOnStderr) {
  const TTempFile notRiff("riff is not RIFF");
  const TTempFile folderHolder("");
  const std::string folder = std::filesystem::path(folderHolder.Path()).parent_path();
  const std::string missing = folderHolder.Path() + ".missing";
  struct TCase {
    std::string Name;
    int Code;
    std::string Caption;
  } cases[] = {{missing, kExitLocked, "This file is locked."},
               {folder, kExitLocked, "This file is locked."},
               {notRiff.Path(), kExitNotRiff, "This is not a RIFF file"}};
  for (const TCase& c : cases) {
    for (const char* mode : {"--chunk=0", "--json"}) {
      const TRun run = Dump({mode, c.Name});
      EXPECT_EQ(run.Code, c.Code) << c.Name;
      EXPECT_EQ(run.Out, "") << c.Name;
      EXPECT_EQ(run.Err, "ostrovane-dump: " + c.Name + ": " + c.Caption + "\n") << c.Name;
    }
    EXPECT_EQ(Dump({c.Name}).Code, c.Code);
  }
}

TEST(DumpTree, NoIdentifierOrNameCanWriteControlCharactersToATerminal) {
  // Escape sequences that would clear the screen and retitle the window.
  const std::string hostile = Form("\x1B[2J", Chunk("\x1B]0;", "x") + List("\x9B"
                                                                           "31m",
                                                                           Chunk("\x07\x08\x7F\x0D", "")));
  const TTempFile file(hostile);
  const TRun tree = Dump({file.Path()});
  EXPECT_EQ(tree.Code, kExitSuccess);
  EXPECT_TRUE(IsDisplaySafe(tree.Out, true)) << tree.Out;
  EXPECT_EQ(tree.Out.find("\xC2\x9B"), std::string::npos);  // no C1 control either
  EXPECT_NE(tree.Out.find("\xEF\xBF\xBD[2J"), std::string::npos) << "the viewer's placeholder";

  for (int node : {1, 3}) {
    const TRun chunk = Dump({"--chunk", std::to_string(node), file.Path()});
    EXPECT_EQ(chunk.Code, kExitSuccess);
    EXPECT_TRUE(IsDisplaySafe(chunk.Out, true)) << chunk.Out;
  }

  const TTempFile named("not riff", "-\x1B[2J\x1B]0;x\x07.txt");
  const TRun refused = Dump({named.Path()});
  EXPECT_EQ(refused.Code, kExitNotRiff);
  EXPECT_TRUE(IsDisplaySafe(refused.Err, true)) << refused.Err;
  EXPECT_NE(refused.Err.find("-\\x1B[2J\\x1B]0;x\\x07.txt"), std::string::npos) << refused.Err;
}

TEST(DumpChunk, TextIsTheIdentifierTheRangeAndTheDump) {
  const TTempFile file(SmallWave());
  const TRun fmt = Dump({"--chunk", "1", file.Path()});
  EXPECT_EQ(fmt.Code, kExitSuccess);
  EXPECT_EQ(fmt.Out,
            "fmt \n"
            "offset 20 to 35\n"
            "01 00 01 00 40 1F 00 00 ....@...\n"
            "40 1F 00 00 01 00 08 00 @.......\n");

  const TRun inam = Dump({"--chunk=3", file.Path()});
  EXPECT_EQ(inam.Out, "INAM\noffset 56 to 58\n61 62 63                abc\n");

  // The note after the range goes on a line of its own.
  const TRun data = Dump({"--chunk", "4", file.Path()});
  const std::string head = "data\noffset 68 to 1097\n(only first 1024 bytes shown)\n";
  EXPECT_EQ(data.Out.substr(0, head.size()), head);
  EXPECT_EQ(data.Out.size(), head.size() + std::size_t{128} * 33);

  EXPECT_EQ(Dump({"--chunk", "2", file.Path()}).Out, "LIST\noffset 44 to 59\n");
  EXPECT_EQ(Dump({"--chunk", "0", file.Path()}).Out, "RIFF\noffset 12 to 1097\n");
}

TEST(DumpChunk, JsonKeepsTheCarriageReturnAndTellsGrey) {
  const TTempFile file(SmallWave());
  struct TCase {
    std::string Node;
    QString Id;
    QString Range;
    bool Grey;
    qsizetype DumpLines;
  } cases[] = {
      {"0", "RIFF", "offset 12 to 1097", true, 0},
      {"1", "fmt ", "offset 20 to 35", false, 2},
      {"2", "LIST", "offset 44 to 59", true, 0},
      {"4", "data", "offset 68 to 1097\r(only first 1024 bytes shown)", false, 128},
  };
  for (const TCase& c : cases) {
    const TRun run = Dump({"--json", "--chunk", c.Node, file.Path()});
    EXPECT_EQ(run.Code, kExitSuccess) << c.Node;
    const QJsonObject view = ParseJson(run.Out);
    EXPECT_EQ(view["id"].toString(), c.Id) << c.Node;
    EXPECT_EQ(view["range"].toString(), c.Range) << c.Node;
    EXPECT_EQ(view["grey"].toBool(), c.Grey) << c.Node;
    EXPECT_EQ(view["dump"].toArray().size(), c.DumpLines) << c.Node;
    EXPECT_TRUE(view["error"].isNull()) << c.Node;
  }
  const QJsonObject fmt = ParseJson(Dump({"--json", "--chunk", "1", file.Path()}).Out);
  EXPECT_EQ(fmt["dump"].toArray()[1].toString(), "40 1F 00 00 01 00 08 00 @.......");
}

TEST(DumpChunk, DataPastTheEndShowTheRangeWithoutDumpAndFailWithOne) {
  // The walk ends cleanly (the size uses up the form), but the data are not there.
  const TTempFile file(Form("WAVE", Header("data", 100) + "0123456789"));
  const TRun text = Dump({"--chunk", "1", file.Path()});
  EXPECT_EQ(text.Code, kExitIOError);
  EXPECT_EQ(text.Out, "data\noffset 20 to 119\n");
  EXPECT_EQ(text.Err, "ostrovane-dump: " + file.Path() + ": Read beyond end of file.\n");

  const TRun json = Dump({"--chunk", "1", "--json", file.Path()});
  EXPECT_EQ(json.Code, kExitIOError);
  const QJsonObject view = ParseJson(json.Out);
  EXPECT_FALSE(view["grey"].toBool());
  EXPECT_TRUE(view["dump"].toArray().isEmpty());
  EXPECT_EQ(view["error"].toString(), "Read beyond end of file.");
}

TEST(DumpChunk, AfterAFailedWalkTheNodesReadStillShowAndTheExitIsOne) {
  const TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFmt));
  const TRun shown = Dump({"--chunk", "1", "--json", cut.Path()});
  EXPECT_EQ(shown.Code, kExitIOError);
  const QJsonObject view = ParseJson(shown.Out);
  EXPECT_EQ(view["dump"].toArray().size(), 2);
  EXPECT_EQ(view["error"].toString(), "Read beyond end of file.");

  // The walk ended before node 2 could exist: the failed read, not the number, is to blame.
  const TRun missing = Dump({"--chunk", "2", cut.Path()});
  EXPECT_EQ(missing.Code, kExitIOError);
  EXPECT_EQ(missing.Out, "");
  EXPECT_NE(missing.Err.find("Read beyond end of file."), std::string::npos);
}

}  // namespace
}  // namespace ostrovane
