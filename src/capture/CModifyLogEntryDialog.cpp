#include "capture/CModifyLogEntryDialog.h"

#include <climits>

#include "capture/CTapeIDDialog.h"
#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {
constexpr long kStrOutNotAfterIn = 24699;
constexpr size_t kNameChars = 260;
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
  if (in < 0 || out <= in) {
    AfxMessageBox(LoadAppString(kStrOutNotAfterIn), MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kOut)->SetFocus();
    return;
  }
  std::string name = GetDlgItemText(kName);
  if (name.size() > kNameChars) name.resize(kNameChars);
  if (!name.empty() && name != clip_->GetName()) {
    clip_->SetName(name.c_str());
    editor_.NotifyItem(kNoticeBinItemChanged, clip_);
  }
  auto* tapes = dynamic_cast<CComboBox*>(GetDlgItem(kTape));
  const int at = tapes ? tapes->GetCurSel() : -1;
  if (at >= 0 && editor_.GetHeader()) {
    const std::string tape = tapes->GetLBText(at);
    NLMediaObject* object = editor_.GetHeader()->FindTapeByName(tape.c_str());
    if (object && tape != clip_->GetTapeName()) editor_.SetMasterClipTape(clip_, object);
  }
  editor_.SetMasterClipRange(clip_, int32_t(in), int32_t(out));
  editor_.PostTask(nullptr);
  EndDialog(IDOK);
}

bool CModifyLogEntryDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return CDialog::PreTranslateMessage(msg);
  static constexpr int kOrder[] = {kName, kTape, kIn, kOut};
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    CWnd* w = GetDlgItem(kOrder[i]);
    if (w && w->GetSafeHwnd() == msg->hwnd) {
      // Leaving a timecode field commits its text.
      GetDlgItem(kOrder[(i + 1) % std::size(kOrder)])->SetFocus();
      return true;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

bool ModifyLogEntry(NLProjectEditor& editor, NLMediaObject* clip, bool pal, CWnd* parent) {
  if (!clip || !clip->IsMaster()) return false;
  CModifyLogEntryDialog dialog(editor, clip, pal ? 25 : 30, !pal, parent);
  return dialog.DoModal() == IDOK;
}
