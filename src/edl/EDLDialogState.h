#pragma once
// What the EDL options dialog holds and does, apart from its window: the
// format, title, record start, first event number, the chosen tracks and
// switches; the format's effect on the audio 3 and 4 choices; and OK, which
// asks for a file name, fills the options and has the format's writer
// export. The window copies its controls to and from this state.
#include <memory>
#include <string>
#include <vector>

#include "edl/NLEDL.h"

class NLModelDocument;

constexpr long kDlgEDLOptions = 24502;
constexpr long kStrEDLDefaultTitle = 24584;
constexpr long kStrEDLNoTrack = 24649;
constexpr long kStrEDLFilter = 24652;
constexpr long kStrEDLReelsChanged = 24658;          // heads the list of changed reel names
constexpr long kStrEDLNoTapeName = 24659;            // follows a clip's name that has no tape
constexpr long kStrEDLTransitionsShortened = 24660;  // heads the list of shortened transitions
constexpr long kStrEDLSpeedsAsCuts = 24661;          // heads the speed changes listed as cuts
constexpr long kStrEDLSpeedsClamped = 24662;         // heads the speeds a speed field cannot hold

// Control ids of the dialog template.
enum : int {
  kEDLFormatCombo = 1093,
  kEDLTitleEdit = 1095,
  kEDLRecordStart = 1097,
  kEDLBRollCheck = 1098,
  kEDLFirstEvent = 1099,
  kEDLVideoCombo = 1100,
  kEDLMergeCheck = 1101,
  kEDLAudio1Combo = 1102,  // to 1105 for audio 4
  kEDLLevelNotesCheck = 1106,
  kEDLClipNameNotesCheck = 1107,
};

// The save-file question of OK; false when the user cancels.
class EDLFileChooser {
 public:
  virtual ~EDLFileChooser() = default;
  // extension: the default one (with its dot); filter: "text|pattern|...||".
  // Read-only files are hidden and overwriting is confirmed.
  virtual bool ChooseSaveFile(const std::string& extension, const std::string& filter,
                              std::string* path) = 0;
};

struct EDLDialogState {
  // Reads the document's sequence: its rate, drop-frame mode, track labels
  // and the defaults; the title is the project's name.
  EDLDialogState(NLModelDocument* document, bool pal);

  // The format combo changed to index (0..4); another index changes nothing.
  void SelectFormat(int index);
  bool AudioEnabled(int slot) const { return slot < 2 || audio34Enabled; }
  // The options record of the current choices.
  NLEDLOptions FillOptions() const;
  // The error whose text tells why the current choices cannot make a list
  // (a Sony list with audio 3 and audio 4 both chosen), 0 when they can.
  long RefusalError() const;
  // OK: asks for a file and exports; false when the user cancelled or the
  // choices are refused (nothing is asked then). The export's failures pass
  // to the caller.
  bool Accept(EDLFileChooser& chooser);
  // What the user is told after the export: the reel names that differ from
  // their tapes' names, the transitions that were shortened, the speed
  // changes listed as plain cuts and the speeds too fast or too far in
  // reverse for the speed field, one a line
  // under their headings; empty when the list holds everything as it is.
  std::string ExportReport() const;
  // What became of earlier exports into the chosen folder that had stopped
  // half way, found by the last Accept (written or not); "" for none.
  std::string RecoveryReport() const;

  // The writer of a format kind (CMX for 1 and 2, GVG for 3, Sony for 4 to
  // 6); null for another kind.
  static std::unique_ptr<NLEDL> MakeWriter(NLModelDocument* document, const NLEDLOptions& options,
                                           bool pal);

  NLModelDocument* document;
  bool pal;
  int16_t fps = 30;       // the sequence's rate, whole frames a second
  bool dropFrame = true;  // the record start counts in drop frames
  int formatIndex = 0;
  int16_t formatKind = kEdlCMXNumbers;
  bool audio34Enabled = false;
  std::string title;
  int32_t recordStart = 0;  // frames
  bool bRoll = false;
  double firstEventNumber = 1;  // as the readout holds it, 1 to 999
  bool merge = false;
  bool levelNotes = false;
  bool clipNameNotes = false;
  // Combo entries: 0 is "none", n the n-th track of the type.
  int videoIndex = 0;
  int audioIndex[4] = {0, 0, 0, 0};
  std::vector<std::string> videoLabels;  // the tracks, after the "none" entry
  std::vector<std::string> audioLabels;
  // What the last export changed.
  std::vector<NLEdlReelChange> reelChanges;
  std::vector<NLEdlShortenedTransition> shortenedTransitions;
  std::vector<NLEdlSpeedAsCut> speedsAsCuts;
  std::vector<NLEdlSpeedClamped> speedsClamped;
  std::vector<NLEdlRecovery> recoveries;
};
