#include "cli/chunk_output.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "chunks/node_path.h"
#include "chunks/offset_place.h"
#include "cli/dump_files.h"
#include "cli/json_output.h"
#include "decode/decode_chunk.h"
#include "inspect/chunk_data.h"
#include "inspect/chunk_view.h"
#include "inspect/chunk_writer.h"
#include "platform/io_error.h"
#include "platform/visible_text.h"
#include "report/node_report.h"

namespace ostrovane {

namespace {

// A usage error that shows only once the file is read, such as an offset
// past the chunk's data.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writing the output failed: the message says what and why.
class EOutput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a node's writer ends with: nothing, or the message of a failed read.
using TReadError = std::optional<std::string>;
using TNodeWriter = std::function<TReadError(const TOpenedFile& file, NodeId node)>;

int NoSuchNode(const TDumpRequest& request, const TOpenedFile& file, std::ostream& err) {
  err << "ostrovane-dump: no node " << request.Node << " in " << VisibleText(file.Name) << ", which has nodes 0 to "
      << file.Tree().Count() - 1 << "\n"
      << UsageLines();
  return kExitUsage;
}

int NoNodeAtPath(const std::string& why, const TOpenedFile& file, std::ostream& err) {
  err << "ostrovane-dump: " << VisibleText(file.Name) << ": " << VisibleText(why) << "\n" << UsageLines();
  return kExitUsage;
}

// Opens the one file, finds the node and runs the writer on it; reports the
// walk's failure and the writer's after the output. A walk that failed may
// have ended before the node: then the read, not the number, is to blame.
int OnNode(const TDumpRequest& request, TOutputBuffer* out, std::ostream& err, const TNodeWriter& write) {
  // Without the checks: they may read a whole index, and say nothing of one node's bytes.
  const TOpenedFile file(request.FileNames.front(), TOpenedFile::kUnchecked);
  if (file.Refused()) {
    Report(err, file.Name, ReportedError(file.Name, *file.Error, file.Target.Refusal));
    return file.ExitCode;
  }
  std::uint64_t node = request.Node;
  if (request.NodePath && !file.Tree().Empty()) {
    const TPathLookup found = FindByPath(file.Tree(), *request.NodePath);
    if (found.Node == kNoNode && !file.Error) return NoNodeAtPath(found.Error, file, err);
    node = found.Node;
  }
  if (file.Error && (node >= file.Tree().Count() || (request.NodePath && file.Tree().Empty()))) {
    Report(err, file.Name, ReportedError(file.Name, *file.Error, file.Target.Refusal));
    return file.ExitCode;
  }
  if (node >= file.Tree().Count()) return NoSuchNode(request, file, err);
  TReadError failure;
  try {
    failure = write(file, static_cast<NodeId>(node));
  } catch (const EUsage& error) {
    err << UsageErrorText(error.what());
    return kExitUsage;
  } catch (const EOutput& error) {
    failure = error.what();
  }
  if (out != nullptr) out->Flush();
  // A change the checks found is the one the reader then finds: said once.
  if (failure == file.Error) failure.reset();
  for (const TReadError& error : {file.Error, failure})
    if (error) Report(err, file.Name, *error);
  return file.Error || failure ? kExitIOError : kExitSuccess;
}

struct TChunkDump {
  TChunkView View;
  std::vector<std::string> Lines;
  TReadError Error;
};

// What the window shows when the node is selected, read through the walked
// file as the window reads it.
TChunkDump ViewChunk(const TOpenedFile& file, NodeId node) {
  const TInfo info = file.Tree().Info(node);
  TChunkDump dump{DescribeChunk(info), {}, std::nullopt};
  if (dump.View.DumpLength == 0) return dump;
  try {
    dump.Lines = ReadDump(file.Walked(), info, dump.View.DumpLength);
  } catch (const Exception& error) {  // a failed read, or a file changed since the walk
    dump.Error = ErrorBoxText(error.Message);
  }
  return dump;
}

struct TDecoding {
  TDecodedChunk Chunk;
  TReadError Error;  // the read failed, or the file ends inside the bytes decoded
};

// What the node's chunk says, read afresh from the file, whole.
TDecoding Decode(const TOpenedFile& file, NodeId node) {
  TDecoding decoding;
  try {
    // Every item of a long list, as the window's details show the chunk.
    decoding.Chunk = DecodeChunk(file.Tree(), node, file.Walked(), TListing::Whole);
  } catch (const Exception& error) {  // a failed read, or a file changed since the walk
    decoding.Error = ErrorBoxText(error.Message);
  }
  if (decoding.Chunk.CutShort) decoding.Error = ErrorBoxText(IOErrorMessage(kReadBeyondEndOfFile));
  return decoding;
}

// The summary, one field a line, then the decoder's notes.
void WriteFieldsText(const TDecodedChunk& decoded, TOutputBuffer& out) {
  for (const std::string& line : FieldLines(decoded)) {
    out.Append(VisibleText(line));
    out.Put('\n');
  }
}

void WriteChunkText(const TChunkDump& dump, TOutputBuffer& out) {
  std::string range = dump.View.RangeCaption;
  for (char& character : range)
    if (character == '\r') character = '\n';
  std::string lines = dump.View.IdCaption + '\n' + range + '\n';
  for (const std::string& line : dump.Lines) lines += line + '\n';
  // Escaped line by line, so that only the breaks put here stay breaks.
  std::size_t start = 0;
  for (std::size_t end = lines.find('\n'); end != std::string::npos; start = end + 1, end = lines.find('\n', start)) {
    out.Append(VisibleText(std::string_view(lines).substr(start, end - start)));
    out.Put('\n');
  }
}

// The window of the node's data in the file. A negative size has no data;
// a window that begins past their end is a usage error.
TFileRange DataRange(const TDumpRequest& request, const TOpenedFile& file, NodeId node, TReadError& noData) {
  const TInfo info = file.Tree().Info(node);
  if (info.FullSize() < 0) noData = "Chunk size " + std::to_string(info.ChunkSize) + " is negative: no data.";
  const std::optional<TFileRange> range = WindowRange(info, request.Window);
  if (!range)
    throw EUsage("offset " + std::to_string(request.Window.Offset) + " is past the end of node " +
                 std::to_string(node) + "'s " + std::to_string(std::max<std::int64_t>(info.FullSize(), 0)) +
                 " bytes of data");
  return *range;
}

// Streams the range to the sink; a file that ends inside it gives what it
// holds and the message.
TReadError StreamData(const TOpenedFile& file, const TFileRange& range, const TByteSink& sink) {
  try {
    // Through the walked file, so that one replaced since the walk, or
    // changed while it is read, is not read as if it were the walked one.
    if (range.Length > 0) StreamRange(file.Walked(), range, sink);
  } catch (const Exception& error) {  // a failed read, or a file changed since the walk
    return ErrorBoxText(error.Message);
  }
  return std::nullopt;
}

// Splitting the blocks keeps the text made of each piece small.
constexpr std::size_t kHexPiece = 64 * 1024;

TReadError WriteHex(const TDumpRequest& request, const TOpenedFile& file, NodeId node, TOutputBuffer& out) {
  TReadError noData;
  const TFileRange range = DataRange(request, file, node, noData);
  if (noData) return noData;
  TOffsetDump dump(range);
  std::string lines;
  const TReadError failure = StreamData(file, range, [&](const unsigned char* data, std::size_t length) {
    for (std::size_t done = 0; done < length; done += kHexPiece) {
      lines.clear();
      dump.Add(data + done, std::min(kHexPiece, length - done), lines);
      out.Append(lines);
      out.EndPiece();
    }
  });
  lines.clear();
  dump.Finish(lines);
  out.Append(lines);
  return failure;
}

// The bytes the file holds of the range: a chunk cut short by the file's end
// writes those, and says the rest is missing.
TFileRange PresentPart(const TFileRange& range, std::int64_t fileSize) {
  return {range.Start, std::clamp<std::int64_t>(fileSize - range.Start, 0, range.Length)};
}

// Into the file -o names, through the one writer of a chunk's bytes: nothing
// partial is ever left there, and an older file stays as it was on failure.
TReadError WriteDataFile(const std::string& output, const TOpenedFile& file, const TFileRange& range) {
  try {
    TWalkedFile& walked = file.Walked();
    const TFileRange present = PresentPart(range, walked.Size());
    WriteRangeToFile(walked, present, output);
    if (present.Length < range.Length) return ErrorBoxText(IOErrorMessage(kReadBeyondEndOfFile));
  } catch (const ETargetIsSource&) {
    // The data would be destroyed by their own extraction.
    throw EUsage("the output " + output + " is the file being read");
  } catch (const EWriteFailed& error) {
    return error.Message;
  } catch (const Exception& error) {  // a failed read, or a file changed since the walk
    return ErrorBoxText(error.Message);
  }
  return std::nullopt;
}

TReadError WriteData(const TDumpRequest& request, const TOpenedFile& file, NodeId node, std::ostream& out) {
  TReadError noData;
  const TFileRange range = DataRange(request, file, node, noData);
  if (!request.OutputName) {
    if (noData) return noData;
    const TReadError failure = StreamData(file, range, [&](const unsigned char* data, std::size_t length) {
      errno = 0;
      if (!out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length)))
        throw EOutput(OutputFailure(out, errno));
    });
    out.flush();
    return failure;
  }
  if (noData) return noData;
  return WriteDataFile(*request.OutputName, file, range);
}

}  // namespace

