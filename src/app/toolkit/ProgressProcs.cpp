/*
 * Connects the movie toolbox's progress calls to a dialog and a cancel question. The toolbox calls
 * the static Procedure, which recovers the object from the refcon and passes the call to Progress.
 * User interface work goes through ProgressServices, whose functions may be empty, and the
 * defaults built here supply the real dialog, key poll and message box.
 */
#include "app/toolkit/ProgressProcs.h"

#include "dialogs/DialogLayer.h"
#include "ui/AbortKeyPoll.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"
#include "ui/UiResources.h"

namespace {

class DialogPort final : public ProgressDialogPort {
 public:
  DialogPort() : dialog_(kProgressDialogTemplate, kStrProgressTitle, nullptr) {}
  void Update(short kind, const std::string& text, float fraction) override {
    dialog_.Update(0, kind, text.c_str(), fraction);
  }
  void Repaint() override { dialog_.UpdateWindow(); }

 private:
  CPSProgressDialog dialog_;
};

}  // namespace

bool ProgressAbortKeyPressed() {
  ui::InputState& input = ui::CurrentInputState();
  const std::vector<ui::KeyStroke> keys = input.TakePendingKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (ui::AbortKeyPoll::IsAbortKey(keys[i]) && keys[i].vk != VK_RETURN) {
      // Keys up to and including the abort key are used up; when no abort key is found, none of
      // the taken keys are put back.
      input.RestoreKeys(i + 1);
      return true;
    }
  }
  return false;
}

ProgressServices DefaultProgressServices() {
  ProgressServices s;
  s.openDialog = [] { return std::make_unique<DialogPort>(); };
  s.abortKeyPressed = &ProgressAbortKeyPressed;
  s.askCancel = [](const std::string& question) {
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  s.loadString = [](UINT id) { return LoadString(id); };
  return s;
}

CQTProgressProc::CQTProgressProc(Movie movie, UINT textId, bool cancellable,
                                 ProgressServices services)
    : movie_(movie), textId_(textId), cancellable_(cancellable), services_(std::move(services)) {
  if (movie_ != nullptr) {
    // The toolbox holds this object's raw address, so the object must not move while installed,
    // and the destructor removes the procedure.
    SetMovieProgressProc(movie_, &CQTProgressProc::Procedure, reinterpret_cast<long>(this));
  }
}

CQTProgressProc::~CQTProgressProc() {
  if (movie_ != nullptr) SetMovieProgressProc(movie_, nullptr, 0);
}

OSErr CQTProgressProc::Procedure(Movie, int16_t message, int16_t, Fixed fraction, long refcon) {
  auto* self = reinterpret_cast<CQTProgressProc*>(refcon);
  return self != nullptr ? self->Progress(message, fraction) : OSErr(0);
}

OSErr CQTProgressProc::Progress(int16_t message, Fixed fractionDone) {
  switch (message) {
    case movieProgressOpen:
      dialog_ = services_.openDialog ? services_.openDialog() : nullptr;
      if (dialog_ != nullptr) {
        dialog_->Update(0, services_.loadString ? services_.loadString(textId_) : "", 0.0f);
      }
      break;
    case movieProgressUpdatePercent:
      // Fixed carries 16 fraction bits: 0x8000 is 32768, which gives 0.5.
      if (dialog_ != nullptr) dialog_->Update(1, "", float(fractionDone) / 65536.0f);
      break;
    case movieProgressClose:
      // The operation is complete: no question may turn it into a failure.
      dialog_.reset();
      return 0;
    default:
      break;
  }
  // The order matters: an operation that can't be cancelled never polls, so its waiting keys are
  // not consumed. Open and update calls both get here, so even the first call can cancel.
  if (!cancellable_ || !services_.abortKeyPressed || !services_.abortKeyPressed()) return 0;
  const std::string question =
      services_.loadString ? services_.loadString(kStrCancelOperationQuestion) : std::string();
  if (services_.askCancel && services_.askCancel(question)) return userCanceledErr;
  // The operation goes on after a No, and the dialog is redrawn where the question may have
  // covered it.
  if (dialog_ != nullptr) dialog_->Repaint();
  return 0;
}
