// What the window asks of the person in front of it: the two file dialogs, the error message box
// and the busy cursor. The window talks to these through one interface so that tests can answer in
// the person's place; QtInteraction is the real thing.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace zel::app {

// One entry of a file dialog's list: the text shown and the patterns it selects ("*.jpg").
struct DialogFilter {
  QString text;
  QStringList patterns;

  bool operator==(const DialogFilter&) const = default;
};

enum class DialogKind { Open, Save };

// What a file dialog is asked to show.
struct FileDialogRequest {
  DialogKind kind = DialogKind::Open;
  QList<DialogFilter> filters;
  int selected_filter = 0;  // index into filters
  QString directory;        // folder shown first ("" for the system's choice)
  QString file_name;        // name proposed in the name field ("" for none)
};

// What the person confirmed.
struct FileDialogAnswer {
  QString path;             // the chosen or typed path, as the dialog returns it
  int selected_filter = 0;  // index of the entry selected when the dialog closed
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  // Shows a modal file dialog; nullopt when the person cancels it.
  virtual std::optional<FileDialogAnswer> RunFileDialog(QWidget* parent,
                                                        const FileDialogRequest& request) = 0;
  // Shows an error message in a modal message box and returns when it is closed.
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
  // Tells the person that a command is working (true) or has finished (false). Calls nest.
  virtual void SetBusy(bool busy) = 0;
};

// The real dialogs, message box and cursor of Qt Widgets.
class QtInteraction : public Interaction {
 public:
  std::optional<FileDialogAnswer> RunFileDialog(QWidget* parent,
                                                const FileDialogRequest& request) override;
  void ShowError(QWidget* parent, const QString& message) override;
  void SetBusy(bool busy) override;
};

// The Qt name filter of an entry: its text followed by its patterns in parentheses, which the
// dialog hides, so the person sees the text exactly. "*.*" stands for every file, as "*" does in
// Qt.
QString QtNameFilter(const DialogFilter& filter);

// A Qt file dialog set up for `request`, not yet shown: the entries in order with the requested one
// selected, no question before a file is replaced, no requirement that the named file exist.
std::unique_ptr<QFileDialog> MakeQtFileDialog(QWidget* parent, const FileDialogRequest& request);

// Marks a command as working for the lifetime of the object.
class BusyScope {
 public:
  explicit BusyScope(Interaction& interaction) : interaction_(interaction) {
    interaction_.SetBusy(true);
  }
  ~BusyScope() { interaction_.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Interaction& interaction_;
};

}  // namespace zel::app
