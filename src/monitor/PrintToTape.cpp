#include "monitor/PrintToTape.h"

#include <algorithm>

#include "app/toolkit/FieldLogic.h"
#include "dv/DVOutput.h"
#include "dvlib/DVTicks.h"
#include "dvlib/DVHandle.h"
#include "dvlib/DeckControl.h"
#include "foundation/AppStrings.h"
#include "toolbox/ToolboxTypes.h"
#include "ui/CDialog.h"
#include "ui/CFrameWnd.h"
#include "ui/DataExchange.h"
#include "ui/UiConstants.h"

// After the DV library: its names must not meet the toolkit's macros.
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace {

// The texts of the deck's answers.
constexpr long kStrNoDeck = 20723;
constexpr long kStrDeckRefused = 20724;
constexpr long kStrDeckGone = 20725;
constexpr long kStrPrintFailed = 20726;  // followed by " %ld" with the code

// How long the deck may take to start recording, in ticks.
constexpr uint32_t kRecordTimeout = 5 * 60;

class CPrintToTapeDialog : public CDialog {
 public:
  CPrintToTapeDialog(CWnd* parent, std::string range)
      : CDialog(kDlgPrintToTape, parent), range_(std::move(range)) {}
  bool OnInitDialog() override {
    const bool done = CDialog::OnInitDialog();
    SetDlgItemText(kCtlPrintRange, range_);
    return done;
  }
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kCtlPrintRecord, record); }
  int record = 1;

 private:
  std::string range_;
};

std::string Timecode(int32_t frame, int fps, bool dropFrame) {
  return FramesToTimecodeString(std::max<int32_t>(frame, 0), short(fps > 0 ? fps : 30), dropFrame);
}

}  // namespace

std::string PrintRangeText(int32_t firstFrame, int32_t endFrame, int fps, bool dropFrame) {
  const int32_t frames = std::max<int32_t>(1, endFrame - firstFrame);
  return Timecode(firstFrame, fps, dropFrame) + " to " +
         Timecode(firstFrame + frames, fps, dropFrame) + " (" +
         std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
}

bool AskPrintToTape(CWnd* parent, const std::string& rangeText, bool* record) {
  CPrintToTapeDialog dialog(parent, rangeText);
  dialog.record = *record ? 1 : 0;
  // The keys go back where they were once the dialog is gone.
  QPointer<QWidget> focus = QApplication::focusWidget();
  const INT_PTR answer = dialog.DoModal();
  if (focus != nullptr) focus->setFocus();
  if (answer != IDOK) return false;
  *record = dialog.record != 0;
  return true;
}

DeckRecordSession::DeckRecordSession(bool pal) {
  if (NewDVHandle(&handle_, true, pal) != kDVNoErr) handle_ = nullptr;
  if (handle_ != nullptr && OpenDeckControl(handle_) != kDVNoErr) DisposeDVHandle(&handle_);
}

DeckRecordSession::~DeckRecordSession() {
  Stop();
  if (handle_ == nullptr) return;
  CloseDeckControl(handle_);
  DisposeDVHandle(&handle_);
}

int16_t DeckRecordSession::Start() {
  if (handle_ == nullptr || GetDeckSessionRef(handle_) == 0) return kDVNoSession;
  if (DVErr err = DeckRecord(handle_)) return err;
  // A deck that took the command but never records (the tape ran out,
  // the switch on the cassette) is a refusal too.
  int16_t mode = kDeckUnknown;
  const uint32_t start = dvlib::Ticks();
  do {
    dvlib::DelayTicks(5);
    if (DVErr err = GetTransportMode(handle_, &mode)) return err;
  } while (mode != kDeckRecord && dvlib::Ticks() - start < kRecordTimeout);
  if (mode != kDeckRecord) return kDVRejected;
  recording_ = true;
  return kDVNoErr;
}

void DeckRecordSession::Stop() {
  if (!recording_ || handle_ == nullptr) return;
  recording_ = false;
  // Until the deck says it stopped (a second at most).
  SetTransportMode(handle_, kDeckStop, 60);
}

std::string PrintToTapeFailureText(long code, bool deckRecorded) {
  if (code == noErr || code == userCanceledErr) return {};
  if (code == 2) return {};  // the driver could not be taken: its alert said why
  // No deck at all, or one that went while the frames went out.
  if (code == kDVNoSession || code == dv::kDVOutDeviceGone)
    return LoadAppString(deckRecorded ? kStrDeckGone : kStrNoDeck);
  if (code == kDVRejected) return LoadAppString(kStrDeckRefused);
  return LoadAppString(kStrPrintFailed) + " " + std::to_string(code);
}

std::string PrintingToTapeText(bool recording) {
  return recording ? "Printing to tape: the deck is recording..." : "Printing to tape...";
}

std::string PrintHeldFramesText(uint32_t held) {
  return "The computer could not keep up with the deck: " + std::to_string(held) +
         (held == 1 ? " frame was" : " frames were") +
         " recorded twice in place of the next. Print again with fewer programs running, or "
         "render the programme first.";
}

void ShowPrintStatus(CWnd* window, const std::string& text) {
  auto* frame = dynamic_cast<CFrameWnd*>(window);
  if (!frame) return;
  frame->SetMessageText(text);
  // Painted, but no input taken: nothing may start while the print runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
