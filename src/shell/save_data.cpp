#include "shell/save_data.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "inspect/chunk_data.h"
#include "inspect/chunk_writer.h"
#include "model/chunk_tree_model.h"
#include "platform/worker_thread.h"
#include "report/node_report.h"
#include "shell/application.h"

namespace ostrovane {

namespace {

// A save that takes longer than this shows its progress and a way out.
constexpr int kProgressAfterMs = 500;
constexpr int kProgressEveryMs = 100;
// How often the window's thread asks whether the copy has ended.
constexpr int kEndAskedEveryMs = 20;
constexpr const char* kSaveCaption = "Save data as";
constexpr const char* kTheOpenFile = "This is the open file: its chunks are not saved over it. Choose another name.";

std::atomic<int> GSavesUnderway{0};

// The boxes of a save carry the icon of what they say: a failure, a warning.
void Tell(const QString& text, unsigned icon) { Application->MessageBox(text, Application->Title(), MB_OK | icon); }

// Within one run the dialog starts in the folder of the last save, or in
// the open file's; nothing of it is kept after the run.
QString GLastSaveFolder;

// The save dialog refuses the open file when a name is confirmed, before
// any question whether to replace it, and stays open for another name.
class TSaveDialog : public QFileDialog {
 public:
  TSaveDialog(QWidget* owner, const TFileOrigin& origin) : QFileDialog(owner, kSaveCaption), Origin(origin) {}

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && IsWalkedFile(QFile::encodeName(chosen.first()).toStdString(), Origin)) {
      Tell(kTheOpenFile, MB_ICONWARNING);
      return;
    }
    QFileDialog::accept();
  }

 private:
  const TFileOrigin& Origin;
};

// A name that says which chunk the bytes are: its identifier and offset.
QString SuggestedName(const TChunkTreeModel& model, NodeId node) {
  const TInfo info = model.Tree().Info(node);
  QString id = QString::fromStdString(model.Tree().Name(node)).trimmed();
  for (QChar& letter : id)
    if (!letter.isLetterOrNumber()) letter = '-';
  return (id.isEmpty() ? QString("chunk") : id) + "-" + QString::number(info.ChunkPos) + ".bin";
}

std::optional<QString> AskTarget(QWidget* owner, const QString& suggested, const TFileOrigin& origin) {
  TSaveDialog dialog(owner, origin);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString openFolder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(origin.FileName))).absolutePath();
  dialog.setDirectory(GLastSaveFolder.isEmpty() ? openFolder : GLastSaveFolder);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString target = dialog.selectedFiles().first();
  GLastSaveFolder = QFileInfo(target).absolutePath();
  return target;
}

