#pragma once
// The edit-decision-list builder: it turns the tracks the user chose of the
// document's sequence into events (clips, speed changes, black, transition
// pairs), lets the event list order, merge and number them, and has its
// format's subclass write the text. Export only: lists are never read back.
//
// The B-roll list and any side copy go into the folder of the chosen file;
// the files of one export replace the old ones together (NLEdlFiles.h).
//
// Reel names are made for the format: each source gets a name of its own,
// within the format's reel column and never one of the names readers take
// for something else than a tape (black, colour bars, auxiliary, B-roll).
// A source whose own name is a reel name as it stands keeps it; then one
// whose name the column holds once made a reel name; the names made up for
// the others are no source's own. Every time is counted at the sequence's
// rate. The export reports the sources whose reel names the list shows
// other than their tape names, the transitions it had to shorten, the
// speed changes the format could only list as cuts and the speeds its speed
// field could not hold; it refuses a transition longer than the format's
// field. A transition longer than a clip beside it is listed as the
// timeline plays it: beside that clip, on its tape.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "edl/NLEdlEventList.h"
#include "edl/NLEdlFiles.h"
#include "foundation/TimeValue.h"
#include "model/ModelErrors.h"

class NLModelDocument;
class NLComponent;
class NLNInputFilter;
class NLSequence;
class NLSourceClip;

// A list file that cannot be written fails with kErrFileAccess
// (model/ModelErrors.h).
constexpr long kErrEDLTooManyReels = 3202;  // more reels than three digits number
constexpr long kErrEDLSonyAudio34 = 3203;   // a Sony list cannot tell audio 3 from audio 4
constexpr long kErrEDLTransitionTooLong = 3205;  // a transition longer than the format's field
constexpr long kStrEDLVersion = 131;        // the program's version line
constexpr long kStrEDLBRollSuffix = 24650;
constexpr long kStrEDLExtension = 24651;  // with its dot
// What the user is told of an earlier export that stopped half way: each
// heads the files it names, one a line.
constexpr long kStrEDLRecoveryCompleted = 24786;
constexpr long kStrEDLRecoveryPutBack = 24787;
constexpr long kStrEDLRecoveryChanged = 24788;
constexpr long kStrEDLRecoveryLost = 24789;
constexpr long kStrEDLRecoveryInACopy = 24790;
constexpr long kStrEDLRecoveryKept = 24825;       // why
constexpr long kStrEDLRecoveryUnreached = 24826;  // folder, why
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

// A source whose reel name in the list is not its tape name: source is the
// tape name, or the clip's name when the clip has no tape (noTape).
struct NLEdlReelChange {
  std::string source;
  bool noTape = false;
  std::string reel;
};

// A transition made shorter because the clip it leads into starts too near
// the head of its tape for the frames before its cut.
struct NLEdlShortenedTransition {
  uint16_t channelKind = 0;
  int32_t channel = 0;
  int32_t recordIn = 0;  // where the transition now starts, record frames
  int32_t lengthBefore = 0, lengthAfter = 0;
};

// An event whose speed the list shows as a plain cut, the format having no
// way to mark it.
struct NLEdlSpeedAsCut {
  uint16_t channelKind = 0;
  int32_t channel = 0;
  int32_t recordIn = 0;
  float speed = 1.0f;
};

// An event whose speed, in frames a second, does not fit the format's speed
// field: the field holds the nearest speed it can (written), a note line
// after it the speed itself.
struct NLEdlSpeedClamped {
  uint16_t channelKind = 0;
  int32_t channel = 0;
  int32_t recordIn = 0;
  float speed = 1.0f;  // times the normal speed
  std::string written;
};

// Whole frames a second of a timecode at the edit rate (29.97 counts 30,
// 23.976 counts 24); 0 for a rate no timecode counts in.
int16_t EdlTimecodeRate(const EditRate& rate);

