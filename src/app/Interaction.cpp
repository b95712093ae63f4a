#include "Interaction.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <memory>

namespace zel::app {

QString QtNameFilter(const DialogFilter& filter) {
  QStringList patterns;
  for (const QString& pattern : filter.patterns) {
    patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
  }
  return filter.text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

namespace {

// Qt's save dialog gives the name in its name field the extension of each entry the person
// selects. Here an entry only adds its extension to a name typed without one (when the name is
// confirmed), so the name is put back as it was before the entry changed. The entry list changes
// its current entry (currentIndexChanged) before it reports the choice (activated), and Qt's own
// handler of the choice, connected when the dialog built its widgets, runs before this one.
void KeepTypedName(QFileDialog& dialog) {
  auto* entries = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (entries == nullptr || name == nullptr) return;
  auto before = std::make_shared<QString>();
  QObject::connect(entries, &QComboBox::currentIndexChanged, name,
                   [name, before] { *before = name->text(); });
  QObject::connect(entries, &QComboBox::activated, name, [name, before] {
    if (name->text() != *before) name->setText(*before);
  });
}

}  // namespace

std::unique_ptr<QFileDialog> MakeQtFileDialog(QWidget* parent, const FileDialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  // Qt's own dialog on every desktop, so that the entries read exactly as they are given; the
  // patterns stay hidden behind each entry's text.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  const bool open = request.kind == DialogKind::Open;
  dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setWindowTitle(open ? QCoreApplication::translate("Zelmara", "Open")
                              : QCoreApplication::translate("Zelmara", "Save As"));
  QStringList names;
  for (const DialogFilter& filter : request.filters)
    names << QtNameFilter(filter);
  dialog->setNameFilters(names);
  if (request.selected_filter >= 0 && request.selected_filter < names.size()) {
    dialog->selectNameFilter(names[request.selected_filter]);
  }
  if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);
  if (!request.file_name.isEmpty()) dialog->selectFile(request.file_name);
  if (!open) KeepTypedName(*dialog);
  return dialog;
}

std::optional<FileDialogAnswer> QtInteraction::RunFileDialog(QWidget* parent,
                                                             const FileDialogRequest& request) {
  const auto dialog = MakeQtFileDialog(parent, request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  FileDialogAnswer answer;
  answer.path = files.first();
  answer.selected_filter = request.selected_filter;
  // Qt names the selected entry by its whole filter or, with the patterns hidden, by its text.
  const QString selected = dialog->selectedNameFilter();
  for (int i = 0; i < request.filters.size(); ++i) {
    if (QtNameFilter(request.filters[i]).simplified() == selected ||
        request.filters[i].text.simplified() == selected) {
      answer.selected_filter = i;
      break;
    }
  }
  return answer;
}

void QtInteraction::ShowError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                  QMessageBox::Ok, parent);
  box.exec();
}

void QtInteraction::SetBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

}  // namespace zel::app
