#pragma once
// The capture dialog's behaviour apart from its window: which buttons are
// enabled, what the fields and readouts show, the commands with their
// deck-connected gating, the key rules (Enter and Esc never close it), the
// shuttle slider, and checking the fields when they lose the focus.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "capture/NLRecordDocDV.h"

class DVDeckPanelLogic;

class CCaptureDialogLogic {
 public:
  enum Control : int {
    kDataRate = 1002, kFreeSpace = 1004, kCaptureTime = 1005, kCaptureNow = 1006,
    kPlayInOut = 1017, kLogClip = 1018, kDisplayMode = 1019, kClipName = 1049, kNote = 1052,
    kInField = 1054, kOutField = 1055, kDuration = 1056, kCaptureRange = 1057,
    kBatchCapture = 1058, kSeekIn = 1200, kSeekOut = 1201, kMarkIn = 1202, kMarkOut = 1203,
    kClearIn = 1204, kClearOut = 1205
  };
  enum KeyRoute { kKeyConsumed, kKeyToPanel, kKeyFocusDisplayMode, kKeyAccelerator, kKeyNormal };
  enum DialogKey { kEnter, kEscape, kSpace, kLeft, kRight, kUp, kDown, kOther };

  struct Services {
    std::function<int32_t()> deckFrame;  // the deck's current timecode, as frames
    std::function<void(long a, long b)> message;  // a message box of two strings
    // The last recorded frame of the tape in the deck, as frames of its
    // timecode (capture::kUnset when the deck cannot tell).
    std::function<int32_t()> tapeEnd;
    std::function<void(const std::string& text)> tell;  // a message box of a text
  };

  CCaptureDialogLogic(NLRecordDocDV* doc, Services services);

  void Init();
  bool Enabled(int id) const;
  std::string Text(int id) const;
  bool DeckConnected() const { return connected_; }
  int FocusRequest() const { return focus_; }
  const NLCaptureResult& LastCapture() const { return lastResult_; }

  // The periodic update at a tick: the deck's tape state (2 a tape, which
  // the range commands need; 1 none, as a camera's live pictures), its
  // transport status (6 play) and whether a deck is there at all. Capture
  // Now waits for a tape to play, takes a camera as it comes, and needs a
  // deck.
  void DeckState(int state, int status, uint32_t tick, bool deck);
  // The window told the deck to play (or to do anything else) at a tick:
  // Capture Now follows at once rather than at the next check, so that a
  // click on it right after Play is taken while the deck runs up.
  void DeckCommanded(bool play, uint32_t tick);
  // A command of a button or accelerator; false when it is gated off.
  bool Command(int id);
  KeyRoute Key(DialogKey key, int focusId) const;
  // The shuttle slider moved (-100..100), or its scroll ended.
  void ShuttleMoved(int position);
  void ShuttleEnded();
  int ShuttlePosition() const { return shuttle_; }
  // A field lost the focus with this text; false when it was refused.
  bool FieldLeft(int id, const std::string& text);
  // Free space and capture time, from the capture folder's volume.
  void RefreshFreeSpace();
  // The document's range changed: the fields and the buttons that need it.
  void RangeChanged() { RangeButtons(); }
  // Whether the range lies on the tape's recording, as far as the deck can
  // tell; when it runs past the end the user is told and false answered.
  bool RangeOnTape();

 private:
  void Enable(int id, bool on) { enabled_[id] = on; }
  void ShowFrames(int id, int32_t frames);
  void NotATapeTime(int id);
  // True (the user told of the time typed, the field keeping the focus)
  // when the last frame the point takes lies past the tape's recording.
  bool PastTapeEnd(int id, int64_t last, int32_t typed);
  void RangeButtons();

  NLRecordDocDV* doc_;
  Services services_;
  std::map<int, bool> enabled_;
  std::map<int, std::string> text_;
  bool connected_ = false;
  bool captureDisabled_ = false;
  uint32_t lastCheck_ = 0;
  bool checked_ = false;
  int shuttle_ = 0;
  int focus_ = 0;
  NLCaptureResult lastResult_;
};
