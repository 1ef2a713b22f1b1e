// Files made by sox, ffmpeg and the WebP tools (tests/fixtures/real): the
// walk and ostrovane-dump against trees and dumps worked out by hand from
// the bytes and the formats' layouts.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "chunks/open_file.h"
#include "cli/dump_command.h"
#include "recording_target.h"

namespace ostrovane {
namespace {

std::string RealFile(const std::string& name) { return std::string(OSTROVANE_REAL_FIXTURES) + "/" + name; }

std::string DumpText(std::vector<std::string> arguments, int& code) {
  arguments.insert(arguments.begin(), "ostrovane-dump");
  std::ostringstream out;
  std::ostringstream err;
  code = RunCommandLine(arguments, out, err);
  EXPECT_EQ(err.str(), "");
  return out.str();
}

struct TRealFile {
  const char* Name;
  const char* Tree;
};

// One file of each kind. Sizes: the form size less the form type at the
// root, a list's size less its type, a chunk's size field as stored.
const TRealFile kRealFiles[] = {
    {"sox-u8.wav",  // form size B4 01 00 00 = 436
     "RIFF:WAVE 432 bytes\n"
     "  fmt  16 bytes\n"
     "  data 400 bytes\n"},  // 0.05 s of 8-bit mono at 8000 Hz
    {"sox-s16-rifx.wav",     // big-endian sizes: 00 00 03 44 = 836; the prefix stays "RIFF:"
     "RIFF:WAVE 832 bytes\n"
     "  fmt  16 bytes\n"
     "  data 800 bytes\n"},  // 0.05 s of 16-bit mono at 8000 Hz
    {"ffmpeg-info.wav",      // the list holds artist, comment (odd: 17, padded) and title
     "RIFF:WAVE 1706 bytes\n"
     "  fmt  16 bytes\n"
     "  LIST:INFO 62 bytes\n"
     "    IART 10 bytes\n"
     "    ICMT 17 bytes\n"
     "    INAM 10 bytes\n"
     "  data 1600 bytes\n"},
    {"ffmpeg-mjpeg.avi",  // form type "AVI " ends in a space; two MJPEG frames
     "RIFF:AVI  6752 bytes\n"
     "  LIST:hdrl 4660 bytes\n"
     "    avih 56 bytes\n"
     "    LIST:strl 4316 bytes\n"
     "      strh 56 bytes\n"
     "      strf 40 bytes\n"
     "      JUNK 4120 bytes\n"
     "      vprp 68 bytes\n"
     "    JUNK 260 bytes\n"  // room kept for an OpenDML header
     "  JUNK 1016 bytes\n"
     "  LIST:movi 1004 bytes\n"
     "    00dc 494 bytes\n"
     "    00dc 494 bytes\n"
     "  idx1 32 bytes\n"},  // two index entries of 16 bytes
    {"cwebp-lossy.webp",
     "RIFF:WEBP 228 bytes\n"
     "  VP8  220 bytes\n"},
    {"cwebp-lossless.webp",
     "RIFF:WEBP 102 bytes\n"
     "  VP8L 93 bytes\n"},     // odd: the pad byte ends the file
    {"webpmux-extended.webp",  // the container's order: VP8X, ICCP, image, EXIF, XMP
     "RIFF:WEBP 658 bytes\n"
     "  VP8X 10 bytes\n"
     "  ICCP 132 bytes\n"
     "  VP8  220 bytes\n"
     "  EXIF 14 bytes\n"
     "  XMP  241 bytes\n"},
    {"img2webp-animated.webp",  // one ANMF per frame, each a plain chunk to the walk
     "RIFF:WEBP 376 bytes\n"
     "  VP8X 10 bytes\n"
     "  ANIM 6 bytes\n"
     "  ANMF 118 bytes\n"
     "  ANMF 102 bytes\n"
     "  ANMF 100 bytes\n"},
};

TEST(RealFiles, TheWalkAndTheDumpGiveTheTreesWorkedOutByHand) {
  for (const TRealFile& file : kRealFiles) {
    testing::TRecordingTarget target;
    OpenRiffFile(RealFile(file.Name), target);
    EXPECT_EQ(testing::Outline(target.Tree), file.Tree) << file.Name;
    int code = -1;
    EXPECT_EQ(DumpText({RealFile(file.Name)}, code), file.Tree) << file.Name;
    EXPECT_EQ(code, kExitSuccess) << file.Name;
  }
}

TEST(RealFiles, ChunkViewsWorkedOutByHand) {
  struct TCase {
    const char* Name;
    const char* Node;
    const char* View;
  } cases[] = {
      // PCM (1), mono, 8000 Hz, 8000 bytes a second, 1 byte a frame, 8 bits.
      {"sox-u8.wav", "1",
       "fmt \n"
       "offset 20 to 35\n"
       "01 00 01 00 40 1F 00 00 ....@...\n"
       "40 1F 00 00 01 00 08 00 @.......\n"},
      // The same fields big-endian, at 16 bits: 16000 bytes a second, 0x80 shows as the euro sign.
      {"sox-s16-rifx.wav", "1",
       "fmt \n"
       "offset 20 to 35\n"
       "00 01 00 01 00 00 1F 40 .......@\n"
       "00 00 3E 80 00 02 00 10 ..>\xE2\x82\xAC....\n"},
      // Flags ICC, EXIF and XMP (0x2C), then width and height less one: 15, 15.
      {"webpmux-extended.webp", "1",
       "VP8X\n"
       "offset 20 to 29\n"
       "2C 00 00 00 0F 00 00 0F ,.......\n"
       "00 00                   ..\n"},
      {"ffmpeg-mjpeg.avi", "10", "LIST\noffset 5716 to 6723\n"},
      {"ffmpeg-info.wav", "6", "data\noffset 118 to 1717\n(only first 1024 bytes shown)\n"},
  };
  for (const TCase& c : cases) {
    int code = -1;
    const std::string view = DumpText({"--chunk", c.Node, RealFile(c.Name)}, code);
    EXPECT_EQ(code, kExitSuccess) << c.Name;
    EXPECT_EQ(view.substr(0, std::string(c.View).size()), c.View) << c.Name;
  }
}

}  // namespace
}  // namespace ostrovane
