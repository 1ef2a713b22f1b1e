#include "shell/save_repaired.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/chunk_tree_model.h"
#include "repair/repair_copy.h"
#include "shell/application.h"
#include "shell/save_data.h"

namespace ostrovane {

namespace {

constexpr const char* kCaption = "Save repaired copy";

bool IsRepairNote(const TNote& note) {
  switch (note.Kind) {
    case TNoteKind::WaveUnwrittenSizes:
    case TNoteKind::FormShort:
    case TNoteKind::ZeroSizeForm:
    case TNoteKind::TrailingData: return true;
    default: return false;
  }
}

QString Joined(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) text += QString::fromStdString(line) + "\n";
  return text;
}

// The changes, to read and copy, before anything is written.
bool ConfirmChanges(QWidget* owner, const TRepairPlan& plan) {
  QDialog dialog(owner);
  dialog.setObjectName("RepairChanges");
  dialog.setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("A copy is written with these changes; the open file stays as it is.", &dialog));
  auto* changes = new QPlainTextEdit(Joined(RepairChangeLines(plan)), &dialog);
  changes->setReadOnly(true);
  changes->setAccessibleName("Changes");
  changes->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(changes);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
  QPushButton* copy = buttons->addButton("Copy", QDialogButtonBox::ActionRole);
  QObject::connect(copy, &QPushButton::clicked, &dialog,
                   [&plan] { QGuiApplication::clipboard()->setText(Joined(RepairChangeLines(plan))); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(720, 240);
  return dialog.exec() == QDialog::Accepted;
}

QString SuggestedName(const TChunkTreeModel& model) {
  const QFileInfo open(QFile::decodeName(model.Origin().FileName.c_str()));
  const QString suffix = open.suffix().isEmpty() ? QString() : "." + open.suffix();
  return open.completeBaseName() + "-repaired" + suffix;
}

}  // namespace

bool RepairOffered(const TChunkTreeModel& model) {
  const std::vector<TNote>& notes = model.Tree().Notes().List();
  return std::any_of(notes.begin(), notes.end(), IsRepairNote);
}

void SaveRepairedCopy(QWidget* owner, TChunkTreeModel& model) {
  TRepairPlan plan;
  try {
    TWalkedFile& walked = model.WalkedFile();
    walked.CheckUnchanged();
    plan = PlanRepair(walked.File(), walked.Size());
  } catch (const std::exception& error) {  // a failed read, or a file changed since the walk
    Application->MessageBox(QString::fromUtf8(error.what()) + ". Nothing was saved.", Application->Title(),
                            MB_OK | MB_ICONWARNING);
    return;
  }
  if (!plan.Applies()) {
    Application->MessageBox("No repaired copy is made: " + QString::fromStdString(*plan.Refusal) + ".",
                            Application->Title(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!ConfirmChanges(owner, plan)) return;
  const std::optional<QString> target = AskSaveTarget(owner, SuggestedName(model), model.Origin());
  if (!target) return;
  auto write = [plan](TWalkedFile& source, const std::string& name, const TWriteProgress& progress) {
    WriteRepairedCopy(source, plan, name, progress);
  };
  StartSave(*owner, model, write, {plan.CopySize, 0, *target, "the repaired copy", "Saving the repaired copy…"});
}

}  // namespace ostrovane
