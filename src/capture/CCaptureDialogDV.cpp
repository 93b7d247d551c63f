// The DV library's headers come before Qt's keyword macros.
#include "dv/DVFW.h"
#include "capture/CaptureStrings.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "capture/CCaptureDialogDV.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "app/CaptureSound.h"
#include "app/DVDriver.h"
#include "capture/CBatchDialogs.h"
#include "capture/CTapeIDDialog.h"
#include "capture/NLBatchCapture.h"
#include "capture/NLWinLogFile.h"

#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "model/ModelServices.h"
#include "system/Clock.h"
#include "toolbox/ResourceFormat.h"
#include "ui/AbortKeyPoll.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/CDC.h"
#include "ui/UiConstants.h"
// Qt's keyword macros come last.
#include <QImage>

namespace {
// A batch's deck searching the tape: what it seeks, the deck's timecode and
// the seconds so far; or, over blank tape, what it seeks and the seconds.
constexpr long kStrSearchingAt = 24646, kStrSearchingBlank = 24647;

constexpr long kStrDataRate = 24595, kStrCaptured = 24596, kStrNothingCaptured = 24597;
constexpr long kStrKeepCapture = 24598, kStrCaptureDiscarded = 24599, kStrTape = 24696;
constexpr long kStrTapeNotNamed = 24700, kStrNotCapturedNoTape = 24701;
constexpr long kStrNameTapeToCapture = 24702, kStrNameTapeToLog = 24703;
constexpr long kStrNoSignal = 24600, kStrNoInPoint = 24614;
constexpr long kStrLogIsAt = 24781, kStrCapturedSoFar = 25234;
constexpr UINT_PTR kIdleTimer = 1;
using L = CCaptureDialogLogic;
// The buttons the logic enables.
constexpr int kCommandButtons[] = {L::kMarkIn,     L::kMarkOut,      L::kClearIn,
                                   L::kClearOut,   L::kSeekIn,       L::kSeekOut,
                                   L::kCaptureNow, L::kCaptureRange, L::kBatchCapture,
                                   L::kPlayInOut,  L::kLogClip};
}  // namespace

// The deck as the panel sees it.
class CCaptureDialogDV::PanelDeck : public DVDeckPanelLogic::Deck {
 public:
  explicit PanelDeck(NLDevCtrlDV& device) : device_(device) {}
  bool HasSession() override { return GetDeckSessionRef(device_.Handle()) != 0; }
  void Command(int16_t mode) override {
    DeckCommand(device_.Handle(), mode);
    if (commanded) commanded(mode);
  }
  // The deck's status, as the device control reads it.
  int16_t QueryMode() override {
    NLDeckStatus status;
    return device_.QueryStatus(&status) == 0 ? status.transportMode : int16_t(kDeckUnknown);
  }
  void GiveBackFrames() override { DrainDMAFrames(device_.Handle()); }

  std::function<void(int16_t mode)> commanded;  // after each command sent

 private:
  NLDevCtrlDV& device_;
};

// A timecode field that tells the window when the user leaves it.
class CCaptureDialogDV::TimeField : public CSMPTEdit {
 public:
  std::function<void()> left;

 protected:
  FieldInputHooks Hooks() override {
    FieldInputHooks h = CSMPTEdit::Hooks();
    h.focusOut = [this, out = h.focusOut] {
      if (out) out();
      if (left) left();
    };
    return h;
  }
};

// The live picture.
class CCaptureDialogDV::PreviewWnd : public CWnd {
 public:
  explicit PreviewWnd(const NLDVPreview& preview) : preview_(preview) {}
  void OnPaint() override {
    CPaintDC dc(this);
    Draw(&dc);
  }
  void Redraw() {
    CClientDC dc(this);
    Draw(&dc);
  }

 private:
  void Draw(CDC* dc) {
    const QImage image(preview_.Pixels(), preview_.Width(), preview_.Height(),
                       preview_.Width() * 4, QImage::Format_RGB32);
    dc->DrawImage(0, 0, image);
  }
  const NLDVPreview& preview_;
};

