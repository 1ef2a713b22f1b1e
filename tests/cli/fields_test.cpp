// What the chunks say on the command line: --fields N as text and JSON, the
// JSON chunk view's summary and fields, and the tree's summaries, which
// cost nothing unless asked for.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/chunk_output.h"
#include "cli/exit_codes.h"
#include "dump_runner.h"
#include "hidden_characters.h"
#include "platform/utf8.h"
#include "riff_builder.h"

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

// Runs the dump command on small waves built in memory and on recorded fixtures, and checks how a
// chunk's bytes become a summary, fields and notes. The number after --fields or --chunk counts
// nodes from 0 in the order of the tree, the form itself being 0. Text is compared whole where it
// is short; JSON is parsed for its values and searched as raw text for the order of its keys. One
// test calls WriteFields itself, because the file has to vanish between the walk and the read of
// the chunk. A chunk that is cut short still gives what could be read, and the exit code and the
// error report the rest.
std::string RealFile(const std::string& name) { return std::string(OSTROVANE_REAL_FIXTURES) + "/" + name; }

// One channel of 8-bit PCM at 8000 Hz.
const std::string kFmt("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x01\x00\x08\x00", 16);

// Nodes: 0 the form, 1 fmt, 2 LIST:INFO, 3 INAM, 4 data, 5 a chunk nothing is known of.
std::string SmallWave() {
  // The form's label says 78: 24 for fmt, 24 for the list, 18 for data and 12 for xyz1, headers
  // included. INAM and xyz1 hold 3 bytes each and take a pad byte. The tests below name nodes by
  // number and expect exact offsets, so a change of order or size here reaches them all.
  return Form("WAVE", Chunk("fmt ", kFmt) + List("INFO", Chunk("INAM", "abc")) + Chunk("data", std::string(10, 'x')) +
                          Chunk("xyz1", "\x01\x02\x03"s));
}

// Where each key of a JSON text first appears: the order the writer gave them.
std::vector<std::size_t> KeyPlaces(const std::string& json, const std::vector<std::string>& keys) {
  std::vector<std::size_t> places;
  // The quotes and the colon keep a key from matching inside a longer key or as a plain value. A
  // key that is not found gives npos.
  for (const std::string& key : keys) places.push_back(json.find("\"" + key + "\":"));
  return places;
}

// Works on the raw text, because a parsed QJsonObject sorts its keys and loses the order they were
// written in.
void ExpectInOrder(const std::string& json, const std::vector<std::string>& keys) {
  const std::vector<std::size_t> places = KeyPlaces(json, keys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Checked apart from the order: npos is the largest size there is, so a missing key would pass
    // as coming after the one before it.
    EXPECT_NE(places[i], std::string::npos) << keys[i] << " in " << json;
    if (i > 0) {
      EXPECT_LT(places[i - 1], places[i]) << keys[i - 1] << " before " << keys[i];
    }
  }
}

// The broadcast extension ffmpeg wrote: exiftool and ffprobe read the same
// description, originator, reference, date, time, time reference, version,
// UMID and coding history (tests/decode/decoded_real_files_test.py).
TEST(DumpFields, TextIsTheSummaryThenOneFieldALineWithItsPlace) {
  const TRun bext = Dump({"--fields", "2", RealFile("ffmpeg-bext.wav")});
  EXPECT_EQ(bext.Code, kExitSuccess);
  EXPECT_EQ(bext.Err, "");
  // The time reference works out as 172800000 / 48000 = 3600 seconds, one hour, at the rate the
  // coding history also gives.
  EXPECT_EQ(bext.Out,
            "Broadcast audio: Interview, take 2\n"
            "Description: Interview, take 2  [offset 68, 256 bytes]\n"
            "Originator: Ostrovane  [offset 324, 32 bytes]\n"
            "Originator reference: OSTR-0001  [offset 356, 32 bytes]\n"
            "Origination date: 2024-05-06  [offset 388, 10 bytes]\n"
            "Origination time: 07:08:09  [offset 398, 8 bytes]\n"
            "Time reference: 172800000 samples (01:00:00.000 since midnight)  [offset 406, 8 bytes]\n"
            "Version: 1  [offset 414, 2 bytes]\n"
            "UMID: 060A2B340101010501010D43130000007FFFFFFFFFFFFFFF7FFFFFFFFFFFFFFF  [offset 416, 64 bytes]\n"
            "Coding history: A=PCM,F=48000,W=24,M=stereo,T=ffmpeg  [offset 670, 36 bytes]\n");

  // The sample frames come from the format chunk and the data's size, not from bytes of their own.
  const TRun data = Dump({"--fields", "3", RealFile("ffmpeg-bext.wav")});
  EXPECT_EQ(data.Code, kExitSuccess);
  // The duration is 480 / 48000 = 0.010 s. A value that was worked out has no bytes to count, so
  // those words take the place of its size.
  EXPECT_EQ(data.Out,
            "480 sample frames, 0.010 s\n"
            "Sample frames: 480  [offset 716, worked out]\n"
            "Duration: 0.010 s  [offset 716, worked out]\n");
}

