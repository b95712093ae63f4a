/*
 * Builds the mosaic window's controls at fixed design positions, keeps the control panel on the
 * right edge as the window is resized, and wires three commands to them. "Open..." (btnSave, or a
 * file dropped on the window) loads a picture into the view and copies it to OrgBmp. "Preview"
 * copies OrgBmp back into the view's picture and applies ApplyVoronoi with the sliders' and check
 * boxes' current values; "Save As..." (btnOpen) writes the view's picture. Each command runs
 * through RunCommand, which shows any std::exception through the interaction and keeps the window
 * open.
 */
#include "formDemo.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSlider>
#include <QUrl>
#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "Effects.h"
#include "ImageIO.h"
#include "VoronoiParams.h"

namespace zel::app {

// Non-null only between FormCreate and FormDestroy, which the window's constructor and destructor
// call.
std::unique_ptr<TIEBitmap> OrgBmp;

namespace {

QString Text(const char* text) {
  return QString::fromUtf8(text);
}

// Range, default, steps and tooltip all come from one parameter record, so the slider offers the
// window's min to max, which may differ from the tool_min to tool_max range that zelmara-cli
// accepts.
QSlider* MakeTrackBar(QWidget* parent, const char* name, const IntParam& param) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QLatin1String(name));
  bar->setRange(param.min, param.max);
  bar->setValue(param.def);
  bar->setSingleStep(1);
  bar->setPageStep(param.page);
  bar->setTickInterval(param.tick);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setAccessibleName(Text(param.label));
  bar->setToolTip(Text(param.help));
  return bar;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const BoolParam& param) {
  auto* box = new QCheckBox(Text(param.label), parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(param.def);
  box->setToolTip(Text(param.help));
  return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(Text(caption), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QKeySequence& shortcut) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  button->setDefault(false);
  // Gives a tooltip such as "Preview (F5)", with the key spelled as the platform shows it.
  button->setToolTip(caption + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
                     QLatin1Char(')'));
  // The shortcut works anywhere in the window and runs the button's command.
  auto* key = new QShortcut(shortcut, button->window());
  // The shortcut is parented to the window, and activating it clicks the button, which emits
  // clicked and so runs the same handler as a mouse press.
  QObject::connect(key, &QShortcut::activated, button, &QPushButton::click);
  return button;
}

// The one local file of a drop, if that is what it carries.
std::optional<QString> DroppedFile(const QMimeData* data) {
  // A drop of several files, of a non-local URL or of an empty path gives nothing, so the whole
  // drop is refused rather than partly opened.
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
  const QString path = urls.first().toLocalFile();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

QString FormCaption() {
  return QStringLiteral("Zelmara - https://zelmara.org");
}

TfrmZel::TfrmZel(std::unique_ptr<Interaction> interaction, QWidget* parent)
    : QWidget(parent), interaction_(std::move(interaction)) {
  // Must happen before CreateControls, which dereferences interaction_ to build both file dialogs.
  if (!interaction_) interaction_ = std::make_unique<QtInteraction>();
  CreateControls();
  FormCreate(this);
}

TfrmZel::~TfrmZel() {
  FormDestroy(this);
}

void TfrmZel::CreateControls() {
  setObjectName(QStringLiteral("frmZel"));
  setWindowTitle(FormCaption());
  // Segoe UI with a character height of 12 pixels (9 points at 96 dots per inch); where Segoe UI is
  // missing the system's sans-serif face takes its place.
  QFont font(QStringLiteral("Segoe UI"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  setFont(font);
  setAcceptDrops(true);

  pnlCtrls = new QFrame(this);
  pnlCtrls->setObjectName(QStringLiteral("pnlCtrls"));
  pnlCtrls->setFrameShape(QFrame::NoFrame);

  imgView = new ImageView(this);
  imgView->setObjectName(QStringLiteral("imgView"));

  lblSize = MakeLabel(pnlCtrls, "lblSize", kCellSizeParam.label);
  tbSize = MakeTrackBar(pnlCtrls, "tbSize", kCellSizeParam);
  lblVar = MakeLabel(pnlCtrls, "lblVar", kRandomnessParam.label);
  tbRndVar = MakeTrackBar(pnlCtrls, "tbRndVar", kRandomnessParam);
  chkEdge = MakeCheckBox(pnlCtrls, "chkEdge", kEdgesParam);
  chkEmboss = MakeCheckBox(pnlCtrls, "chkEmboss", kEmbossParam);
  btnPreview = MakeButton(pnlCtrls, "btnPreview", tr("Preview"), QKeySequence(Qt::Key_F5));
  btnSave = MakeButton(pnlCtrls, "btnSave", tr("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  btnOpen = MakeButton(pnlCtrls, "btnOpen", tr("Save As..."), QKeySequence(Qt::CTRL | Qt::Key_S));

  // Panel-relative design positions; the y of the two bottom buttons is replaced by LayOut on
  // every resize.
  lblSize->setGeometry(7, 24, 20, 15);
  tbSize->setGeometry(7, 40, 150, 45);
  lblVar->setGeometry(7, 96, 68, 15);
  tbRndVar->setGeometry(7, 115, 150, 45);
  chkEdge->setGeometry(7, 176, 97, 17);
  chkEmboss->setGeometry(7, 199, 97, 17);
  btnPreview->setGeometry(7, 238, 75, 25);
  btnSave->setGeometry(7, 550, 75, 25);
  btnOpen->setGeometry(87, 550, 75, 25);
  // The sizes fit the texts in Segoe UI; a wider face widens a label or check box rather than
  // cutting its text off.
  for (QWidget* text : std::initializer_list<QWidget*>{lblSize, lblVar, chkEdge, chkEmboss}) {
    // Only widens: the width becomes the larger of the designed width and the size hint, and the
    // height stays as designed.
    text->resize(std::max(text->width(), text->sizeHint().width()), text->height());
  }

  // Tabbing visits the panel's controls only; the view and the labels take no focus.
  setTabOrder(tbSize, tbRndVar);
  setTabOrder(tbRndVar, chkEdge);
  setTabOrder(chkEdge, chkEmboss);
  setTabOrder(chkEmboss, btnOpen);
  setTabOrder(btnOpen, btnPreview);
  setTabOrder(btnPreview, btnSave);

  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(btnSave); });
  connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(btnPreview); });
  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(btnOpen); });

  odDemo = std::make_unique<ImageFileDialog>(
      DialogKind::Open, ToDialogFilters(io::OpenDialogFilters()), *interaction_, this);
  sdDemo = std::make_unique<ImageFileDialog>(
      DialogKind::Save, ToDialogFilters(io::SaveDialogFilters()), *interaction_, this);

  // LayOut is also called directly, so the panel and view have their geometry before any resize
  // event is delivered.
  resize(kClientWidth, kClientHeight);
  LayOut();
}