int DumpChunkView(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  return OnNode(request, &out, err, [&](const TOpenedFile& file, NodeId node) -> TReadError {
    const TChunkDump dump = ViewChunk(file, node);
    if (!request.Json) {
      WriteChunkText(dump, out);
      return dump.Error;
    }
    // The dump's own read decides: the decode may want more of the chunk.
    TDecoding decoding = Decode(file, node);
    if (decoding.Chunk.CutShort) decoding.Error.reset();
    const TReadError failure = dump.Error ? dump.Error : decoding.Error;
    TJsonWriter json(out);
    json.ChunkView(dump.View, dump.Lines, failure ? failure : file.Error, decoding.Chunk, NodePath(file.Tree(), node));
    return failure;
  });
}

std::optional<std::string> WriteFields(const TOpenedFile& file, NodeId node, bool json, TOutputBuffer& out) {
  TDecoding decoding = Decode(file, node);
  DropSaidElsewhere(decoding.Chunk, NodeNotes(file.Tree(), node));
  if (json) {
    TJsonWriter writer(out);
    writer.Fields(decoding.Chunk, decoding.Error ? decoding.Error : file.Error, NodePath(file.Tree(), node));
  } else {
    WriteFieldsText(decoding.Chunk, out);
  }
  return decoding.Error;
}

