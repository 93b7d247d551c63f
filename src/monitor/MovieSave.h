#pragma once
// Saving the programme (or its marked part) as a movie file: a normal
// movie that refers to the media it plays, or a self-contained one that
// holds a copy of them; either of every enabled track, or of the enabled
// sound tracks alone. The save dialog shows both sizes before the choice.
// The file is written beside the chosen name and put in place only when it
// is complete.
#include <string>

#include "monitor/MovieExport.h"
#include "ui/CFileDialog.h"

constexpr UINT kDlgSavePanel = 20500;
constexpr int kCtlSaveSoundOnly = 1050;
constexpr int kCtlSaveNormally = 1051;
constexpr int kCtlSaveSelfContained = 1052;
constexpr int kCtlSaveNormalSize = 1055;
constexpr int kCtlSaveSelfContainedSize = 1056;
constexpr int kCtlSaveFreeSpace = 1047;
constexpr int kCtlSaveFreeSpaceMarker = 1049;

// The sizes of both kinds of file (64-bit: a long programme does not wrap).
struct SaveEstimate {
  uint64_t normal = 0;
  uint64_t selfContained = 0;
};

// A new movie of [start, start + duration) of the movie with its enabled
// tracks, or only its enabled sound tracks; null when it cannot be made.
Movie CopyForSave(Movie movie, MovieTime start, MovieTime duration, bool soundOnly);
// Normal: the movie atom and 5120 bytes; self-contained: the data and
// 524288 bytes (65536 for sound alone).
SaveEstimate EstimateSave(Movie copy, bool soundOnly);
// Writes the copy to path; a failure or cancel leaves nothing under it.
ExportResult SaveMovieCopy(Movie copy, const std::string& path, bool selfContained,
                           const ExportProgress& progress = {});

class CCustomSaveFile : public CFileDialog {
 public:
  CCustomSaveFile(const std::string& path, SaveEstimate all, SaveEstimate sound, CWnd* parent = nullptr);
  void OnInitDone() override;
  void OnFolderChange() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool SelfContained() const { return selfContained_; }
  bool SoundOnly() const { return soundOnly_; }

 private:
  void ReadControls();
  void ShowEstimates();

  SaveEstimate all_, sound_;
  bool selfContained_ = false;
  bool soundOnly_ = false;
  std::string lastVolume_;
};

// The save flow: copies, dialog, the file with its progress dialog; a
// failure is reported naming its step. True when a file was written.
bool RunMovieSave(Movie movie, MovieTime start, MovieTime duration, const std::string& defaultPath,
                  CWnd* parent = nullptr);
