/*
 * Keeps a file dialog's entry list, selected entry and last confirmed path between uses. Request
 * turns that state into a FileDialogRequest. Execute passes the request to the Interaction and, on
 * a confirmed answer, stores the returned entry and path; for a save dialog it first gives the
 * name a default extension through WithDefaultExtension. ToDialogFilters converts the image
 * layer's entries into dialog entries.
 */
#include "ImageFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

namespace zel::app {

ImageFileDialog::ImageFileDialog(DialogKind kind, QList<DialogFilter> filters,
                                 Interaction& interaction, QWidget* parent)
    : kind_(kind), filters_(std::move(filters)), interaction_(interaction), parent_(parent) {}

void ImageFileDialog::SetFilterIndex(int index) {
  // An index out of range, such as one an answer reports for an entry it could not match, is
  // ignored and the previous selection stays.
  if (index >= 0 && index < filters_.size()) filter_index_ = index;
}

FileDialogRequest ImageFileDialog::Request() const {
  FileDialogRequest request;
  request.kind = kind_;
  request.filters = filters_;
  request.selected_filter = filter_index_;
  // Before any path has been confirmed, the dialog starts in the Pictures folder if that exists,
  // else in the home folder.
  if (file_name_.isEmpty()) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    request.directory = QDir(pictures).exists() ? pictures : QDir::homePath();
  } else {
    const QFileInfo last(file_name_);
    request.directory = last.absolutePath();
    // Only a save dialog proposes the last name; an open dialog just starts in that name's folder.
    if (kind_ == DialogKind::Save) request.file_name = last.fileName();
  }
  return request;
}

bool ImageFileDialog::Execute() {
  const std::optional<FileDialogAnswer> answer = interaction_.RunFileDialog(parent_, Request());
  if (!answer || answer->path.isEmpty()) return false;
  SetFilterIndex(answer->selected_filter);
  file_name_ = answer->path;
  // The bound check covers an empty entry list, where index 0 names no entry.
  if (kind_ == DialogKind::Save && filter_index_ < filters_.size()) {
    file_name_ = WithDefaultExtension(file_name_, filters_[filter_index_]);
  }
  return true;
}

QList<DialogFilter> ToDialogFilters(const std::vector<io::FilterEntry>& entries) {
  QList<DialogFilter> filters;
  filters.reserve(static_cast<qsizetype>(entries.size()));
  for (const io::FilterEntry& entry : entries) {
    DialogFilter filter;
    filter.text = QString::fromStdString(entry.text);
    for (const std::string& pattern : entry.patterns) {
      filter.patterns << QString::fromStdString(pattern);
    }
    filters << filter;
  }
  return filters;
}

QString WithDefaultExtension(const QString& path, const DialogFilter& entry) {
  if (entry.patterns.isEmpty()) return path;
  const QString& pattern = entry.patterns.first();
  // Only a pattern of the form *.x, with at least one character after the dot, gives an extension;
  // "*.*" yields "*" and is refused by the next check.
  if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3) return path;
  const QString extension = pattern.mid(2);
  if (extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?'))) return path;

  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty()) return path;
  // A leading dot marks a hidden file, not an extension; a trailing dot is no extension either.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Examples with *.tga: photo.png stays as it is; photo becomes photo.tga; photo. becomes
  // photo.tga; .hidden becomes .hidden.tga.
  if (dot > 0 && dot < name.size() - 1) return path;
  const QString stem = name.endsWith(QLatin1Char('.')) && name.size() > 1 ? path.chopped(1) : path;
  return stem + QLatin1Char('.') + extension;
}

}  // namespace zel::app