// soxi reports 1 channel, 8000 Hz, 16 bits of this big-endian file.
TEST(DumpFields, JsonGivesEachFieldsNameOffsetSizeValueAndWhetherItWasWorkedOut) {
  const TRun run = Dump({"--fields", "1", "--json", RealFile("sox-s16-rifx.wav")});
  EXPECT_EQ(run.Code, kExitSuccess);
  // The order is checked here and the exact set of keys below, since neither check covers the
  // other.
  ExpectInOrder(run.Out, {"summary", "fields", "notes", "error", "path"});
  const QJsonObject fmt = ParseJson(run.Out);
  EXPECT_EQ(fmt.keys(), (QStringList{"error", "fields", "notes", "path", "summary"}));
  EXPECT_EQ(fmt["path"].toString(), "RIFF:WAVE[0]/fmt[0]");
  EXPECT_EQ(fmt["summary"].toString(), "PCM, 1 channel, 8000 Hz, 16 bits");
  EXPECT_TRUE(fmt["notes"].toArray().isEmpty());
  EXPECT_TRUE(fmt["error"].isNull());
  const QJsonArray fields = fmt["fields"].toArray();
  ASSERT_EQ(fields.size(), 6);
  const QJsonObject rate = fields[2].toObject();
  EXPECT_EQ(rate.keys(), (QStringList{"derived", "name", "offset", "size", "value"}));
  // The first match of each of these keys lies in the first field, so this is the order inside one
  // field.
  ExpectInOrder(run.Out, {"name", "offset", "size", "value", "derived"});
  EXPECT_FALSE(rate["derived"].toBool());
  EXPECT_EQ(rate["name"].toString(), "Sample rate");
  // The content of fmt starts at 20, after 12 bytes of form header and 8 of chunk header; the
  // format and channel fields take 2 bytes each, so the rate is at 24.
  EXPECT_EQ(rate["offset"].toInteger(), 24);
  EXPECT_EQ(rate["size"].toInteger(), 4);
  EXPECT_EQ(rate["value"].toString(), "8000 Hz");
  EXPECT_EQ(fields[1].toObject()["value"].toString(), "1 (mono)");
  EXPECT_EQ(fields[5].toObject()["value"].toString(), "16");

  const QJsonObject data = ParseJson(Dump({"--fields", "2", "--json", RealFile("sox-s16-rifx.wav")}).Out);
  const QJsonObject frames = data["fields"].toArray()[0].toObject();
  EXPECT_EQ(frames["value"].toString(), "400");  // soxi -s
  // A size of 0 alone does not mark a value as worked out, as the empty text in the next test
  // shows; derived is what tells the two apart.
  EXPECT_EQ(frames["size"].toInteger(), 0);
  EXPECT_TRUE(frames["derived"].toBool());
}