CCaptureDialogDV::CCaptureDialogDV(bool pal, std::string captureFolder,
                                   NLRecordDocDV::Services services, NLProjectEditor* editor,
                                   CWnd* parent)
    : CDialog(kDlgCapture, parent),
      pal_(pal),
      folder_(std::move(captureFolder)),
      services_(std::move(services)),
      editor_(editor) {
  // In the program: wait on the clock, dispatching the device's notices, and
  // stop on the abort keys (Esc, Enter, Ctrl+C, Ctrl+Break).
  if (!services_.idle) {
    services_.idle = [] {
      sys::CurrentClock()->Delay(15);
      DVFWDispatchNotifications();
    };
  }
  if (!services_.stopKey) services_.stopKey = [] { return ui::AbortKeyPoll::Check(); };
  // A batch also stops at its progress's Cancel.
  services_.stopKey = [this, key = services_.stopKey] {
    const bool pressed = key && key();
    return pressed || (batchProgress_ != nullptr && batchProgress_->Cancelled());
  };
  // The capture's errors (a full disk, a movie at its size limit) and the
  // deck's warnings (another rate than the project's) as message boxes.
  if (!services_.alert) {
    services_.alert = [](long, long message, const std::vector<std::string>& args) {
      const std::string text = args.empty() ? LoadAppString(message)
                               : args.size() == 1
                                   ? toolbox::FormatResource(message, args[0])
                                   : toolbox::FormatResource(message, args[0], args[1]);
      AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    };
  }
  // While a capture waits, the window shows what it takes.
  services_.idle = [this, wait = services_.idle] {
    wait();
    CaptureIdle();
  };
}

CWnd* CCaptureDialogDV::PreviewWindow() const { return previewWnd_.get(); }

void CCaptureDialogDV::CaptureIdle() {
  if (!IsWindow()) return;
  if (previewDirty_ && previewWnd_) {
    previewWnd_->Redraw();
    previewDirty_ = false;
  }
  if (capturedDirty_) {
    ShowCaptured(capturedFrames_);
    capturedDirty_ = false;
  }
  if (batchProgress_ != nullptr) ShowBatchSearch();
  timecodeWnd_.Refresh();
}

void CCaptureDialogDV::ShowBatchSearch() {
  DeckCueProgress cue;
  if (GetDeckCueProgress(doc_->Device().Handle(), &cue) != kDVNoErr) return;
  // A cue of a moment is no search to tell of.
  if (!cue.active || cue.ticks < 60) {
    if (searchShown_) batchProgress_->ShowSearch({});
    searchShown_ = false;
    return;
  }
  const auto timecode = [this](const uint8_t hmsf[4]) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", hmsf[0], hmsf[1], hmsf[2],
                  pal_ ? ':' : ';', hmsf[3]);
    return std::string(text);
  };
  const std::string seconds = std::to_string(cue.ticks / 60);
  batchProgress_->ShowSearch(
      cue.read ? toolbox::FormatResource(kStrSearchingAt, timecode(cue.target), timecode(cue.deck),
                                         seconds)
               : toolbox::FormatResource(kStrSearchingBlank, timecode(cue.target), seconds));
  if (cue.read) timecodeWnd_.Logic().SetTimecode(cue.deck, !pal_);
  searchShown_ = true;
}

void CCaptureDialogDV::ShowCaptured(long frames) {
  if (!IsWindow()) return;
  unsigned char text[16] = {};
  FramesToTimecodeText(frames, text, short(doc_ ? doc_->Fps() : 30), false);
  SetDlgItemText(kCaptured,
                 toolbox::FormatResource(kStrCapturedSoFar,
                                         std::string(reinterpret_cast<char*>(text + 1), text[0]),
                                         frames));
  // Drawn now: while a capture runs no paint event comes.
  if (CWnd* readout = GetDlgItem(kCaptured)) readout->UpdateWindow();
}

