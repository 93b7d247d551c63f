#pragma once
// The edit-decision-list builder: it turns the tracks the user chose of the
// document's sequence into events (clips, speed changes, black, transition
// pairs), lets the event list order, merge and number them, and has its
// format's subclass write the text. Export only: lists are never read back.
//
// Files are written whole beside their final names and renamed when
// complete; the B-roll list and any side copy go into the folder of the
// chosen file.
#include <cstdint>
#include <string>

#include "edl/NLEdlEventList.h"

class NLModelDocument;
class NLComponent;
class NLNInputFilter;
class NLSequence;

constexpr long kErrEDLWrite = 3200;   // a list file cannot be written
constexpr long kStrEDLVersion = 131;  // the program's version line
constexpr long kStrEDLBRollSuffix = 24650;
constexpr long kStrEDLExtension = 24651;  // with its dot
constexpr int16_t kEdlNoVideo = -99;
constexpr int16_t kEdlNoAudio = -199;
constexpr size_t kEdlTitleSize = 64;  // 63 characters and the terminator

enum : int16_t {
  kEdlCMXNumbers = 1,
  kEdlCMXNames = 2,
  kEdlGVG = 3,
  kEdlSony = 4,
  kEdlSonyFourChannels = 5,
  kEdlSonyOther = 6,  // a Sony kind the options may carry; the dialog offers 1 to 5
};

// What the options dialog sets: track ordinals (1-based among the tracks of
// their type) for the video and the four audio channels, the format and the
// switches.
struct NLEDLOptions {
  int16_t videoTrack = kEdlNoVideo;
  int16_t audioTracks[4] = {kEdlNoAudio, kEdlNoAudio, kEdlNoAudio, kEdlNoAudio};
  int16_t formatKind = kEdlCMXNumbers;
  uint8_t bRoll = 0;
  uint8_t levelNotes = 0;
  uint8_t clipNameNotes = 0;
  uint8_t merge = 0;
  char title[kEdlTitleSize] = {};
  int32_t firstEventNumber = 1;
  int32_t recordStart = 0;
};

class NLEDL {
 public:
  // pal: the project's standard is PAL (every timecode non-drop, no frame
  // code mode lines).
  NLEDL(NLModelDocument* document, const NLEDLOptions& options, bool pal);
  virtual ~NLEDL() = default;

  // Builds and writes the list (and the B-roll list when asked) for path.
  void ExportEDL(const std::string& path);

  // The list as the file holds it.
  virtual void WriteEDL(const NLEdlEventList& list, std::string* out) = 0;
  // The list as plain text (the B-roll list).
  virtual void Export(const NLEdlEventList& list, std::string* out) = 0;

  // Fills the list from the chosen tracks, in order (not merged or numbered).
  void BuildEvents(NLEdlEventList* list);

  const NLEDLOptions& GetOptions() const { return options_; }
  int16_t GetFrameRate() const { return fps_; }
  const std::string& GetPath() const { return path_; }
  bool IsPAL() const { return pal_; }

 protected:
  // Text of the time at the list's rate: "hh:mm:ss:ff", ";" before the
  // frames when drop (never in PAL).
  std::string TimecodeText(int32_t frames, bool drop) const;
  // The program's version line in capitals.
  static std::string VersionText();

  NLEDLOptions options_;

 private:
  void ReadFrameRate(NLNInputFilter* composition);
  void AddClipEvent(NLEdlEventList* run, NLComponent* item, NLSequence* row, NLComponent* next,
                    int32_t counter, uint16_t kind, int32_t channel);
  void AddBlackEvent(NLEdlEventList* run, NLComponent* filler, NLSequence* row, int32_t counter,
                     uint16_t kind, int32_t channel);
  void AddTransitionEvents(NLEdlEventList* run, NLComponent* transition, NLSequence* row,
                           NLComponent* consumed, int32_t counter, uint16_t kind, int32_t channel);
  void AddEvent(NLEdlEventList* run, const NLEdlEventRecord& record);

  NLModelDocument* document_;
  bool pal_;
  int32_t trackAudioLevel_ = kEdlUnityGain;
  int16_t fps_ = 30;
  std::string path_;
};

// 'a'..'z' to capitals, in place.
void UppercaseText(char* text);
std::string UppercaseText(std::string text);
// Capitals, and every character below '!' or from '`' up becomes '_'.
std::string MakeReelName(const std::string& text);
// printf into the end of out.
void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes bytes to a new file beside path and renames it to path when
// complete; error 3200 when any step fails (path is left as it was).
void WriteFileReplacing(const std::string& path, const std::string& bytes);
// The folder of path with its separator ("" for a bare name), and the name
// without folder and extension.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