// A text of no bytes is read, not worked out, though it has no size either.
TEST(DumpFields, AnEmptyTextIsReadAndSaysItIsEmpty) {
  const TTempFile file(Form("WAVE", List("INFO", Chunk("IART", ""))));
  const TRun text = Dump({"--fields", "2", file.Path()});
  // The first line is the summary, the second the field. Its offset is 12 for the form header, 12
  // for the LIST header with its type and 8 for IART's own header: 32.
  EXPECT_EQ(text.Out, "Artist: (empty)\nArtist: (empty)  [offset 32, 0 bytes]\n");
  const QJsonObject artist = ParseJson(Dump({"--fields", "2", "--json", file.Path()}).Out)["fields"][0].toObject();
  EXPECT_EQ(artist["size"].toInteger(), 0);
  EXPECT_FALSE(artist["derived"].toBool());
}

// sox writing to a pipe leaves a placeholder for the data's size: the
// frames are those the file holds, and the size counts as the file cut short.
TEST(DumpFields, DataWrittenToAPipeCountsWhatTheFileHoldsAndExitsOne) {
  const std::string streamed = std::string(OSTROVANE_REAL_FIXTURES) + "/../streamed/sox-pipe.wav";
  const TRun run = Dump({"--fields", "2", streamed});
  EXPECT_EQ(run.Code, kExitIOError);
  // The 160 bytes held make 80 frames of 2 bytes, and 80 frames in 0.010 s is 8000 a second. The
  // placeholder size takes no part in the count.
  EXPECT_EQ(run.Out,
            "80 sample frames, 0.010 s\n"
            "Sample frames: 80  [offset 44, worked out]\n"
            "Duration: 0.010 s  [offset 44, worked out]\n"
            "note: The size 0x7FFFF000 is a placeholder: what is counted is the 160 bytes the file holds.\n");
  EXPECT_EQ(run.Err, "ostrovane-dump: " + streamed + ": Read beyond end of file.\n");
}

TEST(DumpFields, AChunkNothingIsKnownOfWritesNothingAndExitsZero) {
  const TTempFile file(SmallWave());
  const TRun text = Dump({"--fields", "5", file.Path()});
  EXPECT_EQ(text.Code, kExitSuccess);
  EXPECT_EQ(text.Out, "");
  EXPECT_EQ(text.Err, "");
  const TRun json = Dump({"--fields", "5", "--json", file.Path()});
  EXPECT_EQ(json.Code, kExitSuccess);
  const QJsonObject unknown = ParseJson(json.Out);
  // A key that is absent reads as undefined, which is not null, so this also proves that the key
  // was written.
  EXPECT_TRUE(unknown["summary"].isNull());
  EXPECT_TRUE(unknown["fields"].toArray().isEmpty());
  EXPECT_TRUE(unknown["notes"].toArray().isEmpty());
}

TEST(DumpFields, AChunkTheFileCutsShortGivesTheFieldsThatFitAndExitsOne) {
  // The walk ends cleanly; 10 of the format's 16 bytes are there.
  const TTempFile cut(Form("WAVE", Header("fmt ", 16) + kFmt.substr(0, 10)));
  const TRun text = Dump({"--fields", "1", cut.Path()});
  EXPECT_EQ(text.Code, kExitIOError);
  // The format, the channels and the rate fill 8 of the 10 bytes. The 2 left are too few for the 4
  // of Bytes per second, so that field is dropped whole rather than read in part.
  EXPECT_NE(text.Out.find("\nSample rate: 8000 Hz  [offset 24, 4 bytes]\n"), std::string::npos) << text.Out;
  // One note says where the file ends and which field it leaves out.
  EXPECT_TRUE(text.Out.ends_with("\nnote: The file ends 10 bytes into the chunk's 16, before Bytes per second.\n"))
      << text.Out;
  EXPECT_EQ(text.Err, "ostrovane-dump: " + cut.Path() + ": Read beyond end of file.\n");

  const TRun json = Dump({"--fields", "1", "--json", cut.Path()});
  EXPECT_EQ(json.Code, kExitIOError);
  const QJsonObject fmt = ParseJson(json.Out);
  EXPECT_EQ(fmt["error"].toString(), "Read beyond end of file.");
  EXPECT_EQ(fmt["notes"].toArray(), QJsonArray{"The file ends 10 bytes into the chunk's 16, before Bytes per second."});

  // The chunk view's own read decides its exit code: its 1024 bytes of dump are there.
  const TTempFile longer(Form("WAVE", Header("bext", 2000) + std::string(1500, 'a')));
  // The 1500 bytes present lie between the 1024 that the dump shows and the 2000 that the header
  // claims, so the dump is complete although the chunk is not.
  EXPECT_EQ(Dump({"--chunk", "1", "--json", longer.Path()}).Code, kExitSuccess);
}