void CCaptureDialogDV::ShowNewestFrame() {
  const DVHandle h = doc_->Device().Handle();
  uint32_t token = 0, kept = 0, length = 0, keptLength = 0;
  uint8_t *frame = nullptr, *keptFrame = nullptr;
  bool have = false;
  // Every frame waiting goes back at once but the newest.
  while (GetDMAFrameOut(h, &token, &frame, &length) == 0) {
    if (have) PutDMAFrameIn(h, kept);
    kept = token, keptFrame = frame, keptLength = length;
    have = true;
  }
  if (!have) return;
  if (preview_->Show(keptFrame, keptLength) && previewWnd_) previewWnd_->Redraw();
  // Whether a tape plays or a camera sends its live pictures: the frames tell.
  int16_t mode = kDeckUnknown;
  GetCachedTransportMode(h, &mode);
  UpdateDVTapeState(h, keptFrame, mode);
  // Its recording date and time: for the timecode view's other modes and
  // the deck panel's search for the next recording.
  uint8_t date[4], time[4];
  if (GetDVRecordingDate(h, keptFrame, date) == 0 && GetDVRecordingTime(h, keptFrame, time) == 0) {
    timecodeWnd_.Logic().SetDate(date[3], date[2], date[0], date[1]);
    timecodeWnd_.Logic().SetTime(time[0], time[1], time[2]);
    panel_->FrameArrived(date[3], date[2], date[0], time[0], time[1], time[2], Tick());
  }
  PutDMAFrameIn(h, kept);
}

CCaptureDialogDV::~CCaptureDialogDV() {
  if (doc_) RemoveDependency(doc_.get());
  // The deck is let go before the project's live output takes the driver.
  doc_.reset();
  ResumeLiveOutput();
}

void CCaptureDialogDV::SuspendLiveOutput() {
  if (liveOutputSuspended_ || !gPreferences || !gPreferences->GetLiveOutput1()) return;
  if (const auto& stop = GetDVOutputHooks().stop) stop(false);
  liveOutputSuspended_ = true;
}

void CCaptureDialogDV::ResumeLiveOutput() {
  if (!liveOutputSuspended_) return;
  liveOutputSuspended_ = false;
  if (const auto& start = GetDVOutputHooks().start) start(true);
}

long CCaptureDialogDV::CreateRecordDocument() {
  // The project's live output and the capture share the DV device.
  SuspendLiveOutput();
  doc_ = std::make_unique<NLRecordDocDV>(pal_, folder_, services_);
  const DVErr err = doc_->OpenDevice();
  if (err) {
    doc_.reset();
    return err;
  }
  if (gPreferences) doc_->SetPolicy(NLCapturePolicy::FromPreferences(*gPreferences));
  TakeMargins();
  TakeSound();
  doc_->SetCaptureFolders(CaptureFolders());
  AddDependency(doc_.get());
  CCaptureDialogLogic::Services ls;
  // Mark In and Mark Out take the deck's position as the device control
  // reads it into its device value.
  ls.deckFrame = [this]() -> int32_t {
    doc_->Device().ReadPosition();
    return doc_->Device().GetDeviceValue();
  };
  ls.tapeEnd = [this] { return doc_->Device().TapeEnd(); };
  ls.tell = [](const std::string& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); };
  ls.message = [](long a, long b) {
    AfxMessageBox(LoadAppString(a) + "\n" + LoadAppString(b), MB_OK | MB_ICONEXCLAMATION);
  };
  logic_ = std::make_unique<CCaptureDialogLogic>(doc_.get(), ls);
  panelDeck_ = std::make_unique<PanelDeck>(doc_->Device());
  panelDeck_->commanded = [this](int16_t mode) {
    if (!logic_) return;
    logic_->DeckCommanded(mode == kDeckPlay, Tick());
    Refresh();
  };
  panel_ = std::make_unique<DVDeckPanelLogic>(panelDeck_.get());
  panel_->EnableSpace();
  preview_ = std::make_unique<NLDVPreview>(pal_);
  doc_->SetFrameListener([this](const uint8_t* frame, uint32_t length) {
    if (countCaptured_) {
      ++capturedFrames_;
      capturedDirty_ = true;
    }
    if (preview_->Show(frame, length)) previewDirty_ = true;
    uint8_t hmsf[4];
    if (GetDVFrameTimecode(doc_->Device().Handle(), frame, hmsf) == 0)
      timecodeWnd_.Logic().SetTimecode(hmsf, !pal_);
  });
  logic_->Init();
  doc_->SetClipName(logic_->Text(L::kClipName));
  return 0;
}

void CCaptureDialogDV::TakeSound() {
  if (gPreferences) doc_->SetAudioMode(gPreferences->GetCaptureSound());
  if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kSound)))
    box->SetCurSel(CaptureSoundChoiceOfMode(doc_->AudioMode()));
}

