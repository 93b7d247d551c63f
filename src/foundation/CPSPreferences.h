#pragma once
// The user's program-wide preferences: one object, made by the application
// at start-up (gPreferences), loaded from the settings store and saved back
// at exit. Each value is stored under the text of its string id (see the
// constants below); the pages of the preferences dialog edit them through
// the plain getters and setters.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/NLFSSpecArray.h"
#include "toolbox/FileSpec.h"

// Value names (string ids).
constexpr unsigned kPrefPlaybackA = 19024;
constexpr unsigned kPrefPlaybackC = 19025;
constexpr unsigned kPrefPlaybackD = 19026;
constexpr unsigned kPrefPlaybackB = 19027;
constexpr unsigned kPrefPlaybackFlag = 19028;
constexpr unsigned kPrefLiveOutput1 = 19029;
constexpr unsigned kPrefLiveOutput2 = 19030;
constexpr unsigned kPrefLiveOutput3 = 19076;
constexpr unsigned kPrefLiveOutputMode = 19077;
constexpr unsigned kPrefWorkFolder = 19043;
constexpr unsigned kStrWorkFolderName = 19044;  // the default work folder, in the program folder
constexpr unsigned kPrefDraftFrameSkip = 19060;
constexpr unsigned kPrefCaptureChoice1 = 19066;
constexpr unsigned kPrefCaptureChoice2 = 19067;
constexpr unsigned kPrefCaptureChoice3 = 19068;
constexpr unsigned kPrefCaptureNumber1 = 19069;
constexpr unsigned kPrefCaptureNumber2 = 19070;
constexpr unsigned kPrefCaptureFlag = 19071;
constexpr unsigned kPrefCaptureLevel = 19072;
constexpr unsigned kPrefCaptureCheck = 19073;
constexpr unsigned kPrefCaptureSound = 19074;
constexpr unsigned kPrefMediaFolderEntry = 19080;  // followed by the entry's number, from 1
constexpr unsigned kPrefMediaFolderCount = 19081;
constexpr unsigned kPrefMediaFolder = 19082;

// Failure when no work folder can be found or made.
constexpr long kErrNoWorkFolder = 1060;
// Entries of the media-folder list read at most (a damaged count is not
// trusted further).
constexpr long kMaxMediaFolderEntries = 1000;

class CPSPreferences {
 public:
  CPSPreferences();
  virtual ~CPSPreferences();
  CPSPreferences(const CPSPreferences&) = delete;
  CPSPreferences& operator=(const CPSPreferences&) = delete;

  // Reads every value, with the value held now as its default; then the
  // work folder (checked; when there is none it stays empty, and is asked
  // for again at its first use) and the media folders. The stored list is left as
  // it is: Save rewrites it.
  void Load();
  // Writes every value and the live-output mode (not the two flags derived
  // from it), the work folder when it is there (the one stored stays
  // otherwise) and the media folders, renumbered from 1.
  void Save();

  // Keeps the work folder when it names an existing folder; otherwise makes
  // it the folder named by string kStrWorkFolderName in the user's data
  // folder (created when missing). When that cannot be made the user is
  // told and chooses a folder (the chooser installed); failing that (no
  // chooser, or the user chose none) it fails with kErrNoWorkFolder: the
  // current folder is never taken in silence.
  void CheckWorkFolder();
  // Tells the user that the work folder `wanted` could not be made (errno
  // `error`) and answers the folder chosen instead, "" for none. Installed
  // by the program; tools and tests have none.
  using WorkFolderChooser = std::function<std::string(const std::string& wanted, int error)>;
  static void SetWorkFolderChooser(WorkFolderChooser chooser);
  // CheckWorkFolder, then the folder as a spec (a missing leaf is fine;
  // other conversion errors fail). Always true.
  bool GetWorkFolderSpec(FSSpec* spec);
  void SetWorkFolderFromSpec(const FSSpec* spec);
  const std::string& GetWorkFolder() const { return itsWorkFolder; }
  void SetWorkFolder(const std::string& path) { itsWorkFolder = path; }

  std::string GetMediaFolder() const { return itsMediaFolder; }
  void SetMediaFolder(const char* path) { itsMediaFolder = path ? path : ""; }

  // The list is owned here and never null. SetFolderList keeps a copy of
  // the given list (an empty one for null).
  NLFSSpecArray* GetFolderList() const { return itsFolderList.get(); }
  void SetFolderList(const NLFSSpecArray* list);

  // 0 when something (file or folder) is at the path, -1 otherwise.
  static long PathExists(const char* path);

  // Read by the capture code; nothing in the program sets it.
  long GetCaptureOption() const { return itsCaptureOption; }

  // The live-output mode (0, 1 or 2) and the two flags derived from it:
  // 0 -> (A 0, B 0), 1 -> (A 0, B 1), 2 -> (A 1, B 0). Loading and the
  // preferences page both derive them here, so they always agree.
  long GetLiveOutputMode() const { return itsMode; }
  void SetLiveOutputMode(long mode);
  uint8_t GetModeFlagA() const { return itsModeFlagA; }
  uint8_t GetModeFlagB() const { return itsModeFlagB; }

