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
  // Reads the document's sequence: its rate, track labels and the defaults.
  EDLDialogState(NLModelDocument* document, bool pal);

  // The format combo changed to index (0..4); another index changes nothing.
  void SelectFormat(int index);
  bool AudioEnabled(int slot) const { return slot < 2 || audio34Enabled; }
  // The options record of the current choices.
  NLEDLOptions FillOptions() const;
  // OK: asks for a file and exports; false when the user cancelled. The
  // export's failures pass to the caller.
  bool Accept(EDLFileChooser& chooser);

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
};