void CCaptureDialogDV::SoundChosen() {
  auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kSound));
  if (!box || box->GetCurSel() < 0) return;
  const int mode = CaptureSoundModeOfChoice(box->GetCurSel());
  if (gPreferences) gPreferences->SetCaptureSound(mode);
  doc_->SetAudioMode(mode);
}

NLCaptureMargins CCaptureDialogDV::TakeMargins() {
  NLCaptureMargins margins;
  margins.prerollSeconds = doc_->Device().PrerollSeconds();
  if (gPreferences) {
    margins = NLCaptureMargins::FromPreferences(*gPreferences);
    doc_->Device().SetPrerollSeconds(margins.prerollSeconds);
    doc_->SetHandles(margins.handles);
  }
  return margins;
}

// Captures go to the project's folder, then, as each fills, to the media
// folders of the preferences.
std::vector<std::string> CCaptureDialogDV::CaptureFolders() const {
  std::vector<std::string> folders{folder_};
  if (const NLFSSpecArray* list = gPreferences ? gPreferences->GetFolderList() : nullptr) {
    for (long i = 1; i <= list->GetCount(); ++i) {
      FSSpec spec;
      std::error_code ec;
      const std::string path = list->GetSpec(i, &spec) ? FSSpecPath(spec) : std::string();
      if (!path.empty() && std::filesystem::is_directory(path, ec) &&
          std::find(folders.begin(), folders.end(), path) == folders.end())
        folders.push_back(path);
    }
  }
  return folders;
}

CRect CCaptureDialogDV::PlaceOf(int id) const {
  CRect r;
  if (CWnd* w = GetDlgItem(id)) {
    w->GetWindowRect(&r);
    ScreenToClient(&r);
  }
  return r;
}

uint32_t CCaptureDialogDV::Tick() const { return uint32_t(sys::CurrentClock()->Ticks()); }

bool CCaptureDialogDV::OnInitDialog() {
  if (!logic_) return false;
  const CRect timecode = PlaceOf(kTimecodePlace), panel = PlaceOf(kPanelPlace);
  for (int id : {kTimecodePlace, kPanelPlace})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  timecodeWnd_.CreateView(timecode.TopLeft(), this, kTimecodeView);
  const CRect place = PlaceOf(kPreviewPlace);
  const int pw = preview_->Width(), ph = preview_->Height();
  const int px = place.left + (place.Width() - pw) / 2, py = place.top + (place.Height() - ph) / 2;
  previewWnd_ = std::make_unique<PreviewWnd>(*preview_);
  previewWnd_->CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                        CRect(px, py, px + pw, py + ph), this, kPreview);
  panelWnd_.CreatePanel(panel.TopLeft(), this, kDeckPanel, panel_.get());
  const CRect slider(panel.left, panel.top + DVDeckPanelLogic::kHeight + 4,
                     panel.left + DVDeckPanelLogic::kWidth, panel.top + DVDeckPanelLogic::kHeight + 28);
  shuttle_.CreateSlider(WS_VISIBLE | WS_TABSTOP, slider, this, kShuttle);
  shuttle_.Setup(nullptr, nullptr, 0, -100, 100, 1);

  const short fps = short(doc_->Fps());
  auto field = [&](std::unique_ptr<TimeField>& f, int id) {
    f = std::make_unique<TimeField>();
    f->SubclassField(UINT(id), this);
    f->Setup(nullptr, long(capture::kUnset), 0, INT32_MAX, fps, !pal_);
    f->left = [this, id] { FieldCommitted(id); };
  };
  field(in_, L::kInField);
  field(out_, L::kOutField);
  field(duration_, L::kDuration);
  SetDlgItemText(L::kClipName, logic_->Text(L::kClipName));
  if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kSound))) FillCaptureSoundChoices(*box);
  TakeSound();
  SetTimer(kIdleTimer, pal_ ? 40 : 33);
  ShowTape();
  RefreshFields();
  Refresh();
  return true;
}

void CCaptureDialogDV::OnDestroy() {
  KillTimer(kIdleTimer);
  CDialog::OnDestroy();
}

void CCaptureDialogDV::OnTimer(UINT_PTR id) {
  if (id == kIdleTimer) IdleUpdate();
}

