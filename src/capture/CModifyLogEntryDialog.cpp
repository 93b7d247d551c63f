/*
 * Edits a logged clip by comparing two snapshots of it. OnInitDialog fills the controls from the
 * clip; OnOK checks the range, takes the clip's present entry as the before state, overlays what
 * the controls hold and posts a task carrying both. The clip is changed by the task's Apply, not
 * by the dialog, so doing, undoing and redoing share one path. ModifyLogEntry is the way in: it
 * picks the timecode format and reports whether anything changed.
 */
#include "capture/CModifyLogEntryDialog.h"

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "capture/CTapeIDDialog.h"
#include "capture/CaptureStrings.h"
#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/CTask.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {
constexpr long kStrOutNotAfterIn = 24699;

// A log entry as the dialog shows it: the clip's name, the tape it is tied
// to and its range on the tape (end exclusive).
struct LogEntry {
  std::string name;
  NLMediaObject* tape = nullptr;
  int32_t start = 0, end = 0;
  // Compares all members, the tape by its pointer. A member added later joins the test for changes
  // in OnOK by itself.
  bool operator==(const LogEntry&) const = default;
};

// One change of a log entry as one undo step: Do and Redo give the clip the
// new entry, Undo the one it had.
class CLogEntryTask : public CTask {
 public:
  // Both entries are kept by value, but the editor and the clip are merely referred to and must
  // outlive the task.
  CLogEntryTask(NLProjectEditor& editor, NLMediaObject* clip, LogEntry before, LogEntry after)
      : CTask(kUndoLogEntry),
        editor_(editor),
        clip_(clip),
        before_(std::move(before)),
        after_(std::move(after)) {}
  void Do() override { Apply(after_); }
  bool Undo() override {
    Apply(before_);
    return CTask::Undo();
  }
  bool Redo() override {
    Apply(after_);
    return CTask::Redo();
  }

 private:
  // Brings the clip to the given entry, whichever direction that is. The name is set and announced
  // only if it differs, while the range is set each time.
  void Apply(const LogEntry& entry) {
    if (entry.name != clip_->GetName()) {
      clip_->SetName(entry.name.c_str());
      editor_.NotifyItem(kNoticeBinItemChanged, clip_);
    }
    // The tape is two references away: the clip refers to a file object, and that one to its tape.
    NLMediaObject* file = clip_->GetRefMediaObject();
    if (entry.tape && file && file->GetRefMediaObject() != entry.tape)
      editor_.SetMasterClipTape(clip_, entry.tape);
    editor_.SetMasterClipRange(clip_, entry.start, entry.end);
  }

  NLProjectEditor& editor_;
  NLMediaObject* clip_;
  LogEntry before_, after_;
};

// The clip knows its tape by name, so the object is looked up in the project's header. Without a
// header or a tape name the entry's tape stays null. A start of 100 and a length of 50 give the
// range 100 to 150, with 150 outside it.
LogEntry EntryOf(NLProjectEditor& editor, NLMediaObject* clip) {
  LogEntry entry;
  entry.name = clip->GetName();
  const std::string tape = clip->GetTapeName();
  if (NLHeader* header = editor.GetHeader(); header && !tape.empty())
    entry.tape = header->FindTapeByName(tape.c_str());
  entry.start = clip->GetPhysStart();
  entry.end = entry.start + clip->GetPhysLength();
  return entry;
}
}  // namespace

CModifyLogEntryDialog::CModifyLogEntryDialog(NLProjectEditor& editor, NLMediaObject* clip,
                                             short fps, bool dropFrame, CWnd* parent)
    : CDialog(kDlgModifyLogEntry, parent),
      editor_(editor),
      clip_(clip),
      fps_(fps),
      dropFrame_(dropFrame) {}

CModifyLogEntryDialog::~CModifyLogEntryDialog() = default;

