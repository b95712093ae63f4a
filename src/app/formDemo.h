// The main window: an image view on the left, a control panel on the right, and the three commands
// "Open...", "Preview" and "Save As...". The window only wires its controls to the image-file layer
// and to ApplyVoronoi; it holds no pixel or format logic of its own.
#pragma once

#include <QWidget>
#include <exception>
#include <memory>

#include "ImageFileDialog.h"
#include "ImageView.h"
#include "Interaction.h"
#include "TIEBitmap.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;

namespace zel::app {

// The picture as it was loaded. FormCreate creates it and FormDestroy frees it; in between it is
// always the same object. Only "Open..." changes it; "Preview" starts from it every time.
extern std::unique_ptr<TIEBitmap> OrgBmp;

class TfrmZel : public QWidget {
  Q_OBJECT

 public:
  // Design sizes in pixels at 96 dots per inch; Qt scales them with the screen.
  static constexpr int kClientWidth = 774;
  static constexpr int kClientHeight = 588;
  static constexpr int kPanelWidth = 170;
  // "Open..." and "Save As..." keep their top edge this far above the panel's bottom edge.
  static constexpr int kBottomButtonsGap = 38;

  // One window at a time: OrgBmp belongs to it. Without an interaction the real Qt dialogs, message
  // box and cursor are used.
  explicit TfrmZel(std::unique_ptr<Interaction> interaction = nullptr, QWidget* parent = nullptr);
  ~TfrmZel() override;

  // The controls, created from the layout and owned by the window (declaration order as designed).
  QFrame* pnlCtrls = nullptr;
  ImageView* imgView = nullptr;
  QSlider* tbSize = nullptr;
  QSlider* tbRndVar = nullptr;
  QCheckBox* chkEdge = nullptr;
  QCheckBox* chkEmboss = nullptr;
  QLabel* lblVar = nullptr;
  QLabel* lblSize = nullptr;
  QPushButton* btnOpen = nullptr;  // "Save As..."
  QPushButton* btnPreview = nullptr;
  QPushButton* btnSave = nullptr;  // "Open..."
  std::unique_ptr<ImageFileDialog> odDemo;
  std::unique_ptr<ImageFileDialog> sdDemo;

  // Event handlers; the sender is ignored.
  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void btnSaveClick(QObject* Sender);     // "Open..."
  void btnPreviewClick(QObject* Sender);  // "Preview"
  void btnOpenClick(QObject* Sender);     // "Save As..."

  // Opens `path` as "Open..." does once its dialog is confirmed (a file dropped on the window).
  void OpenFile(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void LoadPicture(const QString& path);
  // Runs one command; an error that ends it is shown in a message box and the window goes on.
  template <class Command>
  void RunCommand(Command&& command);
  void ApplicationException(const std::exception& error);

  std::unique_ptr<Interaction> interaction_;
};

// The window's caption.
QString FormCaption();

}  // namespace zel::app