void CCaptureDialogDV::Refresh() {
  if (!logic_ || !IsWindow()) return;
  for (int id : kCommandButtons)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!capturing_ && logic_->Enabled(id));
  SetDlgItemText(L::kFreeSpace, logic_->Text(L::kFreeSpace));
  SetDlgItemText(L::kCaptureTime, logic_->Text(L::kCaptureTime));
}

void CCaptureDialogDV::RefreshFields() {
  if (!doc_ || !in_ || !in_->IsWindow()) return;
  const capture::CaptureRange& r = doc_->Range();
  const std::pair<TimeField*, int32_t> fields[] = {
      {in_.get(), r.in}, {out_.get(), r.out}, {duration_.get(), r.duration}};
  for (const auto& [f, frames] : fields) {
    // A field being typed in keeps the user's text.
    if (f->GetLogic().HasFocus() && f->GetLogic().IsModified()) continue;
    f->GetLogic().SetValue(float(frames), true);
  }
}

void CCaptureDialogDV::FieldCommitted(int id) {
  if (!logic_) return;
  const std::string text = GetDlgItemText(id);
  if (id == L::kDuration && text.empty()) return;
  logic_->FieldLeft(id, text);
  RefreshFields();
  Refresh();
}

void CCaptureDialogDV::IdleUpdate() {
  if (!doc_ || doc_->IsCaptureRunning() || !IsWindow()) return;
  const uint32_t tick = Tick();
  ShowNewestFrame();
  panelWnd_.Idle(tick);
  int16_t mode = kDeckUnknown;
  // A deck plugged in is paused and told ('dv04'); one unplugged is told.
  doc_->Device().CheckDevice();
  const DVHandle h = doc_->Device().Handle();
  const bool session = GetDeckSessionRef(h) != 0;
  // The deck's transport mode as the device control reports it (asked anew
  // at most every 20 ticks), which keeps Capture Now on while the tape plays.
  NLDeckStatus status;
  if (session && doc_->Device().QueryStatus(&status) == 0) mode = status.transportMode;
  // The tape state read greys the deck panel while no tape plays (notice 6).
  const int16_t tape = session ? doc_->Device().GetTransportState() : int16_t(1);
  logic_->DeckState(tape == 1 ? 1 : 2, mode == kDeckPlay ? 6 : 0, tick, session);
  // The deck's position, through the device control as Mark In and Out take it.
  uint8_t hmsf[4];
  const bool known = session && doc_->Device().ReadPosition(hmsf) != capture::kUnset;
  timecodeWnd_.Logic().SetTimecode(known ? hmsf : nullptr, !pal_);
  timecodeWnd_.Refresh();
  Refresh();
}

bool CCaptureDialogDV::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (id == kSound && HIWORD(wParam) == CBN_SELCHANGE && doc_) {
    SoundChosen();
    return true;
  }
  if (HIWORD(wParam) != BN_CLICKED || !logic_) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case L::kCaptureNow:
    case L::kCaptureRange: {
      // The clip's name is checked before anything is captured.
      if (!logic_->FieldLeft(L::kClipName, GetDlgItemText(L::kClipName))) return true;
      if (!TapeNamedForCapture()) {
        SetDlgItemText(kStatus, LoadAppString(kStrNotCapturedNoTape));
        Refresh();
        return true;
      }
      doc_->SetClipName(logic_->Text(L::kClipName));
      TakeMargins();
      TakeSound();
      SetDlgItemText(kStatus, "");
      // A Capture Now shows the time and frames it has taken as it runs.
      countCaptured_ = id == L::kCaptureNow;
      capturedFrames_ = 0;
      if (countCaptured_)
        ShowCaptured(0);
      else
        SetDlgItemText(kCaptured, "");
      const bool ran = logic_->Command(id);
      countCaptured_ = capturedDirty_ = false;
      if (ran && id == L::kCaptureNow) ShowCaptured(logic_->LastCapture().frames);
      if (ran) AfterCapture();
      Refresh();
      return true;
    }
    case L::kMarkIn:
    case L::kMarkOut:
    case L::kClearIn:
    case L::kClearOut:
    case L::kSeekIn:
    case L::kSeekOut:
      logic_->Command(id);
      RefreshFields();
      Refresh();
      return true;
    case L::kLogClip:
      if (logic_->Enabled(id)) LogClip();
      Refresh();
      return true;
    case kTapeIdentity:
      ChooseTape();
      return true;
    case L::kPlayInOut:
      if (logic_->Enabled(id)) doc_->PlayInToOut();
      Refresh();
      return true;
    case L::kBatchCapture:
      if (logic_->DeckConnected()) RunBatch();
      Refresh();
      return true;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