TEST(DumpFields, AfterAFailedWalkTheNodesReadStillDecode) {
  // The form claims 100 bytes and 28 are there, so the walk finds the form and fmt as nodes 0 and
  // 1 and then fails.
  const TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFmt));
  const TRun fmt = Dump({"--fields", "1", cut.Path()});
  EXPECT_EQ(fmt.Code, kExitIOError);
  // A search backwards from position 0 can match only at the start, so this says that the output
  // begins with the summary.
  EXPECT_EQ(fmt.Out.rfind("PCM, 1 channel, 8000 Hz, 8 bits\n", 0), 0u) << fmt.Out;
  EXPECT_EQ(fmt.Err, "ostrovane-dump: " + cut.Path() + ": Read beyond end of file.\n");
  EXPECT_EQ(ParseJson(Dump({"--fields", "1", "--json", cut.Path()}).Out)["error"].toString(),
            "Read beyond end of file.");

  // The walk ended before node 2 could exist.
  const TRun missing = Dump({"--fields", "2", cut.Path()});
  // The code is that of the failed walk, not the one for a wrong argument: the node may be missing
  // only because the file ends early.
  EXPECT_EQ(missing.Code, kExitIOError);
  EXPECT_EQ(missing.Out, "");
}

// The two forms differ on failure: text writes nothing and leaves the message to the caller, while
// JSON still writes a document that carries the error.
TEST(DumpFields, AFileGoneAfterTheWalkIsSaidToBeGone) {
  for (bool json : {false, true}) {
    auto temp = std::make_unique<TTempFile>(SmallWave());
    const TOpenedFile file(temp->Path());
    // Removes the file from the disk while the opened one keeps its nodes, so node 1 is known but
    // its bytes can no longer be read.
    temp.reset();
    std::ostringstream text;
    std::optional<std::string> failure;
    {
      // The block ends the buffer's life before text is read, so that the checks see the finished
      // output.
      TOutputBuffer out(text);
      failure = WriteFields(file, 1, json, out);
    }
    const char* gone = "The file is no longer there: it was removed or renamed after it was opened.";
    EXPECT_EQ(failure, gone);
    if (json)
      EXPECT_EQ(ParseJson(text.str())["error"].toString(), gone);
    else
      EXPECT_EQ(text.str(), "");
  }
}

TEST(DumpFields, NoTextInAChunkCanWriteControlCharactersToATerminal) {
  // The literal is split because a hex escape takes in every hex digit after it: joined, the 3 and
  // the 1 would become part of \x9B.
  const TTempFile file(Form("WAVE", List("INFO", Chunk("INAM",
                                                       "\x1B]0;title\x07\x1B[2J\x9B"
                                                       "31m"))));
  // The same title is reached in three ways: as INAM's own field, through the list that holds it,
  // and in the summaries of the tree.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--fields", "2", file.Path()},
                                                    {"--fields", "1", file.Path()},
                                                    {"--summaries", file.Path()}}) {
    const TRun run = Dump(arguments);
    EXPECT_EQ(run.Code, kExitSuccess);
    // The harmless part of the title has to be shown, so an empty output cannot pass.
    EXPECT_NE(run.Out.find("title"), std::string::npos) << run.Out;
    EXPECT_TRUE(IsDisplaySafe(run.Out, true)) << run.Out;
    // C2 9B is the UTF-8 form of the control character U+009B, which the lone byte 9B would become
    // if it were only converted.
    EXPECT_EQ(run.Out.find("\xC2\x9B"), std::string::npos) << run.Out;
  }
}