bool CModifyLogEntryDialog::OnInitDialog() {
  // Without a clip the timecode fields are never created; OnOK recognises this by in_ being null
  // and cancels.
  if (!clip_) return true;
  SetDlgItemText(kName, clip_->GetName());
  if (auto* tapes = dynamic_cast<CComboBox*>(GetDlgItem(kTape))) {
    const std::string tape = clip_->GetTapeName();
    for (const std::string& name : ProjectTapeNames(editor_)) {
      const int at = tapes->AddString(name);
      if (name == tape) tapes->SetCurSel(at);
    }
  }
  const long in = clip_->GetPhysStart(), out = in + clip_->GetPhysLength();
  // Attaches a timecode edit to a control the dialog already has, then gives it the limits, the
  // format and the start value.
  auto field = [&](std::unique_ptr<CSMPTEdit>& f, int id, long value) {
    f = std::make_unique<CSMPTEdit>();
    f->SubclassField(UINT(id), this);
    f->Setup(nullptr, value, 0, INT32_MAX, fps_, dropFrame_);
    f->GetLogic().SetValue(float(value), true);
  };
  field(in_, kIn, in);
  field(out_, kOut, out);
  return true;
}

// Parses the text now in the control, so a value typed just before OK counts even if the field has
// not lost the focus. Both edits must exist, which OnOK checks before calling this.
long CModifyLogEntryDialog::FieldFrames(int id) {
  CSMPTEdit* f = id == kIn ? in_.get() : out_.get();
  return long(f->GetLogic().ParseText(GetDlgItemText(id)));
}

void CModifyLogEntryDialog::OnOK() {
  if (!clip_ || !in_) {
    EndDialog(IDCANCEL);
    return;
  }
  const long in = FieldFrames(kIn), out = FieldFrames(kOut);
  // The out point is exclusive: 100 to 100 would be empty and is refused, 100 to 101 is one frame.
  // The upper limit keeps the casts to 32 bits below exact.
  if (in < 0 || out <= in || out > INT32_MAX) {
    AfxMessageBox(LoadAppString(kStrOutNotAfterIn), MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kOut)->SetFocus();
    return;
  }
  const LogEntry before = EntryOf(editor_, clip_);
  // Starting from a copy means that an empty name or no chosen tape keeps what the clip had.
  LogEntry after = before;
  std::string name = GetDlgItemText(kName);
  if (name.size() > kNameChars) name.resize(kNameChars);
  if (!name.empty()) after.name = name;
  auto* tapes = dynamic_cast<CComboBox*>(GetDlgItem(kTape));
  const int at = tapes ? tapes->GetCurSel() : -1;
  if (at >= 0 && editor_.GetHeader()) {
    const std::string tape = tapes->GetLBText(at);
    if (NLMediaObject* object = editor_.GetHeader()->FindTapeByName(tape.c_str()))
      after.tape = object;
  }
  after.start = int32_t(in);
  after.end = int32_t(out);
  // An entry left as it was is no change: no undo step, the project as it was.
  changed_ = !(after == before);
  // The task is handed over to the editor and not deleted here.
  if (changed_) editor_.PostTask(new CLogEntryTask(editor_, clip_, before, after));
  EndDialog(IDOK);
}

bool CModifyLogEntryDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return CDialog::PreTranslateMessage(msg);
  // The order in which Enter walks the fields; after the last it wraps to the first, as (3 + 1) %
  // 4 is 0.
  static constexpr int kOrder[] = {kName, kTape, kIn, kOut};
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    CWnd* w = GetDlgItem(kOrder[i]);
    if (w && w->GetSafeHwnd() == msg->hwnd) {
      // Leaving a timecode field commits its text.
      GetDlgItem(kOrder[(i + 1) % std::size(kOrder)])->SetFocus();
      return true;
    }
  }
  // Enter anywhere else, such as on a button, keeps its usual dialog meaning.
  return CDialog::PreTranslateMessage(msg);
}

// Refuses a missing clip or one that is not a master clip. PAL is counted at 25 frames, NTSC at 30
// with drop-frame.
bool ModifyLogEntry(NLProjectEditor& editor, NLMediaObject* clip, bool pal, CWnd* parent) {
  if (!clip || !clip->IsMaster()) return false;
  CModifyLogEntryDialog dialog(editor, clip, pal ? 25 : 30, !pal, parent);
  return dialog.DoModal() == IDOK && dialog.Changed();
}