void CCaptureDialogDV::OnHScroll(UINT code, UINT, CWnd* bar) {
  if (bar != &shuttle_ || !logic_) return;
  if (code == TB_ENDTRACK) {
    logic_->ShuttleEnded();
    shuttle_.SetValue(0, false);
  } else {
    logic_->ShuttleMoved(int(shuttle_.GetValue()));
  }
}

bool CCaptureDialogDV::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || !logic_) return CDialog::PreTranslateMessage(msg);
  L::DialogKey key = L::kOther;
  switch (msg->wParam) {
    case VK_RETURN: key = L::kEnter; break;
    case VK_ESCAPE: key = L::kEscape; break;
    case VK_SPACE: key = L::kSpace; break;
    case VK_LEFT: key = L::kLeft; break;
    case VK_RIGHT: key = L::kRight; break;
    case VK_UP: key = L::kUp; break;
    case VK_DOWN: key = L::kDown; break;
    default: break;
  }
  int focus = 0;
  for (int id : {L::kClipName, L::kInField, L::kOutField, L::kDuration}) {
    CWnd* w = GetDlgItem(id);
    if (w && w->GetSafeHwnd() == msg->hwnd) focus = id;
  }
  // The Sound box keeps its own up and down keys, which step its choices.
  if (CWnd* sound = GetDlgItem(kSound);
      sound && sound->GetSafeHwnd() == msg->hwnd && (key == L::kUp || key == L::kDown))
    return CDialog::PreTranslateMessage(msg);
  switch (logic_->Key(key, focus)) {
    case L::kKeyConsumed: return true;  // Enter and Esc never close the window
    case L::kKeyFocusDisplayMode:
      if (focus != L::kClipName) FieldCommitted(focus);
      timecodeWnd_.SetFocus();
      return true;
    case L::kKeyToPanel: {
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      const int panelKey = key == L::kLeft    ? DVDeckPanelLogic::kKeyLeft
                           : key == L::kRight ? DVDeckPanelLogic::kKeyRight
                           : key == L::kUp    ? DVDeckPanelLogic::kKeyUp
                           : key == L::kDown  ? DVDeckPanelLogic::kKeyDown
                                              : DVDeckPanelLogic::kKeySpace;
      panel_->Key(panelKey, shift, ctrl, Tick());
      return true;
    }
    default: return CDialog::PreTranslateMessage(msg);
  }
}

// The status line says why the capture ended when something other than
// the user or the out point ended it, also when it ended before a frame was
// kept.
void CCaptureDialogDV::AfterCapture() {
  const NLCaptureResult& r = logic_->LastCapture();
  const long ended = r.noSignal                   ? kStrEndedNoSignal
                     : r.error == kDVNoSession    ? kStrEndedUnplugged
                     : r.error == kRecDeckStopped ? kStrEndedTapeEnded
                                                  : 0;
  if (r.error == kDVNotOnDisk) {
    // The movie is kept where the user was told; no clip is made of it.
    SetDlgItemText(kStatus, LoadAppString(kStrNotOnDisk));
    return;
  }
  if (r.path.empty()) {
    SetDlgItemText(kStatus, ended != 0 ? toolbox::FormatResource(ended, 0L)
                            : LoadAppString(r.error == kDVCueTimeout ? kStrNoInPoint
                                                                     : kStrNothingCaptured));
    return;
  }
  std::string said = toolbox::FormatResource(ended != 0 ? ended : kStrCaptured, r.frames);
  // A range whose in point the tape holds no frame of began after the jump
  // over it: the user is told where.
  uint8_t first[4];
  if (r.range && doc_->Device().RangeBeganInJump(first)) {
    char at[16];
    std::snprintf(at, sizeof at, "%02u:%02u:%02u%c%02u", first[0], first[1], first[2],
                  doc_->IsPAL() ? ':' : ';', first[3]);
    said += " " + toolbox::FormatResource(kStrRangeBeganInJump, at);
  }
  SetDlgItemText(kStatus, said);
  if (editor_) {
    doc_->SetTapeName(tape_);
    doc_->NameCapturedFile(*editor_, r, editor_->GetCurrentBin());
  }
}

