// An image file dialog as the window keeps it between uses: its entries, the entry selected and the
// file last chosen. Each Execute shows it through the window's Interaction.
#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "ImageIO.h"
#include "Interaction.h"

class QWidget;

namespace zel::app {

class ImageFileDialog {
 public:
  // `parent` is the window the dialog belongs to; `interaction` shows it.
  ImageFileDialog(DialogKind kind, QList<DialogFilter> filters, Interaction& interaction,
                  QWidget* parent);

  // Shows the dialog. True when the person confirmed a name: FileName() is then the full path,
  // with the selected entry's first extension appended (save dialog) to a name typed without one.
  // False when the dialog was cancelled: nothing changes.
  bool Execute();

  DialogKind Kind() const { return kind_; }
  const QList<DialogFilter>& Filter() const { return filters_; }
  // The path last confirmed ("" before the first use).
  const QString& FileName() const { return file_name_; }

  // The request Execute would make now.
  FileDialogRequest Request() const;

 private:
  // Selects entry `index` (0 = the first) when there is one; the dialog starts with the first and
  // remembers the last one confirmed.
  void SetFilterIndex(int index);

  DialogKind kind_;
  QList<DialogFilter> filters_;
  Interaction& interaction_;
  QWidget* parent_;
  int filter_index_ = 0;
  QString file_name_;
};

// The image-file layer's entries as dialog entries, in the same order.
QList<DialogFilter> ToDialogFilters(const std::vector<io::FilterEntry>& entries);

// `path` with ".ext" appended when its file name has no extension, ext being the first extension
// that `entry` names ("*.tga" gives ".tga"); `path` as it is otherwise or when the entry names
// none.
QString WithDefaultExtension(const QString& path, const DialogFilter& entry);

}  // namespace zel::app
