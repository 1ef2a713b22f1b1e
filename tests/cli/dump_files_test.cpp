// Several files in one run: a header line per file in text, one JSON
// document a line, the worst exit code, and no file stopping the others;
// names that are not UTF-8 opened as given and shown as valid text.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_runner.h"
#include "platform/utf8.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

// Runs the dump command in process on small RIFF files written for each test, and compares its
// exit code, output and messages with what is expected. One fixture holds files in four
// conditions, the other a folder where a test can pick a file's exact name. The form of the output
// depends on how many names are given: a single file has no header line in text and spreads its
// JSON over several lines. Lines splits the output for tests that count or index lines; it keeps
// blank lines as empty strings, and text left after the last line break fails the test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the output ends with a line break";
  return lines;
}

// A good file, one that cannot be opened, one that is no RIFF file and one
// cut short, in that order.
class SeveralFiles : public ::testing::Test {
 protected:
  // The chunks take 24 and 8 bytes with their headers, so the label says 32: the 4 bytes of the
  // type WAVE are not counted.
  const TTempFile Good{Form("WAVE", Chunk("fmt ", "0123456789abcdef") + Chunk("data", ""))};
  const TTempFile NotRiff{"not riff at all"};
  // The header claims 100 bytes but only 20 follow: 4 of type and 16 of avih. The label goes by
  // the claim, 100 - 4 = 96.
  const TTempFile Cut{FormHeader("AVI ", 100) + Chunk("avih", "12345678")};
  // Built from Good's path, so it must stay declared after Good: members are initialised in the
  // order of declaration.
  const std::string Missing = Good.Path() + ".missing";
  std::vector<std::string> Names() const { return {Good.Path(), Missing, NotRiff.Path(), Cut.Path()}; }
};

// The code expected is that of the third file, although the cut file after it fails too, with
// kExitIOError: the worst code wins, not the last.
TEST_F(SeveralFiles, TextPutsAHeaderLineBeforeEachFileAndExitsWithTheWorstCode) {
  const TRun run = Dump(Names());
  EXPECT_EQ(run.Code, kExitNotRiff);
  // A blank line stands before each header but the first, and a file that could not be read still
  // gets its header.
  EXPECT_EQ(run.Out, "==> " + Good.Path() + " <==\nRIFF:WAVE 32 bytes\n  fmt  16 bytes\n  data 0 bytes\n" +  //
                         "\n==> " + Missing + " <==\n" +                                                     //
                         "\n==> " + NotRiff.Path() + " <==\n" +                                              //
                         "\n==> " + Cut.Path() + " <==\nRIFF:AVI  96 bytes\n  avih 8 bytes\n");
  EXPECT_EQ(run.Err, "ostrovane-dump: " + Missing + ": This file is locked.\n" +  //
                         "ostrovane-dump: " + NotRiff.Path() + ": This is not a RIFF file\n" +
                         "ostrovane-dump: " + Cut.Path() + ": Read beyond end of file.\n");
}

