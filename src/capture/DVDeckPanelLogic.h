#pragma once
// The deck panel's behaviour apart from its drawing: ten transport
// buttons, the lit button kept in step with the deck, step buttons that
// repeat while held, wind buttons that shuttle while held during play,
// keyboard control, greying out while no deck is connected, and the search
// for the previous or next recording. Time is counted in 1/60-s ticks.
#include <cstdint>

class DVDeckPanelLogic {
 public:
  // What the panel drives.
  class Deck {
   public:
    virtual ~Deck() = default;
    virtual bool HasSession() = 0;
    virtual void Command(int16_t deckMode) = 0;  // the library's deck modes
    virtual int16_t QueryMode() = 0;             // -1 when unknown
    virtual void GiveBackFrames() = 0;
  };
  enum Mode : int {
    kRewind = 0, kFastForward, kPlay, kPause, kPrevFrame, kNextFrame, kStop, kSearchBack,
    kSearchForward, kSlowReverse, kSlowForward, kShuttleBack, kShuttleForward, kNoMomentary
  };
  enum Button : int {
    kBtnRewind = 0, kBtnFastForward, kBtnPlayPause, kBtnPrevFrame, kBtnNextFrame, kBtnStop,
    kBtnSearchBack, kBtnSearchForward, kBtnSlowReverse, kBtnSlowForward, kNoButton = -1
  };
  enum Key : int { kKeyLeft, kKeyRight, kKeyUp, kKeySpace, kKeyDown };
  static constexpr int kWidth = 191, kHeight = 83;

  explicit DVDeckPanelLogic(Deck* deck) : deck_(deck) {}

  // The button under a point of the panel (panel coordinates).
  static int ButtonAt(int x, int y);
  // A button's rectangle (panel coordinates, right and bottom excluded);
  // false for no button.
  static bool ButtonBounds(int button, int* left, int* top, int* right, int* bottom);
  static int16_t DeckModeOfPanelMode(int mode);

  void MouseDown(int button, uint32_t tick);
  // Each idle step: where the mouse is (button under it) and whether it is down.
  void Idle(uint32_t tick, bool mouseDown, int buttonUnderMouse);
  void Key(int key, bool shift, bool ctrl, uint32_t tick);
  // A frame's recording date and time (year 0..99; 100 none).
  void FrameArrived(int year, int month, int day, int h, int m, int s, uint32_t tick);
  void EnableSpace() { spaceEnabled_ = true; }
  void SetDisabled(bool disabled) { disabled_ = disabled; }

  int PanelMode() const { return mode_; }
  int Momentary() const { return momentary_; }
  bool Disabled() const { return disabled_; }
  bool Searching() const { return searching_; }
  int HeldButton() const { return held_; }

 private:
  void SetMode(int mode);
  void Send(int mode);
  void StartSearch(int mode);
  void EndSearch();
  bool Playing() const;

  Deck* deck_;
  int mode_ = kStop;
  int momentary_ = kNoMomentary;
  int held_ = kNoButton;
  uint32_t lastRepeat_ = 0;
  uint32_t holdOff_ = 0;
  bool disabled_ = false, noDeckSeen_ = false, spaceEnabled_ = false;
  bool keyShuttle_ = false;
  uint32_t keyShuttleEnd_ = 0;
  // search
  bool searching_ = false;
  int searchReturn_ = kPause;
  int baseYear_ = 100;
  int64_t baseSeconds_ = 0;
  int jumps_ = 0;
  uint32_t lastSearchFrame_ = 0;
};
