#pragma once
// The preferences sheet: the project window's fields, playback, media
// drives, draft mode, project, sequencer, live output and capture. The
// project window and playback pages always write their values on OK; the
// other pages only when they were shown. OK without a change leaves the
// open project unmodified.
#include <memory>
#include <string>
#include <vector>

#include "app/project/ProjectWindowPrefs.h"
#include "ui/CPropertySheet.h"

class CMontaqDoc;
class CPresetsUtils;
class CProjectDirector;
class NLPreset;

enum : unsigned {
  kDlgPrefsProjectWindow = 23000,
  kDlgPrefsPlayback = 23001,
  kDlgPrefsMediaDrives = 23002,
  kDlgPrefsDraft = 23003,
  kDlgPrefsProject = 23005,
  kDlgPrefsCapture = 23006,
  kDlgPrefsSequencer = 23008,
  kDlgPrefsLiveOutput = 23010,
  kStrPreferencesCaption = 23011,
  kStrMediaDrivesCaption = 516,  // the capture dialog's entry
};
constexpr int kMediaDrivePageIndex = 2;

class CProjectWindowPrefs : public CPropertyPage {
 public:
  explicit CProjectWindowPrefs(CProjectDirector* director);
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  ProjectWindowPrefs values;

 private:
  CProjectDirector* director_;
};

class CLuminoPlaybackPrefs : public CPropertyPage {
 public:
  CLuminoPlaybackPrefs();
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Groups A, C, D show value 2 - button; group B shows value button + 1.
  int buttonA = 0, buttonB = 0, buttonC = 0, buttonD = 0, option = 0;
};

class CMediaDrivePage : public CPropertyPage {
 public:
  explicit CMediaDrivePage(CMontaqDoc* document);
  bool OnInitDialog() override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The page's working copy of the media-drive list and the chosen folder.
  const std::vector<std::string>& GetDriveList() const { return drives_; }
  std::string GetMediaPath() const;
  const std::string& GetWorkFolder() const { return workFolder_; }

 private:
  void ShowWorkFolder();
  void FillList(int select);
  void EnableButtons();
  std::string DriveLine(const std::string& path) const;

  CMontaqDoc* document_;
  std::string workFolder_;
  std::vector<std::string> drives_;
  int selected_ = -1;
};

class CPenciloPage : public CPropertyPage {
 public:
  CPenciloPage();
  bool OnInitDialog() override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  static constexpr int kFrameSkips[] = {0, 1, 3, 4, 5, 10, 15, 25, 30};
  // The entry of a stored value, -1 when it is none of them.
  static int EntryOf(long frameSkip);
};

class CProjectPrefs : public CPropertyPage {
 public:
  explicit CProjectPrefs(CMontaqDoc* document);
  ~CProjectPrefs() override;
  bool OnInitDialog() override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The listed preset whose file name without folder and extension is the
  // name; null when none (or it cannot be read).
  NLPreset* FindPreset(const std::string& name);
  // The listed preset that holds the project's own settings; null when none.
  NLPreset* FindProjectPreset();
  // The preset the user chose on the page; null while none was chosen.
  NLPreset* GetChosenPreset() const { return chosen_; }

 private:
  CMontaqDoc* document_;
  std::unique_ptr<CPresetsUtils> presets_;
  NLPreset* chosen_ = nullptr;
};

class CSequencerPrefs : public CPropertyPage {
 public:
  explicit CSequencerPrefs(CMontaqDoc* document);
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The top composition's drop-frame timecode (not for PAL projects), the
  // sequencer's video frames, and whether clips dropped from one master
  // clip are linked.
  int dropFrame = 0, showVideoFrames = 0, linkOnDrop = 1;

 private:
  CMontaqDoc* document_;
};

class CPrestoPrefs : public CPropertyPage {
 public:
  CPrestoPrefs();
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  int option1 = 0, option2 = 0, option3 = 0, mode = 0;
};

class CCapturePrefs : public CPropertyPage {
 public:
  explicit CCapturePrefs(CMontaqDoc* document);
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Level v shows button 0 below 33, 1 below 66, else 2; stored 0, 65, 100.
  static int LevelButton(long level);
  static long LevelOfButton(int button);
  int choice1 = 0, choice2 = 0, choice3 = 0, level = 0, option = 0;
  // The sound channels' choice (CaptureSound.h), -1 for none.
  int sound = 1;
  std::string number1, number2;
};

class CPreferencesDialog : public CPropertySheet {
 public:
  // `firstPage` is overridden by the page last closed on.
  CPreferencesDialog(CMontaqDoc* document, unsigned captionId, CWnd* parent = nullptr,
                     int firstPage = 0);
  void SelectPage(int index);
  CMediaDrivePage& GetMediaDrivePage() { return mediaDrives_; }
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Applies every page in the order of their effects; false when a page's
  // check failed (nothing applied then).
  bool ApplyAll();
  // The page the next sheet opens on.
  static int LastPage();
  static void SetLastPage(int index);

  CProjectWindowPrefs projectWindow_;
  CLuminoPlaybackPrefs playback_;
  CMediaDrivePage mediaDrives_;
  CPenciloPage draft_;
  CProjectPrefs project_;
  CSequencerPrefs sequencer_;
  CPrestoPrefs liveOutput_;
  CCapturePrefs capture_;

 private:
  int firstPage_ = 0;
};

// The document's preferences command: the sheet, modal.
void ShowPreferences(CMontaqDoc* document, CWnd* parent = nullptr);
