#pragma once
// The simulated FireWire bus: decks with tapes, moving in virtual time. No
// threads: before it answers any call the bus catches up to the clock's
// present, moving every deck, emitting the frames that are due into the
// receive rings and recording what the transmit rings send. Tests drive it
// through the driver calls and reach behind it through the methods below
// (plugging, pressing the deck's buttons, injecting faults).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dv/DVFW.h"
#include "dv/DVFWRingBackend.h"
#include "dv/DifStamp.h"
#include "dv/IsoRing.h"

namespace dv {

// Frames a recording's pictures come from.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool Pal() const = 0;
  // Copies the picture frame for index (any value; sources cycle).
  virtual void Frame(int64_t index, uint8_t* out) const = 0;
  // Whether the frames carry their own sound, which the tape then plays as
  // it is (else the tape puts its tone in them).
  virtual bool CarriesSound() const { return false; }
};

// 25 distinct pictures made once with the DV encoder.
std::shared_ptr<FrameSource> SyntheticSource(bool pal);
// The frames of a raw DV file, cycled, with their own sound; null when the
// file holds no whole frame.
std::shared_ptr<FrameSource> DvFileSource(const std::string& path);

struct Recording {
  int64_t start = 0;   // tape frame
  int64_t length = 0;  // frames
  bool hasTimecode = true;
  TimecodeValue startTimecode;
  // (frame offset in the recording, frames the timecode jumps by there)
  std::vector<std::pair<int64_t, int64_t>> breaks;
  RecordingStamp when;
  AudioFormat audio;
  // From this frame offset on the audio is `audioAfter` (-1: never).
  int64_t audioChangeAt = -1;
  AudioFormat audioAfter;
  std::shared_ptr<FrameSource> source;
};

class Tape {
 public:
  Tape(std::string name, bool pal, int64_t length)
      : name_(std::move(name)), pal_(pal), length_(length) {}
  const std::string& Name() const { return name_; }
  bool Pal() const { return pal_; }
  int64_t Length() const { return length_; }
  bool writeProtected = false;

  Recording& AddRecording(Recording r);
  const Recording* RecordingAt(int64_t pos) const;
  // The tape frame at pos, stamped for it, with the play speed given;
  // false (and a frame with empty packs) on blank tape.
  bool FrameAt(int64_t pos, uint8_t* out, int32_t speed16_16 = 65536, bool reverse = false) const;
  bool TimecodeAt(int64_t pos, TimecodeValue* tc) const;
  // The timecode of the last frame recorded on the tape; false on a blank tape.
  bool EndTimecode(TimecodeValue* tc) const;
  AudioFormat AudioAt(int64_t pos) const;
  // Frames a deck recorded onto the tape (they replace what was there).
  void Record(int64_t pos, const uint8_t* frame);
  // What is recorded from now on is also kept in a raw DV file at `path`,
  // which this makes: every frame recorded, in tape order, from the first
  // place recorded on (a place before it makes the file anew from there).
  void KeepRecordedIn(std::string path) { recordedFile_ = std::move(path); }
  const std::map<int64_t, std::vector<uint8_t>>& Recorded() const { return recorded_; }

  // The tone every recording carries: a function of the absolute sample
  // index, so a capture can be compared sample for sample.
  static int16_t Tone(int channel, int64_t sample, int rate);

 private:
  std::string name_;
  bool pal_;
  int64_t length_;
  std::vector<Recording> recordings_;
  std::map<int64_t, std::vector<uint8_t>> recorded_;
  std::string recordedFile_;
  int64_t fileFrom_ = -1;  // the tape place of the file's first frame
};

struct SimDeckProfile {
  bool pal = true;
  bool camera = false;            // live frames, frozen timecode, running clock
  uint32_t transitionTicks = 30;  // a mode change takes this long
  int64_t coastPlayToStill = 24;  // frames the tape runs on after x1 -> still
  int64_t coastFastToPlay =
      40;  // and after fast play -> x1 or still (after the transition, run at the old speed)
  bool rejectFastFromStop = true;
  bool noFrameStep = false;  // frame steps answer NOT IMPLEMENTED
  bool reportsX1 = false;    // play states report PLAY X1 (38 / 48)
  bool noTimecodeWhileWinding = false;
  bool keepInputSubcode = false;  // record keeps the incoming timecode and dates
  // Coasting far outside the cue learner's band.
  static SimDeckProfile Sloppy();
};

// Which AV/C commands a fault applies to; -1 matches anything.
struct FcpMatch {
  int ctype = -1, opcode = -1, operand = -1;
  bool Matches(const uint8_t* frame) const;
};

class SimBus;

class SimDeck {
 public:
  SimDeck(SimBus* bus, DVFWRef ref, const SimDeckProfile& profile);
  DVFWRef Ref() const { return ref_; }
  const SimDeckProfile& Profile() const { return profile_; }
  bool Plugged() const { return plugged_; }

  void InsertTape(std::shared_ptr<Tape> tape);
  void EjectTape();
  Tape* CurrentTape() const { return tape_.get(); }
  // The user's hands on the deck.
  void PressRecord();
  void PressStop();
  void SetPosition(int64_t frame) { pos_ = double(frame); }
  double Position() const { return pos_; }
  // The reported transport state (opcode, operand).
  uint8_t StateOpcode() const { return state_.opcode; }
  uint8_t StateOperand() const { return state_.operand; }

