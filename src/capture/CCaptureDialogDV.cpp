#include "capture/CCaptureDialogDV.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "dvlib/DVTimecodes.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "editing/NLProjectEditor.h"
#include "system/Clock.h"
#include "ui/AbortKeyPoll.h"
#include "ui/MessageBox.h"
#include "dv/DVFW.h"

// The deck as the panel sees it.
class CCaptureDialogDV::PanelDeck : public DVDeckPanelLogic::Deck {
 public:
  explicit PanelDeck(NLDevCtrlDV& device) : device_(device) {}
  bool HasSession() override { return GetDeckSessionRef(device_.Handle()) != 0; }
  void Command(int16_t mode) override { DeckCommand(device_.Handle(), mode); }
  int16_t QueryMode() override {
    int16_t mode = kDeckUnknown;
    return GetTransportMode(device_.Handle(), &mode) == 0 ? mode : int16_t(kDeckUnknown);
  }
  void GiveBackFrames() override { DrainDMAFrames(device_.Handle()); }

 private:
  NLDevCtrlDV& device_;
};

CCaptureDialogDV::CCaptureDialogDV(bool pal, std::string captureFolder,
                                   NLRecordDocDV::Services services, NLProjectEditor* editor,
                                   QWidget* parent)
    : QDialog(parent),
      pal_(pal),
      folder_(std::move(captureFolder)),
      services_(std::move(services)),
      editor_(editor) {
  setWindowTitle(tr("Capture"));
  // In the program: wait on the clock, dispatching the device's notices, and
  // stop on the abort keys (Esc, Enter, Ctrl+C, Ctrl+Break).
  if (!services_.idle) {
    services_.idle = [] {
      sys::CurrentClock()->Delay(15);
      DVFWDispatchNotifications();
    };
  }
  if (!services_.stopKey) services_.stopKey = [] { return ui::AbortKeyPoll::Check(); };
  // The capture's errors (a full disk, a movie at its size limit) as message boxes.
  if (!services_.alert) services_.alert = [](long, long message) { AfxMessageBox(UINT(message), MB_OK); };
}

CCaptureDialogDV::~CCaptureDialogDV() = default;

long CCaptureDialogDV::CreateRecordDocument() {
  doc_ = std::make_unique<NLRecordDocDV>(pal_, folder_, services_);
  const DVErr err = doc_->OpenDevice();
  if (err) {
    doc_.reset();
    return err;
  }
  CCaptureDialogLogic::Services ls;
  ls.deckFrame = [this]() -> int32_t {
    uint8_t hmsf[4];
    if (ReadDeckTimecode(doc_->Device().Handle(), hmsf) != 0) return capture::kUnset;
    TimecodeContext context;
    SetTimecodeRate(&context, short(doc_->Device().Fps()), !pal_);
    return dvlib::FrameCount(&context, hmsf);
  };
  logic_ = std::make_unique<CCaptureDialogLogic>(doc_.get(), ls);
  panelDeck_ = std::make_unique<PanelDeck>(doc_->Device());
  panel_ = std::make_unique<DVDeckPanelLogic>(panelDeck_.get());
  panel_->EnableSpace();
  logic_->Init();
  Build();
  Refresh();
  return 0;
}

QPushButton* CCaptureDialogDV::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

void CCaptureDialogDV::Build() {
  using L = CCaptureDialogLogic;
  auto* top = new QVBoxLayout(this);
  timecodeLabel_ = new QLabel(this);
  QFont big = timecodeLabel_->font();
  big.setPointSize(20);
  big.setBold(true);
  timecodeLabel_->setFont(big);
  timecodeLabel_->setStyleSheet("color: rgb(0, 156, 255); background: black; padding: 4px;");
  timecodeLabel_->setAlignment(Qt::AlignCenter);
  top->addWidget(timecodeLabel_);

  auto* deck = new QHBoxLayout;
  const struct {
    int button;
    const char* text;
  } deckButtons[] = {{DVDeckPanelLogic::kBtnRewind, "<<"},  {DVDeckPanelLogic::kBtnPrevFrame, "|<"},
                     {DVDeckPanelLogic::kBtnPlayPause, ">"}, {DVDeckPanelLogic::kBtnStop, "[]"},
                     {DVDeckPanelLogic::kBtnNextFrame, ">|"}, {DVDeckPanelLogic::kBtnFastForward, ">>"}};
  for (const auto& b : deckButtons) {
    auto* button = new QPushButton(tr(b.text), this);
    const int id = b.button;
    connect(button, &QPushButton::clicked, this, [this, id] {
      panel_->MouseDown(id, tick_);
      panel_->Idle(tick_, false, id);
    });
    deck->addWidget(button);
  }
  top->addLayout(deck);

  shuttle_ = new QSlider(Qt::Horizontal, this);
  shuttle_->setRange(-100, 100);
  connect(shuttle_, &QSlider::sliderMoved, this, [this](int v) { logic_->ShuttleMoved(v); });
  connect(shuttle_, &QSlider::sliderReleased, this, [this] {
    logic_->ShuttleEnded();
    shuttle_->setValue(0);
  });
  top->addWidget(shuttle_);

  auto* grid = new QGridLayout;
  auto field = [&](int row, const QString& label, int id, QLineEdit** edit) {
    grid->addWidget(new QLabel(label, this), row, 0);
    *edit = new QLineEdit(this);
    grid->addWidget(*edit, row, 1);
    connect(*edit, &QLineEdit::editingFinished, this, [this, id, edit] {
      logic_->FieldLeft(id, (*edit)->text().toStdString());
      Refresh();
    });
  };
  field(0, tr("Clip name"), L::kClipName, &clipName_);
  field(1, tr("In"), L::kInField, &in_);
  field(2, tr("Out"), L::kOutField, &out_);
  field(3, tr("Duration"), L::kDuration, &duration_);
  top->addLayout(grid);

  auto* commands = new QGridLayout;
  const struct {
    int id;
    const char* text;
  } commandButtons[] = {{L::kMarkIn, "Mark in"},        {L::kMarkOut, "Mark out"},
                        {L::kClearIn, "Clear in"},      {L::kClearOut, "Clear out"},
                        {L::kSeekIn, "Go to in"},       {L::kSeekOut, "Go to out"},
                        {L::kCaptureNow, "Capture now"}, {L::kCaptureRange, "Capture in to out"}};
  int n = 0;
  for (const auto& b : commandButtons) {
    auto* button = new QPushButton(tr(b.text), this);
    button->setAutoDefault(false);
    const int id = b.id;
    buttons_[id] = button;
    connect(button, &QPushButton::clicked, this, [this, id] {
      const bool capture = id == L::kCaptureNow || id == L::kCaptureRange;
      if (logic_->Command(id) && capture) AfterCapture();
      Refresh();
    });
    commands->addWidget(button, n / 2, n % 2);
    ++n;
  }
  top->addLayout(commands);

  freeSpace_ = new QLabel(this);
  captureTime_ = new QLabel(this);
  status_ = new QLabel(this);
  top->addWidget(freeSpace_);
  top->addWidget(captureTime_);
  top->addWidget(status_);

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { IdleUpdate(); });
  timer_->start(pal_ ? 40 : 33);
}