void CCaptureDialogDV::OnProviderChange(CCollaborator*, long reason, void* info) {
  if (!logic_) return;
  switch (reason) {
    case kRecInMoved:
    case kRecOutMoved:
    case kRecDuration:
    case kRecRangeValidity:
      logic_->RangeChanged();
      RefreshFields();
      Refresh();
      break;
    case kRecRunning:
      capturing_ = info && *NoticePayload<kRecRunning>(reason, info) != 0;
      Refresh();
      break;
    case kRecClipNameAdvanced: {
      const std::string& name = *NoticePayload<kRecClipNameAdvanced>(reason, info);
      logic_->FieldLeft(L::kClipName, name);
      if (IsWindow()) SetDlgItemText(L::kClipName, name);
      break;
    }
    case kRecDataRate:
      if (IsWindow())
        SetDlgItemText(L::kDataRate, toolbox::FormatResource(
                                         kStrDataRate, double(*NoticePayload<kRecDataRate>(reason, info)) / 10.0));
      break;
    case kRecFreeSpaceDone:
      logic_->RefreshFreeSpace();
      Refresh();
      break;
    case kDevNoticeTapeState:
      // No tape (a camera's live pictures): the deck's buttons have nothing
      // to move. Without a deck the panel greys itself.
      if (panel_ && GetDeckSessionRef(doc_->Device().Handle()) != 0) {
        const bool greyed = doc_->Device().TapeState() == 1;
        if (greyed != panel_->Disabled() && panelWnd_.IsWindow()) panelWnd_.Invalidate(false);
        panel_->SetDisabled(greyed);
      }
      break;
    case kRecNoSignalShown:
      if (IsWindow())
        SetDlgItemText(kStatus, info && *NoticePayload<kRecNoSignalShown>(reason, info) ? LoadAppString(kStrNoSignal)
                                                                       : std::string());
      break;
    case kRecQualityReport: {
      NLRecordQualityReport* report = NoticePayload<kRecQualityReport>(reason, info);
      CCaptureErrorDialog dialog(
          report->text + "\n\n" +
              LoadAppString(report->discarded ? kStrCaptureDiscarded : kStrKeepCapture),
          this);
      report->answer = dialog.DoModal() == IDOK && !report->discarded ? 1 : 2;
      break;
    }
    case kRecNameClip: {
      NLRecordNaming* naming = NoticePayload<kRecNameClip>(reason, info);
      CCaptureRenameDialog dialog(naming->clipName, this);
      naming->answer = int(dialog.DoModal());
      if (naming->answer == 1) naming->clipName = dialog.Name();
      break;
    }
    default: break;
  }
}

void CCaptureDialogDV::ShowTape() {
  if (IsWindow())
    SetDlgItemText(kTapeName, tape_.empty() ? LoadAppString(kStrTapeNotNamed)
                                            : toolbox::FormatResource(kStrTape, tape_));
}

bool CCaptureDialogDV::TapeNamedForCapture() {
  // Without a project there is no tape to name; a camera's live pictures
  // come from no tape.
  if (!tape_.empty() || !editor_ || doc_->Device().TapeState() == 1) return true;
  return ChooseTape(kStrNameTapeToCapture);
}

bool CCaptureDialogDV::ChooseTape(long reason) {
  if (!editor_) return false;
  CTapeIDDialog dialog(*editor_, tape_, this, reason != 0 ? LoadAppString(reason) : std::string());
  const bool chosen = dialog.DoModal() == IDOK && !dialog.Name().empty();
  if (chosen) tape_ = dialog.Name();
  // The tape kept may have been renamed or removed in the dialog.
  const std::vector<std::string> tapes = ProjectTapeNames(*editor_);
  if (std::find(tapes.begin(), tapes.end(), tape_) == tapes.end()) tape_.clear();
  ShowTape();
  return chosen;
}