// One save: the bytes are copied on a thread of its own, through a file of
// its own, so that the window's readers (the bytes window, tooltips,
// assistive technology) neither wait for it nor share a file with it. It
// ends by itself, or is cancelled by the user, by another file in the
// window, or by the window's closing; either way nothing is left.
class TSaveJob : public QObject {
 public:
  TSaveJob(QWidget& owner, TChunkTreeModel& model, TWriteBytes write, std::int64_t total, std::int64_t missing,
           QString target, QString what, QString saving)
      : QObject(&owner),
        Owner(owner),
        Write(std::move(write)),
        Total(total),
        Missing(missing),
        Target(std::move(target)),
        What(std::move(what)),
        Saving(std::move(saving)),
        Source(model.Origin()) {
    ++GSavesUnderway;
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &TSaveJob::Abandon);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TSaveJob::Abandon);
    owner.installEventFilter(this);
  }
  ~TSaveJob() override {
    Abandon();
    Worker.reset();
    Ended();
  }
  TSaveJob(const TSaveJob&) = delete;
  TSaveJob& operator=(const TSaveJob&) = delete;

  void Start() {
    // Its end is asked after from the window's thread, which gets no call
    // from the worker: nothing of Qt's passes between the two.
    Worker = std::make_unique<TWorkerThread>([this] { Copy(); });
    connect(&EndAsked, &QTimer::timeout, this, [this] {
      if (Worker->Done()) Finished();
    });
    EndAsked.start(kEndAskedEveryMs);
    QTimer::singleShot(kProgressAfterMs, this, &TSaveJob::ShowProgress);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &Owner && event->type() == QEvent::Close) Abandon();
    return false;
  }

 private:
  // On the worker: nothing here touches the window or the model.
  void Copy() {
    try {
      Write(Source, QFile::encodeName(Target).toStdString(), [this](std::int64_t written) {
        Written = written;
        return !Cancelled;
      });
    } catch (const EWriteCancelled&) {
    } catch (const ETargetIsSource&) {
      Failure = kTheOpenFile;
    } catch (const EWriteFailed& error) {
      Failure = What.left(1).toUpper() + What.mid(1) + " could not be saved as " + Target + ": " +
                QString::fromStdString(error.Reason) + ".";
    } catch (const std::bad_alloc&) {
      Failure = "Out of memory. Nothing was saved.";
    } catch (const std::exception& error) {  // a failed read, or a file changed since the walk
      Failure = QString::fromUtf8(error.what()) + ". Nothing was saved.";
    }
  }
  // Whoever ends it now wants no word of it.
  void Abandon() {
    Cancelled = true;
    Silent = true;
  }
  void ShowProgress() {
    if (Worker->Done() || Cancelled) return;
    Progress = std::make_unique<QProgressDialog>(Saving, "Cancel", 0, Blocks(Total), &Owner);
    Progress->setWindowTitle(Application->Title());
    Progress->setWindowModality(Qt::ApplicationModal);
    Progress->setMinimumDuration(0);
    Progress->setAutoClose(false);
    Progress->setAutoReset(false);
    connect(Progress.get(), &QProgressDialog::canceled, this, &TSaveJob::CancelledByUser);
    connect(&ProgressTimer, &QTimer::timeout, this, [this] {
      // Cancel() itself, unlike the button, emits nothing.
      if (Progress->wasCanceled()) return CancelledByUser();
      Progress->setValue(Blocks(Written));
    });
    ProgressTimer.start(kProgressEveryMs);
    Progress->show();
  }
  // The dialog goes at once; the worker stops at its next block.
  void CancelledByUser() {
    Cancelled = true;
    ProgressTimer.stop();
    Progress->hide();
  }
  static int Blocks(std::int64_t bytes) { return static_cast<int>(bytes / static_cast<std::int64_t>(kStreamBlock)); }
  // On the window's thread, once the worker is done.
  void Finished() {
    EndAsked.stop();
    ProgressTimer.stop();
    Progress.reset();
    if (!Silent && !Cancelled) {
      if (Failure)
        Tell(*Failure, MB_ICONSTOP);
      else if (Missing > 0)
        Tell(QString("The file ends inside this chunk's data: the %1 bytes it holds were saved, and the last %2 "
                     "bytes are missing.")
                 .arg(Total)
                 .arg(Missing),
             MB_ICONWARNING);
    }
    Ended();
    deleteLater();
  }
  void Ended() {
    if (!Counted) return;
    Counted = false;
    --GSavesUnderway;
  }

  QWidget& Owner;
  const TWriteBytes Write;
  const std::int64_t Total;
  const std::int64_t Missing;
  const QString Target;
  const QString What;    // "the data", "the repaired copy"
  const QString Saving;  // what the progress says
  TWalkedFile Source;    // the worker's alone
  std::unique_ptr<TWorkerThread> Worker;
  QTimer EndAsked;
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Silent{false};
  std::atomic<std::int64_t> Written{0};
  std::optional<QString> Failure;  // set by the worker, read once it is finished
  std::unique_ptr<QProgressDialog> Progress;
  QTimer ProgressTimer;
  bool Counted = true;  // among the saves underway
};

}  // namespace

void SaveChunkData(QWidget* owner, TChunkTreeModel& model, NodeId node) {
  TWalkedFile& walked = model.WalkedFile();
  const TFileIdentity& identity = walked.Origin().Identity;
  const TNodeReport located = LocateNode(model.Tree(), node, identity.Known() ? identity.Size : -1);
  if (!located.Data) {
    Tell("This chunk has no data: its size " + QString::number(located.Size) + " is negative.", MB_ICONINFORMATION);
    return;
  }
  const std::optional<QString> target = AskSaveTarget(owner, SuggestedName(model, node), walked.Origin());
  if (!target) return;
  try {
    walked.CheckUnchanged();
  } catch (const EFileChanged& change) {
    Tell(QString::fromStdString(change.Message) + ". Nothing was saved.", MB_ICONWARNING);
    return;
  }
  const std::int64_t length = located.Data->End - located.Data->Start;
  const std::int64_t present = located.DataPresent.value_or(length);
  const TFileRange range{located.Data->Start, present};
  auto write = [range](TWalkedFile& source, const std::string& name, const TWriteProgress& progress) {
    WriteRangeToFile(source, range, name, progress);
  };
  StartSave(*owner, model, write, {present, length - present, *target, "the data", "Saving the chunk's data…"});
}

void StartSave(QWidget& owner, TChunkTreeModel& model, const TWriteBytes& write, const TSaveTarget& target) {
  auto* job = new TSaveJob(owner, model, write, target.Total, target.Missing, target.Name, target.What, target.Saving);
  job->Start();
}

std::optional<QString> AskSaveTarget(QWidget* owner, const QString& suggested, const TFileOrigin& origin) {
  // The dialog refuses the open file at once; the worker asks again before it writes.
  return AskTarget(owner, suggested, origin);
}

int SavesUnderway() { return GSavesUnderway; }

}  // namespace ostrovane
