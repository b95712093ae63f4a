// Answers the window's dialogs in a person's place and records what the window asked and showed.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "Interaction.h"

namespace zel::app::test {

class FakeInteraction : public Interaction {
 public:
  // Queues the answer of the next file dialog: confirm `path` with entry `filter` selected (-1
  // keeps the entry the window selected), or cancel.
  void Confirm(const QString& path, int filter = -1) { answers_.push_back(Answer{path, filter}); }
  void Cancel() { answers_.push_back(std::nullopt); }

  std::optional<FileDialogAnswer> RunFileDialog(QWidget*,
                                                const FileDialogRequest& request) override {
    requests.push_back(request);
    events << (request.kind == DialogKind::Open ? QStringLiteral("open dialog")
                                                : QStringLiteral("save dialog"));
    if (answers_.empty()) {
      ++unexpected_dialogs;
      return std::nullopt;
    }
    const std::optional<Answer> answer = answers_.front();
    answers_.pop_front();
    if (!answer) return std::nullopt;
    return FileDialogAnswer{answer->path,
                            answer->filter < 0 ? request.selected_filter : answer->filter};
  }

  void ShowError(QWidget*, const QString& message) override {
    errors << message;
    events << QStringLiteral("error");
    if (busy_depth != 0) ++errors_while_busy;
  }

  void SetBusy(bool busy) override {
    busy_depth += busy ? 1 : -1;
    events << (busy ? QStringLiteral("busy") : QStringLiteral("idle"));
  }

  // Forgets what was recorded so far.
  void Clear() {
    requests.clear();
    errors.clear();
    events.clear();
  }

  QList<FileDialogRequest> requests;
  QStringList errors;
  QStringList events;
  int busy_depth = 0;
  int errors_while_busy = 0;
  int unexpected_dialogs = 0;

 private:
  struct Answer {
    QString path;
    int filter;
  };
  std::deque<std::optional<Answer>> answers_;
};

}  // namespace zel::app::test