// A title that would reverse or hide the words after it: the text shows
// the character as an escape, the JSON carries it as one, so that the value
// read back is the file's and no byte of either output holds it raw.
TEST(DumpFields, BidiAndZeroWidthCharactersAreNeverWrittenRaw) {
  for (const char32_t codePoint : testing::kBidiAndZeroWidth) {
    const std::string hidden = testing::Utf8(codePoint);
    const std::string escaped = testing::Escaped(codePoint);
    const TTempFile file(Form("WAVE", List("INFO", Chunk("INAM", "ab" + hidden + "cd"))));
    const TRun text = Dump({"--fields", "2", file.Path()});
    // The size counts the bytes in the file, not those of the escape shown: the 4 letters and a
    // character of 3 bytes make 7.
    EXPECT_EQ(text.Out, "Title: ab" + escaped + "cd\n" + "Title: ab" + escaped + "cd  [offset 32, " +
                            std::to_string(4 + hidden.size()) + " bytes]\n")
        << escaped;
    const TRun summaries = Dump({"--summaries", file.Path()});
    EXPECT_NE(summaries.Out.find("Title: ab" + escaped + "cd"), std::string::npos) << summaries.Out;
    // Both JSON forms are searched as raw text, because parsing turns the escape back into the
    // character.
    for (const std::string& json :
         {Dump({"--fields", "2", "--json", file.Path()}).Out, Dump({"--summaries", "--json", file.Path()}).Out}) {
      EXPECT_EQ(json.find(hidden), std::string::npos) << json;
      EXPECT_NE(json.find(escaped), std::string::npos) << json;
    }
    const QJsonObject fields = ParseJson(Dump({"--fields", "2", "--json", file.Path()}).Out);
    EXPECT_EQ(fields["fields"].toArray()[0].toObject()["value"].toString().toStdString(), "ab" + hidden + "cd");
  }
}

TEST(DumpChunk, JsonAddsTheSummaryAndTheFieldsAfterItsOwnKeys) {
  const TTempFile file(SmallWave());
  const TRun run = Dump({"--chunk", "1", "--json", file.Path()});
  EXPECT_EQ(run.Code, kExitSuccess);
  // The chunk view's own keys come first and path stays last, with the summary and the fields
  // between them.
  ExpectInOrder(run.Out, {"dump", "error", "grey", "id", "range", "summary", "fields", "path"});
  const QJsonObject fmt = ParseJson(run.Out);
  EXPECT_EQ(fmt.keys(), (QStringList{"dump", "error", "fields", "grey", "id", "path", "range", "summary"}));
  EXPECT_EQ(fmt["path"].toString(), "RIFF:WAVE[0]/fmt[0]");
  EXPECT_EQ(fmt["summary"].toString(), "PCM, 1 channel, 8000 Hz, 8 bits");
  EXPECT_EQ(fmt["fields"].toArray()[1].toObject()["name"].toString(), "Channels");
  // The channels follow the 2 bytes of the format: 20 + 2 = 22.
  EXPECT_EQ(fmt["fields"].toArray()[1].toObject()["offset"].toInteger(), 22);

  const QJsonObject unknown = ParseJson(Dump({"--chunk", "5", "--json", file.Path()}).Out);
  EXPECT_TRUE(unknown["summary"].isNull());
  EXPECT_TRUE(unknown["fields"].toArray().isEmpty());
  // The bytes of a chunk nothing is known of are still dumped; 3 of them need a single line.
  EXPECT_EQ(unknown["dump"].toArray().size(), 1);
}