  // Faults.
  void Busy(FcpMatch match, int count);
  void Timeout(FcpMatch match, int count, bool lateResponse = false);
  // Answers with this response code (and, when given, these bytes) count times (-1: always).
  void Respond(FcpMatch match, uint8_t code, std::vector<uint8_t> bytes = {}, int count = -1);
  void LoseFrames(int64_t pos, int64_t count);
  void DamageFrames(int64_t pos, int64_t count);

  struct FcpLogEntry {
    uint64_t ms;
    std::vector<uint8_t> command, response;
    DVFWErr result;
  };
  const std::vector<FcpLogEntry>& FcpLog() const { return log_; }
  void ClearFcpLog() { log_.clear(); }
  uint64_t FramesEmitted() const { return emitted_; }

 private:
  friend class SimBus;
  struct State {
    uint8_t opcode = 0xC4, operand = 0x60;
  };
  struct Fault {
    FcpMatch match;
    enum Kind { Busy, Timeout, Respond } kind;
    int count;
    bool late = false;
    uint8_t code = 0;
    std::vector<uint8_t> bytes;
  };
  DVFWErr Exchange(uint8_t* frame, uint32_t length);
  void Answer(uint8_t* frame, uint32_t length);
  bool Accept(const State& next, uint8_t* frame);
  static double SpeedOf(const State& s);
  static bool Emits(const State& s);
  void Period(uint64_t ms, IsoRing::Set* rx, IsoRing::Set* tx);
  bool InRange(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t pos) const;

  SimBus* bus_;
  DVFWRef ref_;
  SimDeckProfile profile_;
  bool plugged_ = false;
  std::shared_ptr<Tape> tape_;
  double pos_ = 0;
  State state_;
  bool pendingValid_ = false;
  State pending_;
  uint64_t pendingAt_ = 0;
  double coastSpeed_ = 0;
  double coastLeft_ = 0;
  int64_t stepPending_ = 0;
  std::vector<Fault> faults_;
  std::vector<uint8_t> lateResponse_;
  std::vector<std::pair<int64_t, int64_t>> lose_, damage_;
  std::vector<FcpLogEntry> log_;
  uint64_t emitted_ = 0;
  uint64_t nextFrame_ = 0;  // index of the next period
  std::vector<uint8_t> scratch_;
};

class SimBus final : public DVFWRingBackend {
 public:
  // `now` reads the virtual time in milliseconds; by default the current
  // clock's Now() when it is a SimClock or SystemClock.
  explicit SimBus(std::function<uint64_t()> now = {});
  ~SimBus() override;

  SimDeck& AddDeck(const SimDeckProfile& profile = {}, bool plugged = true);
  SimDeck* Deck(DVFWRef ref);
  // Plug and unplug queue the arrival and removal notices.
  void Plug(SimDeck& deck);
  void Unplug(SimDeck& deck);
  void ScheduleAt(uint64_t ms, std::function<void()> fn);

  void FailSessionStart(DVFWErr code, int count) { failStartCode_ = code, failStartCount_ = count; }
  void SetInstalled(bool installed) { installed_ = installed; }
  void SetNotifyImports(bool present) { notifyImports_ = present; }
  void InjectPendingInts(uint32_t count, int calls) { pendingInts_ = count, pendingCalls_ = calls; }
  uint32_t fcpLatencyMs = 2;
  uint32_t fcpTimeoutMs = 100;

  // Brings every deck up to the present.
  void CatchUp();
  uint64_t Now() const { return now_(); }
  int SessionCount(DVFWRef ref) const;
  IsoRing::Set* RunningSet(DVFWRef ref, uint32_t direction);

  bool HasNotifyImports() const override { return notifyImports_; }
  DVFWErr Init() override;
  void Terminate() override;
  DVFWErr FillInRefList(DVFWRefList* list) override;
  DVFWErr StartSession(DVFWRef ref) override;
  DVFWErr TerminateSession(DVFWRef session) override;
  DVFWErr Fcp(uint8_t* frame, uint32_t length, DVFWRef session) override;
  // The timecode of the last frame recorded on the deck's tape.
  DVFWErr TapeEnd(uint8_t hmsf[4], DVFWRef session) override;
  DVFWErr FlushGRF(DVFWRef session) override;

 private:
  friend class SimDeck;
  struct Session {
    int count = 0;
    IsoRing ring;
  };
  // The session's ring after catching up, or none with *err set.
  RingAccess Ring(DVFWRef session, DVFWErr* err) override;
  uint32_t TakePendingInts() override;
  static uint64_t FrameTime(bool pal, uint64_t k);
  void Delay(uint32_t ms);

  std::function<uint64_t()> now_;
  std::vector<std::unique_ptr<SimDeck>> decks_;
  std::map<DVFWRef, Session> sessions_;
  std::multimap<uint64_t, std::function<void()>> schedule_;
  bool installed_ = true;
  bool notifyImports_ = true;
  DVFWErr failStartCode_ = 0;
  int failStartCount_ = 0;
  uint32_t pendingInts_ = 0;
  int pendingCalls_ = 0;
  bool catchingUp_ = false;
  // The rings of sessions whose deck was unplugged: the library may read
  // their shared records until it hears of the removal, so they stay until
  // the bus goes.
  std::vector<std::unique_ptr<IsoRing>> retired_;
};

// The backend the program uses when nothing else was installed: one PAL
// deck holding the tape of MONTAQ_SIM_TAPE (a raw DV file), else a tape
// with two recordings and a blank gap between them; what it records (print
// to tape) also goes into the DV file MONTAQ_SIM_RECORDED names, when set.
std::unique_ptr<DVFWBackend> MakeInteractiveSimBackend();

}  // namespace dv