void CCaptureDialogDV::Refresh() {
  using L = CCaptureDialogLogic;
  if (!logic_) return;
  for (auto& [id, button] : buttons_) button->setEnabled(logic_->Enabled(id));
  auto set = [](QLineEdit* e, const std::string& text) {
    if (!e->hasFocus()) e->setText(QString::fromStdString(text));
  };
  set(in_, logic_->Text(L::kInField));
  set(out_, logic_->Text(L::kOutField));
  set(duration_, logic_->Text(L::kDuration));
  set(clipName_, logic_->Text(L::kClipName));
  freeSpace_->setText(tr("Free: %1").arg(QString::fromStdString(logic_->Text(L::kFreeSpace))));
  captureTime_->setText(
      tr("Room for: %1").arg(QString::fromStdString(logic_->Text(L::kCaptureTime))));
  timecodeLabel_->setText(QString::fromStdString(timecode_.Text()));
}

void CCaptureDialogDV::IdleUpdate() {
  if (!doc_ || doc_->IsCaptureRunning()) return;
  tick_ = uint32_t(sys::CurrentClock()->Ticks());
  panel_->Idle(tick_, false, DVDeckPanelLogic::kNoButton);
  int16_t mode = kDeckUnknown;
  const bool session = GetDeckSessionRef(doc_->Device().Handle()) != 0;
  if (session) GetCachedTransportMode(doc_->Device().Handle(), &mode);
  logic_->DeckState(session ? 2 : 1, mode == kDeckPlay ? 6 : 0, tick_);
  uint8_t hmsf[4];
  const bool known = session && ReadDeckTimecode(doc_->Device().Handle(), hmsf) == 0;
  timecode_.SetTimecode(known ? hmsf : nullptr, !pal_);
  Refresh();
}

void CCaptureDialogDV::AfterCapture() {
  const NLCaptureResult& r = logic_->LastCapture();
  if (r.path.empty()) {
    status_->setText(tr("Nothing was captured."));
    return;
  }
  status_->setText(tr("Captured %1 frames.").arg(r.frames));
  if (editor_) {
    doc_->NameCapturedFile(*editor_, r, logic_->Text(CCaptureDialogLogic::kClipName),
                           editor_->GetCurrentBin());
  }
}

void CCaptureDialogDV::keyPressEvent(QKeyEvent* event) {
  using L = CCaptureDialogLogic;
  L::DialogKey key = L::kOther;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = L::kEnter; break;
    case Qt::Key_Escape: key = L::kEscape; break;
    case Qt::Key_Space: key = L::kSpace; break;
    case Qt::Key_Left: key = L::kLeft; break;
    case Qt::Key_Right: key = L::kRight; break;
    case Qt::Key_Up: key = L::kUp; break;
    case Qt::Key_Down: key = L::kDown; break;
    default: break;
  }
  int focus = 0;
  if (focusWidget() == clipName_) focus = L::kClipName;
  if (focusWidget() == in_) focus = L::kInField;
  if (focusWidget() == out_) focus = L::kOutField;
  if (focusWidget() == duration_) focus = L::kDuration;
  switch (logic_ ? logic_->Key(key, focus) : L::kKeyNormal) {
    case L::kKeyConsumed: return;  // Enter and Esc never close the dialog
    case L::kKeyFocusDisplayMode: timecodeLabel_->setFocus(); return;
    case L::kKeyToPanel: {
      const auto m = event->modifiers();
      const int panelKey = key == L::kLeft    ? DVDeckPanelLogic::kKeyLeft
                           : key == L::kRight ? DVDeckPanelLogic::kKeyRight
                           : key == L::kUp    ? DVDeckPanelLogic::kKeyUp
                           : key == L::kDown  ? DVDeckPanelLogic::kKeyDown
                                              : DVDeckPanelLogic::kKeySpace;
      panel_->Key(panelKey, m & Qt::ShiftModifier, m & Qt::ControlModifier, tick_);
      return;
    }
    default: QDialog::keyPressEvent(event);
  }
}