void TfrmZel::FormCreate(QObject*) {
  // Throwing here keeps a second window from replacing the first window's loaded picture.
  if (OrgBmp) throw std::logic_error("Zelmara: only one main window can exist at a time");
  OrgBmp = std::make_unique<TIEBitmap>();
}

void TfrmZel::FormDestroy(QObject*) {
  OrgBmp.reset();
}

void TfrmZel::LayOut() {
  const int width = this->width();
  const int height = this->height();
  // At the design size of 774 x 588, panel_left is 604, the view is 604 wide, and buttons_top is
  // 588 - 38 = 550, the designed y. A window narrower than 170 gives a negative panel_left, and
  // the view's width is clamped to 0.
  const int panel_left = width - kPanelWidth;
  pnlCtrls->setGeometry(panel_left, 0, kPanelWidth, height);
  imgView->setGeometry(0, 0, std::max(0, panel_left), height);
  const int buttons_top = height - kBottomButtonsGap;
  btnSave->move(btnSave->x(), buttons_top);
  btnOpen->move(btnOpen->x(), buttons_top);
}

void TfrmZel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

template <class Command>
void TfrmZel::RunCommand(Command&& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    ApplicationException(std::runtime_error("There is not enough memory for this picture."));
  } catch (const std::exception& error) {
    ApplicationException(error);
  }
}

void TfrmZel::ApplicationException(const std::exception& error) {
  interaction_->ShowError(this, QString::fromStdString(error.what()));
}

void TfrmZel::LoadPicture(const QString& path) {
  BusyScope busy(*interaction_);
  // Reads the file into the view's picture and repaints the view, or throws with both unchanged;
  // then the loaded picture is the one every later "Preview" starts from.
  imgView->IO().LoadFromFile(path);
  // Only reached when the load succeeded, so a failed load leaves OrgBmp holding the previous
  // picture.
  OrgBmp->Assign(imgView->IEBitmap());
}

void TfrmZel::btnSaveClick(QObject*) {
  RunCommand([this] {
    // A cancelled dialog changes nothing.
    if (!odDemo->Execute()) return;
    LoadPicture(odDemo->FileName());
  });
}

void TfrmZel::OpenFile(const QString& path) {
  // Capturing path by reference is sound because RunCommand runs the lambda before returning.
  RunCommand([this, &path] { LoadPicture(path); });
}

void TfrmZel::btnPreviewClick(QObject*) {
  RunCommand([this] {
    BusyScope busy(*interaction_);
    TIEBitmap& picture = imgView->IEBitmap();
    try {
      // Each preview restarts from the loaded picture, so effects never stack. With nothing
      // loaded, OrgBmp is the empty bitmap made in FormCreate.
      picture.Assign(*OrgBmp);
      ApplyVoronoi(picture, tbSize->value(), tbRndVar->value(), chkEdge->isChecked(),
                   chkEmboss->isChecked());
    } catch (...) {
      // Show what the picture now holds, which is what "Save As..." would write.
      imgView->Update();
      // Rethrown so that RunCommand shows the error after the view has been repainted.
      throw;
    }
    imgView->Update();
  });
}

void TfrmZel::btnOpenClick(QObject*) {
  RunCommand([this] {
    if (!sdDemo->Execute()) return;
    BusyScope busy(*interaction_);
    // Writes the view's picture rather than OrgBmp: the last preview's result, or the loaded
    // picture when no preview has run since loading.
    imgView->IO().SaveToFile(sdDemo->FileName());
  });
}

void TfrmZel::dragEnterEvent(QDragEnterEvent* event) {
  // Accepting in both enter and move is what lets Qt deliver the drop; an unaccepted drag never
  // reaches dropEvent.
  if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TfrmZel::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TfrmZel::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DroppedFile(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  // Follows the same path as a confirmed "Open..." dialog, so errors are shown in the same way.
  OpenFile(*path);
}

}  // namespace zel::app
