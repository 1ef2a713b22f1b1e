#include "shell/save_data.h"

#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSaveFile>
#include <memory>
#include <optional>

#include "inspect/chunk_data.h"
#include "model/chunk_tree_model.h"
#include "report/node_report.h"
#include "shell/application.h"

namespace ostrovane {

namespace {

// Above this a save takes long enough to want a way out.
constexpr std::int64_t kProgressAbove = std::int64_t{32} << 20;
constexpr const char* kSaveCaption = "Save data as";

void Tell(const QString& text) { Application->MessageBox(text, Application->Title(), MB_OK); }

// A name that says which chunk the bytes are: its identifier and offset.
QString SuggestedName(const TChunkTreeModel& model, NodeId node) {
  const TInfo info = model.Tree().Info(node);
  QString id = QString::fromStdString(model.Tree().Name(node)).trimmed();
  for (QChar& letter : id)
    if (!letter.isLetterOrNumber()) letter = '-';
  return (id.isEmpty() ? QString("chunk") : id) + "-" + QString::number(info.ChunkPos) + ".bin";
}

std::optional<QString> AskTarget(QWidget* owner, const QString& suggested) {
  QFileDialog dialog(owner, kSaveCaption);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

bool IsTheOpenFile(const QString& target, const TFileOrigin& origin) {
  const TFileIdentity named = IdentityOfName(QFile::encodeName(target).toStdString());
  const TFileIdentity open = origin.Identity.Known() ? origin.Identity : IdentityOfName(origin.FileName);
  return named.Known() && named.Device == open.Device && named.Inode == open.Inode;
}

// Thrown by the sink to end the stream when the user cancels.
struct ESaveCancelled {};

// Copies the bytes as --extract streams them; false when the user cancelled.
bool CopyBytes(TWalkedFile& from, const TFileRange& range, QSaveFile& to, QProgressDialog* progress) {
  std::int64_t done = 0;
  try {
    StreamRange(from, range, [&](const unsigned char* data, std::size_t length) {
      if (to.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length))
        throw Exception("The data could not be written: " + to.errorString().toStdString());
      done += static_cast<std::int64_t>(length);
      if (!progress) return;
      progress->setValue(static_cast<int>(done / kStreamBlock));
      if (progress->wasCanceled()) throw ESaveCancelled{};
    });
  } catch (const ESaveCancelled&) {
    return false;
  }
  return true;
}

std::unique_ptr<QProgressDialog> ProgressFor(QWidget* owner, std::int64_t length) {
  if (length <= kProgressAbove) return nullptr;
  auto progress = std::make_unique<QProgressDialog>("Saving the chunk's data…", "Cancel", 0,
                                                    static_cast<int>(length / kStreamBlock), owner);
  progress->setWindowTitle(Application->Title());
  progress->setWindowModality(Qt::ApplicationModal);
  progress->setMinimumDuration(0);
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  return progress;
}

// Writes the present bytes; false when cancelled or failed (and said so).
bool Write(QWidget* owner, TWalkedFile& walked, const TFileRange& present, const QString& target) {
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    Tell("The data could not be saved as " + target + ": " + out.errorString() + ".");
    return false;
  }
  const std::unique_ptr<QProgressDialog> progress = ProgressFor(owner, present.Length);
  try {
    if (!CopyBytes(walked, present, out, progress.get())) {
      out.cancelWriting();
      return false;
    }
  } catch (const std::exception& error) {
    out.cancelWriting();
    Tell(QString::fromUtf8(error.what()) + ". Nothing was saved.");
    return false;
  }
  if (!out.commit()) {
    Tell("The data could not be saved as " + target + ": " + out.errorString() + ".");
    return false;
  }
  return true;
}

}  // namespace

void SaveChunkData(QWidget* owner, TChunkTreeModel& model, NodeId node) {
  TWalkedFile& walked = model.WalkedFile();
  const TFileIdentity& identity = walked.Origin().Identity;
  const TNodeReport located = LocateNode(model.Tree(), node, identity.Known() ? identity.Size : -1);
  if (!located.Data) {
    Tell("This chunk has no data: its size " + QString::number(located.Size) + " is negative.");
    return;
  }
  const std::optional<QString> target = AskTarget(owner, SuggestedName(model, node));
  if (!target) return;
  if (IsTheOpenFile(*target, walked.Origin())) {
    Tell("This is the open file: its chunks are not saved over it. Choose another name.");
    return;
  }
  try {
    walked.CheckUnchanged();
  } catch (const EFileChanged& change) {
    Tell(QString::fromStdString(change.Message) + ". Nothing was saved.");
    return;
  }
  const std::int64_t length = located.Data->End - located.Data->Start;
  const std::int64_t present = located.DataPresent.value_or(length);
  if (!Write(owner, walked, {located.Data->Start, present}, *target)) return;
  if (present < length)
    Tell(QString("The file ends inside this chunk's data: the %1 bytes it holds were saved, and the last %2 bytes "
                 "are missing.")
             .arg(present)
             .arg(length - present));
}

}  // namespace ostrovane