TEST_F(SeveralFiles, JsonIsOneDocumentALineForEveryFileNamed) {
  const TRun run = Dump({"--json", Good.Path(), Missing, NotRiff.Path(), Cut.Path(), Good.Path()});
  EXPECT_EQ(run.Code, kExitNotRiff);
  const std::vector<std::string> lines = Lines(run.Out);
  // Stops the test on a wrong count, since the loop below uses the same index for the expected
  // array.
  ASSERT_EQ(lines.size(), 5u) << run.Out;
  struct TExpected {
    std::string Name;
    qsizetype Nodes;
    QJsonValue Error;
  } expected[] = {{Good.Path(), 3, QJsonValue()},
                  {Missing, 0, "This file is locked."},
                  {NotRiff.Path(), 0, "This is not a RIFF file"},
                  {Cut.Path(), 2, "Read beyond end of file."},
                  {Good.Path(), 3, QJsonValue()}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const QJsonObject document = ParseJson(lines[i]);
    // QJsonObject gives its keys sorted, so this checks which keys are there, not the order they
    // were written in.
    EXPECT_EQ(document.keys(),
              (QStringList{"byteOrder", "error", "file", "formatVersion", "nodes", "notes", "notesNotKept"}))
        << lines[i];
    EXPECT_EQ(document["file"].toString().toStdString(), expected[i].Name);
    EXPECT_EQ(document["nodes"].toArray().size(), expected[i].Nodes) << lines[i];
    // A default QJsonValue is null, so the good files must carry an error of null.
    EXPECT_EQ(document["error"], expected[i].Error) << lines[i];
    // The byte order is null exactly for the files that gave no nodes; the cut file has two nodes
    // and so still names one.
    EXPECT_EQ(document["byteOrder"].isNull(), expected[i].Nodes == 0) << lines[i];
  }
  // The two spaces are the one that ends the id "fmt " and the one that separates it from the
  // size.
  EXPECT_EQ(ParseJson(lines[0])["nodes"].toArray()[1].toObject()["label"].toString(), "fmt  16 bytes");
}

TEST_F(SeveralFiles, OneFileAloneKeepsItsNodesOneALine) {
  const TRun run = Dump({"--json", Good.Path()});
  EXPECT_EQ(run.Code, kExitSuccess);
  // Each pos is where a chunk's content starts: fmt at 12 + 8 = 20, and data at 20 + 16 + 8 = 44.
  EXPECT_EQ(run.Out, "{\"file\":\"" + Good.Path() +
                         "\",\"formatVersion\":1,\"byteOrder\":\"Intel Byte Order (LSB first)\",\"nodes\":[\n"
                         "{\"depth\":0,\"id\":\"RIFF\",\"label\":\"RIFF:WAVE 32 bytes\",\"pos\":12,\"size\":32},\n"
                         "{\"depth\":1,\"id\":\"fmt \",\"label\":\"fmt  16 bytes\",\"pos\":20,\"size\":16},\n"
                         "{\"depth\":1,\"id\":\"data\",\"label\":\"data 0 bytes\",\"pos\":44,\"size\":0}\n"
                         "],\"error\":null,\"notes\":[],\"notesNotKept\":0}\n");
  // Refused alone, a file writes nothing: the message and the code tell.
  EXPECT_EQ(Dump({"--json", Missing}).Out, "");
}

TEST_F(SeveralFiles, AFileNamedTwiceIsReadTwiceAndTheOrderIsKept) {
  const TRun run = Dump({Cut.Path(), Good.Path(), Cut.Path()});
  EXPECT_EQ(run.Code, kExitIOError);
  const std::vector<std::string> lines = Lines(run.Out);
  // The cut file takes 3 lines and the good one 4, each with its header, and 2 blank lines part
  // them: 3 + 1 + 4 + 1 + 3 = 12.
  ASSERT_EQ(lines.size(), 12u) << run.Out;
  EXPECT_EQ(lines[0], "==> " + Cut.Path() + " <==");
  EXPECT_EQ(lines[4], "==> " + Good.Path() + " <==");
  EXPECT_EQ(lines[9], "==> " + Cut.Path() + " <==");
}

