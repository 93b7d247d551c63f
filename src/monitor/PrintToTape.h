#pragma once
// Print to tape as the user meets it: a dialog that says which range goes
// to the deck and asks whether the program starts the deck recording, the
// deck put into record before the first frame and stopped after the last,
// and the deck's answers in words.
#include <cstdint>
#include <string>

class CWnd;
struct DVHandleRecord;

// The dialog's template and its controls.
enum : unsigned {
  kDlgPrintToTape = 20720,
  kCtlPrintRange = 20721,
  kCtlPrintRecord = 20722,
};

// The range's text, "00:00:01:00 to 00:00:05:00 (120 frames)", at `fps`
// frames a second: the frames from the first up to (not with) the end;
// counted drop-frame, "00:00:01;00", when `dropFrame`.
std::string PrintRangeText(int32_t firstFrame, int32_t endFrame, int fps, bool dropFrame = false);

// Runs the dialog over `parent`: false when cancelled. `record` starts as
// the box's state and answers what the user left it at.
bool AskPrintToTape(CWnd* parent, const std::string& rangeText, bool* record);

// The first DV deck put into record for the time the object lives.
class DeckRecordSession {
 public:
  explicit DeckRecordSession(bool pal);
  ~DeckRecordSession();
  DeckRecordSession(const DeckRecordSession&) = delete;
  DeckRecordSession& operator=(const DeckRecordSession&) = delete;
  // Sends record and waits until the deck reports that it records: 0, or
  // kDVNoSession without a deck, kDVRejected when it refused (no tape, a
  // protected one) or another code of the deck's (dvlib/DVHandle.h).
  int16_t Start();
  // Stops the deck (after Start only).
  void Stop();

 private:
  DVHandleRecord* handle_ = nullptr;
  bool recording_ = false;
};

// The status line while a print runs (and the deck records, when
// `recording`).
std::string PrintingToTapeText(bool recording);
// Puts the text on the status line of the window (a frame window), painted
// at once (the print that follows holds the event loop); empty clears it.
void ShowPrintStatus(CWnd* window, const std::string& text);
// What the user is told after a print during which the deck recorded a
// frame again `held` times because the next one came late.
std::string PrintHeldFramesText(uint32_t held);

// What the user is told after a print that did not finish: empty for none
// (done, cancelled, or already told). `deckRecorded`: the deck was
// recording when the code came (a missing deck then went away).
std::string PrintToTapeFailureText(long code, bool deckRecorded);