int DumpFields(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  return OnNode(request, &out, err,
                [&](const TOpenedFile& file, NodeId node) { return WriteFields(file, node, request.Json, out); });
}

int DumpHex(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  return OnNode(request, &out, err,
                [&](const TOpenedFile& file, NodeId node) { return WriteHex(request, file, node, out); });
}

int DumpPlace(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  const TOpenedFile file(request.FileNames.front(), TOpenedFile::kUnchecked);
  if (file.Refused()) {
    Report(err, file.Name, *file.Error);
    return file.ExitCode;
  }
  const std::int64_t size = file.Walked().Origin().Identity.Size;
  if (request.AtOffset >= static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0))) {
    err << UsageErrorText("offset " + std::to_string(request.AtOffset) + " is past the end of the file's " +
                          std::to_string(size) + " bytes");
    return kExitUsage;
  }
  const auto offset = static_cast<std::int64_t>(request.AtOffset);
  const TOffsetPlace place = FindOffset(file.Tree(), offset);
  std::optional<TJsonWriter::TPlaceShown> shown;
  if (place.Node != kNoNode)
    shown = TJsonWriter::TPlaceShown{place.Node, NodePath(file.Tree(), place.Node), file.Tree().Label(place.Node)};
  if (request.Json) {
    TJsonWriter json(out);
    json.Place(offset, shown, OffsetPartName(place.Part));
  } else {
    std::string text = "offset: " + std::to_string(offset) + "\n";
    // The path is escaped already; the label may hold what the terminal must not take.
    text += shown ? "node: " + std::to_string(shown->Node) + "\npath: " + shown->Path +
                        "\nlabel: " + VisibleText(shown->Label) + "\n"
                  : std::string("node: none\n");
    text += std::string("part: ") + OffsetPartName(place.Part) + "\n";
    out.Append(text);
  }
  out.Flush();
  // A walk that failed may have ended before the offset: what it found is said, then why it stopped.
  if (file.Error) Report(err, file.Name, *file.Error);
  return file.ExitCode;
}

int ExtractChunk(const TDumpRequest& request, std::ostream& out, std::ostream& err) {
  return OnNode(request, nullptr, err,
                [&](const TOpenedFile& file, NodeId node) { return WriteData(request, file, node, out); });
}

}  // namespace ostrovane