void CCaptureDialogDV::LogClip() {
  if (!editor_ || !doc_->RangeValid()) return;
  // A clip running past the tape's recording could never be captured.
  if (!logic_->RangeOnTape()) return;
  // A clip without a tape could never be captured: the tape comes first.
  if (tape_.empty() && !ChooseTape(kStrNameTapeToLog)) return;
  // The name proposed is the one in the Clip name field, as typed.
  if (!logic_->FieldLeft(L::kClipName, GetDlgItemText(L::kClipName))) return;
  doc_->SetClipName(logic_->Text(L::kClipName));
  CCaptureRenameDialog ask(logic_->Text(L::kClipName), this,
                           CCaptureRenameDialog::Purpose::kLogged);
  if (ask.DoModal() != 1) return;
  doc_->LogClip(*editor_, tape_, ask.Name(), editor_->GetCurrentBin());
  RefreshFields();
}

void CCaptureDialogDV::RunBatch() {
  CBatchDigDecisionDialog decision(this);
  decision.SetFolders([this] { return CaptureFolders(); });
  if (decision.DoModal() != IDOK) return;
  // The folders may have been changed from the dialog.
  doc_->SetCaptureFolders(CaptureFolders());
  std::vector<NLMediaObject*> selected;
  if (decision.Scope() == kBatchSelection && selection_) selected = selection_();
  const std::vector<NLMediaObject*> clips = editor_
                                                ? CollectBatchClips(*editor_, decision.Scope(), selected)
                                                : std::vector<NLMediaObject*>{};
  NLBatchDoneRecord done;
  if (!clips.empty()) {
    CBatchCaptureProgressDialog progress;
    progress.Create(this);
    // Its Cancel is taken while the batch runs; the batch polls for it.
    ui::AbortKeyPoll::TakeInputDuring(progress);
    progress.ShowWindow(SW_SHOW);
    // The progress stays above the capture window, which a question of the
    // batch (a tape to insert) brings up again as it closes.
    progress.BringWindowToTop();
    NLCaptureStatus status;
    NLBatchOptions options;
    options.handles = TakeMargins().handles;
    options.status = &status;
    options.statusChanged = [&] {
      progress.Update(status);
      // Shown now: while a capture runs no paint event comes.
      progress.UpdateWindow();
    };
    // The question is the progress's own: as it closes, the window system
    // gives the progress back the focus, above the capture window.
    options.requestTape = [&progress](const std::string& tape) {
      CInsertTapeDialog ask(tape, &progress);
      const int answer = ask.Ask();
      progress.BringWindowToTop();
      return answer;
    };
    // The batch's log, beside its captures, titled with the project's file.
    NLWinLogFile log;
    std::string base = LoadAppString(kStrCaptureName);
    // Each batch its own log: the logs of earlier batches stay, those of
    // batches killed midway too.
    doc_->RecoverCaptures();
    log.Open(FreshLogBase(doc_->Folder(), base.empty() ? "Capture" : base));
    const NLModelDocument* project = editor_->GetDocument();
    const std::string title =
        project ? std::filesystem::path(project->GetPathName()).filename().string() : std::string();
    if (log.WriteHeader(title)) options.log = &log;
    struct Watching {
      CCaptureDialogDV& window;
      Watching(CCaptureDialogDV& w, CBatchCaptureProgressDialog* p) : window(w) {
        window.batchProgress_ = p;
      }
      ~Watching() {
        window.batchProgress_ = nullptr;
        window.searchShown_ = false;
      }
    } watching(*this, &progress);
    const NLBatchSummary summary = BatchCapture(*editor_, *doc_, clips, options);
    log.Close();
    progress.DestroyWindow();
    done.stopped = summary.stopped;
    done.captured = summary.captured;
    done.notCaptured = summary.failed + summary.skipped;
    done.text = summary.totals;
    for (const NLBatchSummary::Missed& m : summary.notCaptured)
      done.missed.push_back({m.clip, m.why});
    // Which clips were not captured, and why, is in the log: the box says where.
    if (options.log)
      done.text += "\n" + toolbox::FormatText(LoadAppString(kStrLogIsAt), log.GetLogPath().c_str());
  }
  CBatchDoneDialog(done, this).DoModal();
  logic_->RefreshFreeSpace();
}