// A folder of its own, for names chosen byte by byte.
class NamedFiles : public ::testing::Test {
 protected:
  // Anchor exists only to show where temporary files go, and must be declared before Folder, which
  // is built from its path. The process id keeps test processes running at once in separate
  // folders.
  NamedFiles() : Folder(std::filesystem::path(Anchor.Path()).parent_path() / ("names-" + std::to_string(::getpid()))) {
    std::filesystem::create_directory(Folder);
  }
  ~NamedFiles() override { std::filesystem::remove_all(Folder); }
  std::string Make(const std::string& name, const std::string& bytes) const {
    const std::string path = (Folder / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  const TTempFile Anchor{""};
  const std::filesystem::path Folder;
};

TEST_F(NamedFiles, NamesThatAreNotUtf8OpenAsGivenAndShowAsValidText) {
  // Two names that differ only in bytes that no UTF-8 decoder keeps apart.
  const std::string first = Make("a\xFF.riff", Form("WAVE", Chunk("one ", "1")));
  // Both forms say 10 bytes: this chunk is 8 + 2, the one above 8 + 1 and a pad byte.
  const std::string second = Make("a\xFE.riff", Form("WAVE", Chunk("two ", "22")));
  const TRun text = Dump({first, second});
  EXPECT_EQ(text.Code, kExitSuccess) << text.Err;
  EXPECT_NE(text.Out.find("a\\xFF.riff <==\nRIFF:WAVE 10 bytes\n  one  1 bytes\n"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("a\\xFE.riff <==\nRIFF:WAVE 10 bytes\n  two  2 bytes\n"), std::string::npos) << text.Out;

  const std::string shown = (Folder / "a\xEF\xBF\xBD.riff").string();  // U+FFFD for the byte
  const TRun alone = Dump({"--json", first});
  EXPECT_EQ(alone.Code, kExitSuccess) << alone.Err;
  EXPECT_TRUE(CodePointCount(alone.Out)) << "valid UTF-8";
  EXPECT_EQ(ParseJson(alone.Out)["file"].toString().toStdString(), shown);
  const TRun both = Dump({"--json", first, second});
  EXPECT_TRUE(CodePointCount(both.Out)) << "valid UTF-8";
  const std::vector<std::string> lines = Lines(both.Out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ParseJson(lines[0])["file"].toString().toStdString(), shown);
  // Both names are shown alike in JSON, so only the chunk inside proves that the second file was
  // opened by its own bytes.
  EXPECT_EQ(ParseJson(lines[1])["nodes"].toArray()[1].toObject()["id"].toString(), "two ");
}

TEST_F(NamedFiles, ADashIsNoFileNameEvenWhenAFileHasThatName) {
  const std::string dash = Make("-", Form("WAVE", ""));
  // A bare dash can name the file just made only from inside its folder.
  std::filesystem::current_path(Folder);
  EXPECT_EQ(Dump({"-"}).Code, kExitUsage);
  EXPECT_EQ(Dump({"./-"}).Out, "RIFF:WAVE 0 bytes\n");
  EXPECT_EQ(Dump({"--", "./-"}).Code, kExitSuccess);
  // The dash stays refused even after the end of options; a path such as ./- is the way to name
  // such a file.
  EXPECT_EQ(Dump({"--", "-"}).Code, kExitUsage);
  // The working directory belongs to the whole process, so it is moved out before the destructor
  // deletes the folder.
  std::filesystem::current_path(Folder.parent_path());
}

TEST_F(NamedFiles, ControlCharactersInNamesReachJsonEscapedAndTextAsEscapes) {
  const std::string name = Make("tab\there\x1B[2J\"q\"\\.riff", Form("WAVE", ""));
  // Named twice, because a file on its own gets no header line and its name would not appear in
  // the text.
  const TRun text = Dump({name, name});
  EXPECT_TRUE(IsDisplaySafe(text.Out, true)) << text.Out;
  EXPECT_NE(text.Out.find("tab\\x09here\\x1B[2J\"q\"\\.riff <=="), std::string::npos) << text.Out;
  const TRun json = Dump({"--json", name, name});
  EXPECT_EQ(json.Out.find('\t'), std::string::npos);
  // A raw string, so these backslashes are the ones in the output: JSON escapes the quotes and the
  // backslash too, which the text form leaves as they are.
  EXPECT_NE(json.Out.find(R"(tab\there\u001B[2J\"q\"\\.riff)"), std::string::npos) << json.Out;
  EXPECT_EQ(ParseJson(Lines(json.Out)[1])["file"].toString().toStdString(), name);
}

}  // namespace
}  // namespace ostrovane::testing