  long GetPlaybackA() const { return itsPlaybackA; }
  void SetPlaybackA(long v) { itsPlaybackA = int32_t(v); }
  long GetPlaybackC() const { return itsPlaybackC; }
  void SetPlaybackC(long v) { itsPlaybackC = int32_t(v); }
  long GetPlaybackD() const { return itsPlaybackD; }
  void SetPlaybackD(long v) { itsPlaybackD = int32_t(v); }
  short GetPlaybackB() const { return itsPlaybackB; }
  void SetPlaybackB(short v) { itsPlaybackB = v; }
  uint8_t GetPlaybackFlag() const { return itsPlaybackFlag; }
  void SetPlaybackFlag(uint8_t v) { itsPlaybackFlag = v; }

  uint8_t GetLiveOutput1() const { return itsLiveOutput1; }
  void SetLiveOutput1(uint8_t v) { itsLiveOutput1 = v; }
  uint8_t GetLiveOutput2() const { return itsLiveOutput2; }
  void SetLiveOutput2(uint8_t v) { itsLiveOutput2 = v; }
  uint8_t GetLiveOutput3() const { return itsLiveOutput3; }
  void SetLiveOutput3(uint8_t v) { itsLiveOutput3 = v; }

  // One of 0, 1, 3, 4, 5, 10, 15, 25, 30 (the page offers no others).
  long GetDraftFrameSkip() const { return itsDraftFrameSkip; }
  void SetDraftFrameSkip(long v) { itsDraftFrameSkip = int32_t(v); }

  long GetCaptureChoice1() const { return itsCaptureChoice1; }
  void SetCaptureChoice1(long v) { itsCaptureChoice1 = int32_t(v); }
  long GetCaptureChoice2() const { return itsCaptureChoice2; }
  void SetCaptureChoice2(long v) { itsCaptureChoice2 = int32_t(v); }
  long GetCaptureChoice3() const { return itsCaptureChoice3; }
  void SetCaptureChoice3(long v) { itsCaptureChoice3 = int32_t(v); }
  long GetCaptureNumber1() const { return itsCaptureNumber1; }
  void SetCaptureNumber1(long v) { itsCaptureNumber1 = int32_t(v); }
  long GetCaptureNumber2() const { return itsCaptureNumber2; }
  void SetCaptureNumber2(long v) { itsCaptureNumber2 = int32_t(v); }
  // kPrefCaptureFlag: kept and saved, but no page edits it.
  uint8_t GetCaptureFlag() const { return itsCaptureFlag; }
  void SetCaptureFlag(uint8_t v) { itsCaptureFlag = v; }
  // 0, 65 or 100.
  long GetCaptureLevel() const { return itsCaptureLevel; }
  void SetCaptureLevel(long v) { itsCaptureLevel = int32_t(v); }
  // kPrefCaptureCheck: the capture page's check box; capture asks for each clip's name
  // while it is set.
  long GetCaptureCheck() const { return itsCaptureCheck; }
  void SetCaptureCheck(long v) { itsCaptureCheck = int32_t(v); }
  // kPrefCaptureSound: the sound channels a capture takes into its movie, as
  // the capture document's audio mode (1 none, 2 channels 1/2, 3 channels
  // 3/4, 4..7 one channel, 8 and 9 all four); 2 unless chosen. A value
  // outside 1..9 is taken as 2.
  int GetCaptureSound() const { return itsCaptureSound; }
  void SetCaptureSound(long mode);

 private:
  void LoadFolderList();
  void SaveFolderList();

  int32_t itsPlaybackA = 2;
  int32_t itsPlaybackC = 1;
  int32_t itsPlaybackD = 0;
  int16_t itsPlaybackB = 1;
  uint8_t itsPlaybackFlag = 0;
  uint8_t itsLiveOutput1 = 0;
  uint8_t itsLiveOutput2 = 0;
  uint8_t itsLiveOutput3 = 1;
  uint8_t itsModeFlagA = 1;
  uint8_t itsModeFlagB = 0;
  std::string itsWorkFolder = {};
  int32_t itsDraftFrameSkip = 0;
  int32_t itsCaptureChoice1 = 1;
  int32_t itsCaptureChoice2 = 2;
  int32_t itsCaptureChoice3 = 2;
  int32_t itsCaptureNumber1 = 3;
  int32_t itsCaptureNumber2 = 15;
  uint8_t itsCaptureFlag = 0;
  int32_t itsCaptureLevel = 0;
  int32_t itsCaptureCheck = 1;
  int32_t itsCaptureSound = 2;
  std::string itsMediaFolder = {};
  std::unique_ptr<NLFSSpecArray> itsFolderList = {};
  int32_t itsCaptureOption = 0;
  int32_t itsMode = 2;
};

// The program's preferences; made and deleted by the application, null
// before and after.
extern CPSPreferences* gPreferences;