// Whether a list of the options can be written: a Sony list writes audio 3
// and audio 4 alike, so it cannot carry both.
bool EdlAudioChannelsDistinct(const NLEDLOptions& options);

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

  // Whether the format marks an event's speed; where it cannot, the export
  // reports the speed changes it lists as cuts.
  virtual bool MarksSpeed() const { return false; }
  // The longest transition, in frames, that the format's field holds.
  virtual int32_t LongestTransition() const { return 999; }

  // Fills the list from the chosen tracks, in order (not merged or numbered).
  void BuildEvents(NLEdlEventList* list);

  const NLEDLOptions& GetOptions() const { return options_; }
  // What the last export changed; see the file comment.
  const std::vector<NLEdlReelChange>& GetReelChanges() const { return reelChanges_; }
  const std::vector<NLEdlShortenedTransition>& GetShortenedTransitions() const {
    return shortened_;
  }
  const std::vector<NLEdlSpeedAsCut>& GetSpeedsAsCuts() const { return speedsAsCuts_; }
  const std::vector<NLEdlSpeedClamped>& GetSpeedsClamped() const { return speedsClamped_; }
  // The earlier exports into the folder that the last export found
  // stopped half way, and what became of them (NLEdlFiles.h).
  const std::vector<NLEdlRecovery>& GetRecoveries() const { return recoveries_; }
  int16_t GetFrameRate() const { return fps_; }
  const std::string& GetPath() const { return path_; }
  bool IsPAL() const { return pal_; }

 protected:
  // Text of the time at the list's rate: "hh:mm:ss:ff", ";" before the
  // frames when drop (never in PAL). Times of a day or more go on from
  // 00:00:00:00, as the clock of a tape does.
  std::string TimecodeText(int32_t frames, bool drop) const;
  // The program's version line in capitals.
  static std::string VersionText();
  // Another file the export writes with the list (replacing any file of
  // that path), committed with it.
  void AddFile(const std::string& path, std::string bytes);
  // The writer of the chosen list reports a speed its field cannot hold.
  void ReportSpeedClamped(NLEdlSpeedClamped clamped);

  NLEDLOptions options_;

 private:
  void ReadFrameRate(NLNInputFilter* composition);
  void AddClipEvent(NLEdlEventList* run, NLComponent* item, NLSequence* row, NLComponent* next,
                    int32_t counter, uint16_t kind, int32_t channel);
  void AddBlackEvent(NLEdlEventList* run, NLComponent* filler, NLSequence* row, NLComponent* next,
                     int32_t counter, uint16_t kind, int32_t channel);
  void AddTransitionEvents(NLEdlEventList* run, NLComponent* transition, NLSequence* row,
                           NLComponent* consumed, NLComponent* after, int32_t counter,
                           uint16_t kind, int32_t channel);
  void AddEvent(NLEdlEventList* run, const NLEdlEventRecord& record);
  void SetClipFields(NLEdlEventRecord* r, NLSourceClip* clip, float speed);
  // The reel name the list gives the clip's source.
  std::string ReelOf(NLSourceClip* clip);
  // The source's key and the name it would have, were it alone in the list.
  std::pair<std::string, std::string> SourceOf(NLSourceClip* clip);
  // The source's name before it is made a reel name: its tape's, or its
  // media's when it has no tape.
  static std::string OwnName(NLSourceClip* clip);
  // Gives every source of the chosen tracks whose own name the list can
  // hold that name, before any other source is given a made-up one.
  void ClaimOwnReelNames(NLNInputFilter* composition);

  NLModelDocument* document_;
  bool pal_;
  int32_t trackAudioLevel_ = kEdlUnityGain;
  int16_t fps_ = 30;
  std::string path_;
  std::vector<std::pair<std::string, std::string>> files_;  // path, bytes
  // Reel names given so far: the source's key and its name in the list.
  std::unordered_map<std::string, std::string> reels_;
  std::unordered_set<std::string> reelNamesTaken_;
  std::unordered_set<std::string> reported_;  // sources the reel changes have seen
  std::vector<NLEdlReelChange> reelChanges_;
  std::vector<NLEdlShortenedTransition> shortened_;
  std::vector<NLEdlSpeedAsCut> speedsAsCuts_;
  std::vector<NLEdlSpeedClamped> speedsClamped_;
  std::vector<NLEdlRecovery> recoveries_;
  bool reportClamped_ = false;  // while the chosen list is written
};

// 'a'..'z' to capitals, in place.
void UppercaseText(char* text);
std::string UppercaseText(std::string text);
// Capitals, and every character below '!' or from '`' up becomes '_'.
std::string MakeReelName(const std::string& text);
// Text as a list may hold it: UTF-8 letters with accents lose them, any
// other character outside printable ASCII (control bytes and line breaks
// among them) becomes '_', one for each character.
std::string EdlPlainText(const std::string& text);
// A name of at most width characters for text, not among taken: the text
// itself when it fits and is free, else its start followed by the lowest
// number 1, 2, ... that makes it free.
std::string UniqueName(const std::string& text, size_t width,
                       const std::unordered_set<std::string>& taken);
// The number an event line shows in a column of the given digits: numbers
// past the column's largest start again from 1 (never 0).
int32_t EdlEventColumn(int32_t number, int digits);
// The five characters of a speed field for fps frames a second: as many
// decimals as give the speed back (one at least, "015.0"), as far as five
// characters hold them. A speed the field cannot hold at all becomes the
// nearest it can, 999.9 or -99.9, and clamped says so.
std::string EdlSpeedField(double fps, bool* clamped);
// What the user is told of an export that stopped half way: which files
// were brought back together, and how (the folder's path before each name).
std::string EdlRecoveryText(const NLEdlRecovery& recovery);
// printf into the end of out.
void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