// Without --summaries the tree is what it always was, byte for byte; with
// it, each node gains one key after its own and nothing else changes.
TEST(DumpSummaries, JsonAddsOneKeyPerNodeOnlyWhenAsked) {
  const TTempFile file(SmallWave());
  const std::string plain = Dump({"--json", file.Path()}).Out;
  // The form's pos and size leave out its type, so it starts at 12 with 78 bytes. The list's take
  // in INFO: its size is 4 + 12 = 16, while its label counts only the 12 after the type.
  EXPECT_EQ(plain, "{\"file\":\"" + file.Path() +
                       "\",\"formatVersion\":1,\"byteOrder\":\"Intel Byte Order (LSB first)\",\"nodes\":[\n"
                       "{\"depth\":0,\"id\":\"RIFF\",\"label\":\"RIFF:WAVE 78 bytes\",\"pos\":12,\"size\":78},\n"
                       "{\"depth\":1,\"id\":\"fmt \",\"label\":\"fmt  16 bytes\",\"pos\":20,\"size\":16},\n"
                       "{\"depth\":1,\"id\":\"LIST\",\"label\":\"LIST:INFO 12 bytes\",\"pos\":44,\"size\":16},\n"
                       "{\"depth\":2,\"id\":\"INAM\",\"label\":\"INAM 3 bytes\",\"pos\":56,\"size\":3},\n"
                       "{\"depth\":1,\"id\":\"data\",\"label\":\"data 10 bytes\",\"pos\":68,\"size\":10},\n"
                       "{\"depth\":1,\"id\":\"xyz1\",\"label\":\"xyz1 3 bytes\",\"pos\":86,\"size\":3}\n"
                       "],\"error\":null,\"notes\":[],\"notesNotKept\":0}\n");

  const TRun summed = Dump({"--json", "--summaries", file.Path()});
  EXPECT_EQ(summed.Code, kExitSuccess);
  // Cuts out each summary with the comma before it; what is left must equal the plain output. The
  // pattern ends a summary at its first quote, so it suits only summaries without quotes, as these
  // are.
  const QString withoutSummaries =
      QString::fromStdString(summed.Out).remove(QRegularExpression(R"(,"summary":(null|"[^"]*"))"));
  EXPECT_EQ(withoutSummaries.toStdString(), plain);
  const QJsonArray nodes = ParseJson(summed.Out)["nodes"].toArray();
  // The 10 bytes of data are 10 frames of one byte, and 10 / 8000 = 0.00125 s is shown as 0.001.
  // The last entry is null, for the chunk nothing is known of.
  const QJsonValue expected[] = {"Waveform audio", "PCM, 1 channel, 8000 Hz, 8 bits", "1 text, title: abc",
                                 "Title: abc",     "10 sample frames, 0.001 s",       QJsonValue()};
  ASSERT_EQ(nodes.size(), 6);
  for (qsizetype i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].toObject()["summary"], expected[i]) << i;
}

TEST(DumpSummaries, TextPutsEachSummaryAfterItsLabel) {
  const TTempFile file(SmallWave());
  const TRun run = Dump({"--summaries", file.Path()});
  EXPECT_EQ(run.Code, kExitSuccess);
  // The three bytes before each summary are a dash, U+2014. A node without a summary gets no dash
  // either, so its line is the same as without the option.
  EXPECT_EQ(run.Out,
            "RIFF:WAVE 78 bytes \xE2\x80\x94 Waveform audio\n"
            "  fmt  16 bytes \xE2\x80\x94 PCM, 1 channel, 8000 Hz, 8 bits\n"
            "  LIST:INFO 12 bytes \xE2\x80\x94 1 text, title: abc\n"
            "    INAM 3 bytes \xE2\x80\x94 Title: abc\n"
            "  data 10 bytes \xE2\x80\x94 10 sample frames, 0.001 s\n"
            "  xyz1 3 bytes\n");
}

TEST(DumpSummaries, AFailedWalkSummarisesTheNodesItFound) {
  const TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFmt));
  const TTempFile good(SmallWave());
  // The cut file comes first, so its failure has to outlast the success of the good one in the
  // exit code.
  const TRun run = Dump({"--summaries", "--json", cut.Path(), good.Path()});
  EXPECT_EQ(run.Code, kExitIOError);
  EXPECT_EQ(run.Err, "ostrovane-dump: " + cut.Path() + ": Read beyond end of file.\n");
  const std::string first = run.Out.substr(0, run.Out.find('\n'));
  const QJsonArray nodes = ParseJson(first)["nodes"].toArray();
  ASSERT_EQ(nodes.size(), 2);
  EXPECT_EQ(nodes[1].toObject()["summary"].toString(), "PCM, 1 channel, 8000 Hz, 8 bits");
  // Everything after the first line break must parse as one document, which shows that the cut
  // file took exactly one line and the good file's six nodes are whole.
  EXPECT_EQ(ParseJson(run.Out.substr(first.size() + 1))["nodes"].toArray().size(), 6) << "one line per file";
}

}  // namespace
}  // namespace ostrovane
