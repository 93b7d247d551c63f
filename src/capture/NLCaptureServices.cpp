/*
 * Connects the capture features to the application: command handlers on a document for modifying a
 * logged clip and importing a batch list, and the process-wide command that opens the capture
 * window. Two hooks, a source of selected clips and a media folder editor, are kept as
 * process-wide state and may be empty. The capture command reads them when it runs, so they can be
 * set before or after InstallCaptureServices. MapModifyLogEntryCommand instead keeps its own copy
 * of the source it is given, which a later SetSelectedClipsSource does not change.
 */
#include "capture/NLCaptureServices.h"

#include <filesystem>

#include "app/CMontaqDoc.h"
#include "app/DVDriver.h"
#include "app/CaptureCommand.h"
#include "app/NLOMFDoc.h"
#include "capture/BatchListProgress.h"
#include "capture/CBatchDialogs.h"
#include "capture/CCaptureDialogDV.h"
#include "capture/CModifyLogEntryDialog.h"
#include "capture/NLBatchList.h"
#include "dialogs/DialogLayer.h"
#include "dv/DVFW.h"
#include "editing/NLProjectEditor.h"
#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "ui/CCmdTarget.h"
#include "ui/CFileDialog.h"
#include "ui/MessageBox.h"
#include "ui/CWinApp.h"

namespace capture {

namespace {
// A static inside the function is built on first use, so a setter may run during another file's
// static initialization.
std::function<bool(CMontaqDoc&, CWnd*)>& MediaFolderEditor() {
  static std::function<bool(CMontaqDoc&, CWnd*)> editor;
  return editor;
}
SelectedClipsSource& SelectedClips() {
  static SelectedClipsSource source;
  return source;
}
}  // namespace

void SetSelectedClipsSource(SelectedClipsSource source) { SelectedClips() = std::move(source); }
const SelectedClipsSource& GetSelectedClipsSource() { return SelectedClips(); }

void SetMediaFolderEditor(std::function<bool(CMontaqDoc&, CWnd*)> editor) {
  MediaFolderEditor() = std::move(editor);
}

std::string CaptureFolderFor(const CMontaqDoc& doc) {
  return CaptureFolderFor(doc.GetProjectPreferences());
}

std::string CaptureFolderFor(const NLProjectPreferences* prefs) {
  // The project's media folder when it names one that is there, else the
  // work folder of the preferences.
  if (prefs) return prefs->GetMediaFolder();
  if (gPreferences) {
    gPreferences->CheckWorkFolder();
    return gPreferences->GetWorkFolder();
  }
  // The error_code overload does not throw: if the current directory cannot be read, the result is
  // an empty string.
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// True for a master clip whose referenced media object is a dummy; null, or a master without
// media, gives false.
bool IsLoggedClip(NLMediaObject* clip) {
  NLMediaObject* media = clip && clip->IsMaster() ? clip->GetRefMediaObject() : nullptr;
  return media && media->IsDummy();
}

void MapModifyLogEntryCommand(CMontaqDoc& doc, SelectedClipsSource selection) {
  // Shared by the command and its update handler, so both apply one rule: exactly one clip
  // selected, and that one logged. The source is captured by value because the handlers outlive
  // this call.
  auto loggedClip = [&doc, selection]() -> NLMediaObject* {
    if (!selection || !doc.GetProjectEditor()) return nullptr;
    const std::vector<NLMediaObject*> clips = selection(doc);
    return clips.size() == 1 && IsLoggedClip(clips[0]) ? clips[0] : nullptr;
  };
  doc.MapCommand(kCmdModifyLogEntry, [&doc, loggedClip] {
    // Asked again here, since the selection may have changed since the command was enabled.
    if (NLMediaObject* clip = loggedClip())
      ModifyLogEntry(*doc.GetProjectEditor(), clip, gProjectIsPAL != 0, AfxGetMainWnd());
  });
  doc.MapUpdate(kCmdModifyLogEntry,
                [loggedClip](CCmdUI* ui) { ui->Enable(loggedClip() != nullptr); });
}

void MapImportBatchListCommand(CMontaqDoc& doc) {
  doc.MapCommand(kCmdImportBatchList, [&doc] {
    NLProjectEditor* editor = doc.GetProjectEditor();
    if (!editor) return;
    CFileDialog ask(true, "txt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                    "Batch lists|*.txt|All files|*.*||", AfxGetMainWnd());
    if (ask.DoModal() != IDOK) return;
    const std::string path = ask.GetPathName();
    long error = 0;
    BatchListRefusal refusal;
    {
      // A long list shows its progress; an abort key stops it, and the
      // clips added until then stay.
      BatchListProgressDialog progress;
      try {
        error = ImportBatchList(*editor, path, &refusal,
                                [&](double fraction) { return progress.Tell(fraction); });
      } catch (...) {
        error = kErrBatchListFormat;  // an entry the project could not take
        // With the line back at 0, the failure is reported by its error number below, and no
        // left-out lines are listed.
        refusal = {};
      }
    }
    if (error == userCanceledErr) return;
    const std::string fileName = std::filesystem::path(path).filename().string();
    // A file that cannot be read leaves the line at 0 and takes the numbered message. Every error
    // return leaves the left-out list empty, so the later message only follows a successful
    // import.
    if ((error == kErrBatchListFormat || error == kErrBatchListBinFull) && refusal.line > 0)
      AfxMessageBox(BatchListRefusalText(fileName, refusal), MB_OK | MB_ICONEXCLAMATION);
    else if (error)
      AfxMessageBox(UINT(error), MB_OK | MB_ICONEXCLAMATION);
    // Entries left out for their points are named too; the others are in.
    if (const std::string leftOut = BatchListLeftOutText(fileName, refusal); !leftOut.empty())
      AfxMessageBox(leftOut, MB_OK | MB_ICONEXCLAMATION);
  });
  doc.MapUpdate(kCmdImportBatchList,
                [&doc](CCmdUI* ui) { ui->Enable(doc.GetProjectEditor() != nullptr); });
}

void InstallCaptureServices() {
  SetCaptureCommand([](CMontaqDoc& doc) {
    CCaptureDialogDV dialog(gProjectIsPAL != 0, CaptureFolderFor(doc), {},
                            doc.GetProjectEditor());
    // A deck that cannot be opened is reported and the window not shown;
    // without a DV driver (no FireWire here) the user is told so in words.
    const long opened = dialog.CreateRecordDocument();
    if (opened == kDVFWNotInstalled) {
      ShowErrorBoxId(0, kStrDriverMissing, 0, 1, 0);
      return;
    }
    FailIfError(opened);
    // The source is looked up at each call, and an unset one counts as no selection.
    dialog.SetSelectionSource([&doc] {
      return SelectedClips() ? SelectedClips()(doc) : std::vector<NLMediaObject*>{};
    });
    if (MediaFolderEditor()) {
      CBatchDigDecisionDialog::SetFolderEditor(
          [&doc](CWnd* parent) { return MediaFolderEditor()(doc, parent); });
    }
    dialog.DoModal();
    // The editor is set on the dialog class, not on this dialog, and refers to this document, so
    // it must not stay behind after the window closes.
    CBatchDigDecisionDialog::SetFolderEditor({});
  });
}

}  // namespace capture
