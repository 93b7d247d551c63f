/*
 * Saves part of a movie to disk in one of two forms, with a dialog to choose between them.
 * RunMovieSave drives it: it makes two trimmed copies, one with sound alone, estimates the file
 * sizes for each, lets CCustomSaveFile collect the choice, then hands the matching copy to
 * SaveMovieCopy. Output goes to a part file that takes the final name as the last step, and a
 * failure reports the step it happened in.
 */
#include "monitor/MovieSave.h"

#include "system/PartFiles.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/toolkit/ProgressProcs.h"
#include "foundation/Utilities.h"
#include "monitor/MonitorText.h"
#include "toolbox/ResourceFormat.h"
#include "ui/CButton.h"
#include "ui/Cursors.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

constexpr long kStrSaveTitle = 20507;
constexpr long kStrSaveProgress = 20509;
constexpr long kStrSaveFailed = 20551;
constexpr long kStrMovieFilter = 21526;

// Every failing return of SaveMovieCopy goes through here, so the part file is cleared away in one
// place. The removal's own error is dropped because the part may not exist yet.
ExportResult Failed(ExportStep step, OSErr error, const std::string& part) {
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  ExportResult r;
  r.error = error;
  r.failedStep = step;
  return r;
}

struct Progress {
  const ExportProgress* report;
  bool cancelled = false;
};

// Fixed is 16.16, so 0x8000 divided by 65536 reports 0.5. A false answer from the report stops the
// export; without a report the work runs on unasked.
OSErr OnProgress(Movie, int16_t message, int16_t, Fixed percent, long refcon) {
  auto* state = reinterpret_cast<Progress*>(refcon);
  if (message == movieProgressUpdatePercent && state->report && *state->report &&
      !(*state->report)(percent / 65536.0)) {
    state->cancelled = true;
    return userCanceledErr;
  }
  return noErr;
}

}  // namespace

Movie CopyForSave(Movie movie, MovieTime start, MovieTime duration, bool soundOnly) {
  if (!movie) return nullptr;
  MovieTime oldStart = 0, oldDuration = 0;
  // The copy is taken through the movie's own selection, so the old selection is put back before
  // the result is even checked.
  GetMovieSelection(movie, &oldStart, &oldDuration);
  SetMovieSelection(movie, start, duration);
  Movie copy = CopyMovieSelection(movie);
  SetMovieSelection(movie, oldStart, oldDuration);
  if (!copy) return nullptr;
  // Disabled tracks, and with soundOnly every track but sound, go.
  for (long i = GetMovieTrackCount(copy); i >= 1; --i) {
    // Counted from the last track down, since disposing one renumbers those after it.
    Track track = GetMovieIndTrack(copy, i);
    if (!track) continue;
    OSType type = 0;
    GetMediaHandlerDescription(GetTrackMedia(track), &type, nullptr, nullptr);
    if (!GetTrackEnabled(track) || (soundOnly && type != SoundMediaType)) DisposeMovieTrack(track);
  }
  return copy;
}

SaveEstimate EstimateSave(Movie copy, bool soundOnly) {
  SaveEstimate e;
  if (!copy) return e;
  Handle h = NewHandle(0);
  if (h && PutMovieIntoHandle(copy, h) == noErr) e.normal = static_cast<uint64_t>(GetHandleSize(h)) + 5120;
  if (h) DisposeHandle(h);
  // A negative size counts as 0 before the cast to unsigned. With sound alone, 1000000 data bytes
  // give 1065536.
  const long data = GetMovieDataSize(copy, 0, GetMovieDuration(copy));
  e.selfContained = static_cast<uint64_t>(std::max<long>(0, data)) + (soundOnly ? 65536 : 524288);
  return e;
}

ExportResult SaveMovieCopy(Movie copy, const std::string& path, bool selfContained,
                           const ExportProgress& progress) {
  const std::string part = ExportPartPath(path);
  if (!copy || path.empty()) return Failed(ExportStep::Prepare, paramErr, part);
  sys::HeldFile hold;
  if (!hold.Hold(part)) return Failed(ExportStep::CreateFile, ioErr, part);
  FSSpec spec;
  PathToFSSpec(part, &spec);
  if (selfContained) {
    Progress state{&progress};
    SetMovieProgressProc(copy, &OnProgress, reinterpret_cast<long>(&state));
    Movie flat = FlattenMovieData(copy, flattenAddMovieToDataFork | flattenActiveTracksOnly, &spec,
                                  FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile);
    // Read before the next toolbox call, which would replace the error.
    const OSErr err = GetMoviesError();
    // The callback holds a pointer to state on this stack frame, so it must be removed before
    // state goes.
    SetMovieProgressProc(copy, nullptr, 0);
    // A cancel seen by the callback outranks the toolbox code, so the caller can tell it from a
    // real failure.
    if (!flat) return Failed(ExportStep::WritePictures, state.cancelled ? userCanceledErr : err, part);
    DisposeMovie(flat);
  } else {
    // A movie that refers to the media where they are.
    int16_t file = 0;
    OSErr err = CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0,
                                createMovieFileDeleteCurFile | createMovieFileDontCreateMovie, &file, nullptr);
    if (err != noErr) return Failed(ExportStep::CreateFile, err, part);
    int16_t resId = movieInDataForkResID;
    err = AddMovieResource(copy, file, &resId, nullptr);
    // The file is closed even when adding the movie failed, and the first of the two errors is the
    // one reported.
    const OSErr closed = CloseMovieFile(file);
    if (err == noErr) err = closed;
    if (err != noErr) return Failed(ExportStep::Finish, err, part);
  }
  if (sys::SyncAndRename(part, path) != 0) return Failed(ExportStep::Rename, ioErr, part);
  return {};
}

// ---------------------------------------------------------------- dialog

CCustomSaveFile::CCustomSaveFile(const std::string& path, SaveEstimate all, SaveEstimate sound, CWnd* parent)
    : CFileDialog(false, "mov", path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  Text(kStrMovieFilter).c_str(), parent),
      all_(all),
      sound_(sound) {
  m_ofn.templateId = kDlgSavePanel;
  m_ofn.title = Text(kStrSaveTitle);
}

// Ends with a folder change made by hand, so the free space is looked up from the start;
// lastVolume_ is still empty then and matches no volume.
void CCustomSaveFile::OnInitDone() {
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kCtlSaveNormally))) b->SetCheck(selfContained_ ? 0 : 1);
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kCtlSaveSelfContained))) b->SetCheck(selfContained_ ? 1 : 0);
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kCtlSaveSoundOnly))) b->SetCheck(soundOnly_ ? 1 : 0);
  ShowEstimates();
  OnFolderChange();
}

// A missing control leaves its field as it was. The normal button needs no read, since normal is
// simply not self-contained.
void CCustomSaveFile::ReadControls() {
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kCtlSaveSelfContained))) selfContained_ = b->GetCheck() != 0;
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kCtlSaveSoundOnly))) soundOnly_ = b->GetCheck() != 0;
}

void CCustomSaveFile::ShowEstimates() {
  const SaveEstimate& e = soundOnly_ ? sound_ : all_;
  SetDlgItemText(kCtlSaveNormalSize, FormatEstimate(e.normal));
  SetDlgItemText(kCtlSaveSelfContainedSize, FormatEstimate(e.selfContained));
}

void CCustomSaveFile::OnFolderChange() {
  const std::string folder = GetFolderPath();
  if (folder.empty()) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return;
  const std::string volume = std::to_string(static_cast<unsigned long long>(info.st_dev));
  if (volume == lastVolume_) return;
  lastVolume_ = volume;
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  std::string text;
  if (!ec) {
    // size holds a length byte followed by the text: a first byte of 3 means the three characters
    // from size + 1. The available bytes go in as kilobytes, 1048576 becoming 1024.
    unsigned char size[256] = {};
    FormatByteSize(size, static_cast<int64_t>(space.available / 1024));
    text.assign(reinterpret_cast<const char*>(size + 1), size[0]);
  }
  SetDlgItemText(kCtlSaveFreeSpace, text);
  if (CWnd* marker = GetDlgItem(kCtlSaveFreeSpaceMarker)) marker->ShowWindow(text.empty() ? SW_HIDE : SW_SHOW);
}

bool CCustomSaveFile::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == kCtlSaveSoundOnly || id == kCtlSaveNormally || id == kCtlSaveSelfContained)) {
    ReadControls();
    ShowEstimates();
    return true;
  }
  return CFileDialog::OnCommand(wParam, lParam);
}

bool RunMovieSave(Movie movie, MovieTime start, MovieTime duration, const std::string& defaultPath, CWnd* parent) {
  Movie all = CopyForSave(movie, start, duration, false);
  Movie sound = CopyForSave(movie, start, duration, true);
  // Frees both copies on each return below, including the one that exists when the other could not
  // be made.
  struct Dispose {
    Movie a, b;
    ~Dispose() {
      if (a) DisposeMovie(a);
      if (b) DisposeMovie(b);
    }
  } dispose{all, sound};
  if (!all || !sound) {
    AfxMessageBox(toolbox::FormatResource(kStrSaveFailed, std::string(ExportStepName(ExportStep::Prepare))),
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  CCustomSaveFile dialog(defaultPath, EstimateSave(all, false), EstimateSave(sound, true), parent);
  if (dialog.DoModal() != IDOK) return false;
  std::string path = dialog.GetPathName();
  ExportResult result;
  {
    // The block ends the wait cursor and the progress before a failure message opens.
    CWaitCursor wait;
    FractionProgress progress(static_cast<UINT>(kStrSaveProgress));
    result = SaveMovieCopy(dialog.SoundOnly() ? sound : all, path, dialog.SelfContained(),
                           [&](double fraction) { return progress.Report(fraction); });
  }
  if (result.ok()) return true;
  if (result.error != userCanceledErr)
    AfxMessageBox(ExportFailureText(kStrSaveFailed, result),
                  MB_OK | MB_ICONEXCLAMATION);
  return false;
}
