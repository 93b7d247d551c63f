/*
 * Simulates a bus of DV decks, with tapes that make their frames on demand. Time moves in CatchUp:
 * it replays, in time order, the scheduled actions and frame periods that have come due, and most
 * entry points call it first so that they see the present state. A command goes from Fcp to
 * Exchange and Answer, and an accepted transport command waits as pending_ until a later Period
 * applies it. Period also moves the tape and passes frames between the Tape and the session's
 * running IsoRing sets. Recorded frames are kept in the Tape and win over its described
 * recordings.
 */
#include "dv/SimBus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "dv/DVEncode.h"
#include "system/Clock.h"

namespace dv {

// ---------------------------------------------------------------- sources

namespace {

// Plays a buffer of whole frames in an endless loop. The buffer must hold at least one frame,
// since Frame divides by their count; both makers below see to that.
class PictureSource final : public FrameSource {
 public:
  PictureSource(bool pal, std::vector<uint8_t> frames, bool sound = false)
      : pal_(pal), sound_(sound), frames_(std::move(frames)) {}
  bool Pal() const override { return pal_; }
  bool CarriesSound() const override { return sound_; }
  void Frame(int64_t index, uint8_t* out) const override {
    const size_t size = FrameSize(pal_);
    const int64_t count = int64_t(frames_.size() / size);
    // Adding count keeps a negative index in range: with 10 frames, -1 gives 9, the last one.
    const int64_t i = ((index % count) + count) % count;
    std::memcpy(out, frames_.data() + size_t(i) * size, size);
  }

 private:
  bool pal_;
  bool sound_;
  std::vector<uint8_t> frames_;
};

}  // namespace

// Encoding happens once for each standard, and the result is shared for the life of the process.
// The lock keeps two threads from encoding the same one.
std::shared_ptr<FrameSource> SyntheticSource(bool pal) {
  static std::mutex lock;
  static std::shared_ptr<FrameSource> made[2];
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = made[pal ? 1 : 0];
  if (!slot) {
    std::vector<uint8_t> frames = EncodePictures(pal, false);
    // Without encoded pictures a single frame of zeros stands in, so the source is not empty.
    if (frames.empty()) frames.assign(FrameSize(pal), 0);
    slot = std::make_shared<PictureSource>(pal, std::move(frames));
  }
  return slot;
}

std::shared_ptr<FrameSource> DvFileSource(const std::string& path) {
  // Read in large pieces into room made for the whole file: a tape's file
  // runs to tens of megabytes, which a byte at a time into a growing
  // buffer took longer to read than the test that plays it.
  std::vector<uint8_t> bytes;
  std::error_code error;
  // A failed size query costs just the reservation; whether the file can be read shows below.
  const uintmax_t expected = std::filesystem::file_size(path, error);
  if (!error) bytes.reserve(size_t(expected));
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(size_t(1) << 20);
  // The last piece is usually short and makes read fail, so gcount decides whether there are still
  // bytes to keep.
  while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
    bytes.insert(bytes.end(), piece.data(), piece.data() + in.gcount());
  if (bytes.size() < 4) return nullptr;
  const bool pal = (bytes[3] & 0x80) != 0;  // the header's DSF bit
  const size_t size = FrameSize(pal);
  if (bytes.size() < size) return nullptr;
  // Cuts off a part of a frame at the end: two and a half frames become two.
  bytes.resize(bytes.size() / size * size);
  return std::make_shared<PictureSource>(pal, std::move(bytes), true);
}

// ---------------------------------------------------------------- tape

Recording& Tape::AddRecording(Recording r) {
  if (!r.source) r.source = SyntheticSource(pal_);
  recordings_.push_back(std::move(r));
  return recordings_.back();
}

// Each recording covers [start, start + length). Where two overlap, the one added first is found.
const Recording* Tape::RecordingAt(int64_t pos) const {
  for (const Recording& r : recordings_) {
    if (pos >= r.start && pos < r.start + r.length) return &r;
  }
  return nullptr;
}

// Starts from the last position that could carry a timecode and walks back past frames that have
// none. Reaching blank tape ends the search with false, so a timecode from before a gap is not
// taken for the end.
bool Tape::EndTimecode(TimecodeValue* tc) const {
  int64_t last = -1;
  for (const Recording& r : recordings_)
    if (r.hasTimecode) last = std::max(last, r.start + r.length - 1);
  if (!recorded_.empty()) last = std::max(last, recorded_.rbegin()->first);
  for (int64_t pos = std::min(last, length_ - 1); pos >= 0; --pos) {
    if (TimecodeAt(pos, tc)) return true;
    if (!RecordingAt(pos) && recorded_.count(pos) == 0) return false;
  }
  return false;
}

bool Tape::TimecodeAt(int64_t pos, TimecodeValue* tc) const {
  auto rec = recorded_.find(pos);
  if (rec != recorded_.end()) {
    // What a deck recorded carries its own timecode.
    const uint8_t* p = rec->second.data() + PackPlaces(pal_, kPackTimecode)[0];
    if (p[0] != kPackTimecode) return false;
    // The mask on the tens digit strips flag bits that share the byte. For a frames byte of 0x69
    // the tens are 6 & 3 = 2, giving 29, and the 0x40 bit is read separately as drop-frame.
    auto bcd = [](uint8_t b, uint8_t tens) { return ((b >> 4) & tens) * 10 + (b & 0x0F); };
    *tc = {bcd(p[4], 3), bcd(p[3], 7), bcd(p[2], 7), bcd(p[1], 3), (p[1] & 0x40) != 0};
    return true;
  }
  const Recording* r = RecordingAt(pos);
  if (!r || !r->hasTimecode) return false;
  const int64_t k = pos - r->start;
  int64_t n = FrameNumberFromTimecode(pal_, r->startTimecode) + k;
  // Jumps add up once their frame is reached: with +100 at 10 and -5 at 20, frame 25 is moved by
  // 95. A sum below zero is held at 0.
  for (const auto& [at, jump] : r->breaks) {
    if (k >= at) n += jump;
  }
  *tc = TimecodeFromFrameNumber(pal_, std::max<int64_t>(n, 0));
  return true;
}

// Blank tape answers with the default format. A negative audioChangeAt means that the format stays
// the same throughout.
AudioFormat Tape::AudioAt(int64_t pos) const {
  const Recording* r = RecordingAt(pos);
  if (!r) return {};
  return r->audioChangeAt >= 0 && pos - r->start >= r->audioChangeAt ? r->audioAfter : r->audio;
}

// Channel 0 sounds at 440 Hz, channel 1 at 880 and so on. The phase comes from the sample's number
// within the recording, so the tone runs on unbroken from one frame to the next.
int16_t Tape::Tone(int channel, int64_t sample, int rate) {
  const double freq = 440.0 * (channel + 1);
  const double phase = std::fmod(double(sample) * freq / rate, 1.0);
  return int16_t(std::lround(9000.0 * std::sin(2 * M_PI * phase)));
}

void Tape::Record(int64_t pos, const uint8_t* frame) {
  const size_t size = FrameSize(pal_);
  recorded_[pos].assign(frame, frame + size);
  if (recordedFile_.empty()) return;
  // The file begins with frame fileFrom_, so an earlier position forces it to be written anew from
  // memory. With fileFrom_ at 100, frame 103 goes in at three frame sizes, while frame 90 rewrites
  // everything from 90 on.
  const bool anew = fileFrom_ < 0 || pos < fileFrom_;
  std::fstream out;
  if (anew) {
    fileFrom_ = pos;
    out.open(recordedFile_, std::ios::binary | std::ios::out | std::ios::trunc);
    for (auto it = recorded_.find(pos); it != recorded_.end(); ++it) {
      out.seekp(std::streamoff(it->first - fileFrom_) * std::streamoff(size));
      out.write(reinterpret_cast<const char*>(it->second.data()), std::streamsize(size));
    }
  } else {
    // Opening with in as well as out keeps what the file already holds; out alone would empty it.
    out.open(recordedFile_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(pos - fileFrom_) * std::streamoff(size));
    out.write(reinterpret_cast<const char*>(frame), std::streamsize(size));
  }
  if (!out) std::fprintf(stderr, "The simulated deck could not keep its recording in %s\n", recordedFile_.c_str());
}

// Fills `out` in any case; the answer says whether the position holds a recording. Blank tape gets
// a picture without packs, and no speed is stamped on it.
bool Tape::FrameAt(int64_t pos, uint8_t* out, int32_t speed, bool reverse) const {
  const size_t size = FrameSize(pal_);
  std::span<uint8_t> frame(out, size);
  auto rec = recorded_.find(pos);
  if (rec != recorded_.end()) {
    std::memcpy(out, rec->second.data(), size);
    // A recorded frame keeps the packs it was recorded with, apart from the speed, which depends
    // on how it is played now.
    StampSpeed(frame, pal_, speed, reverse);
    return true;
  }
  const Recording* r = RecordingAt(pos);
  if (!r) {
    SyntheticSource(pal_)->Frame(0, out);
    ClearAllPacks(frame, pal_);
    return false;
  }
  const int64_t k = pos - r->start;
  r->source->Frame(k, out);
  // Every pack the source frame holds of the kinds below is stamped over,
  // wherever it stands.
  TimecodeValue tc;
  if (TimecodeAt(pos, &tc))
    StampTimecode(frame, pal_, tc);
  else
    ClearPack(frame, pal_, kPackTimecode);
  // The recording clock runs on from the start of the recording.
  const int64_t fpsNum = pal_ ? 25 : 30000, fpsDen = pal_ ? 1 : 1001;
  sys::DateTime start{
      r->when.year, r->when.month, r->when.day, r->when.hours, r->when.minutes, r->when.seconds, 0};
  // Whole seconds, rounded down: for NTSC, frame 29 still adds 0 (29029 / 30000) and frame 30 adds
  // 1.
  const sys::DateTime now =
      sys::DateTimeFromSeconds(sys::SecondsFromDateTime(start) + k * fpsDen / fpsNum);
  StampRecording(frame, pal_,
                 {now.year, now.month, now.day, now.weekday, now.hour, now.minute, now.second});
  // Such a source brings its own samples and audio source pack, so no tone is written over them.
  if (r->source->CarriesSound()) {
    StampSpeed(frame, pal_, speed, reverse);
    return true;
  }
  const AudioFormat audio = AudioAt(pos);
  const int count = dv::AudioSamplesInFrame(pal_, audio.rate, k);
  const int64_t first = dv::AudioSampleStart(pal_, audio.rate, k);
  StampAudioSource(frame, pal_, audio, count);
  // Channels lie one after another, channel c from c * count on. There is room for four even when
  // two are used.
  std::vector<int16_t> samples(size_t(4 * count));
  for (int c = 0; c < (audio.twelveBit ? 4 : 2); ++c) {  // 16-bit sound is one pair
    for (int i = 0; i < count; ++i) samples[size_t(c * count + i)] = Tone(c, first + i, audio.rate);
  }
  if (audio.twelveBit) {
    const int16_t* channels[4] = {&samples[0], &samples[size_t(count)], &samples[size_t(2 * count)],
                                  &samples[size_t(3 * count)]};
    WriteAudio12(frame, pal_, channels, count);
  } else {
    WriteAudio16(frame, pal_, &samples[0], &samples[size_t(count)], count);
  }
  StampSpeed(frame, pal_, speed, reverse);
  return true;
}

// ---------------------------------------------------------------- deck

SimDeckProfile SimDeckProfile::Sloppy() {
  SimDeckProfile p;
  // Coasts are measured in frames of tape, not periods: at nine times play speed, 900 frames last
  // 100 periods.
  p.coastPlayToStill = 200;
  p.coastFastToPlay = 900;
  return p;
}

// A negative field matches anything. Bytes 0, 2 and 3 are read, so the frame must have at least
// four bytes.
bool FcpMatch::Matches(const uint8_t* f) const {
  return (ctype < 0 || f[0] == ctype) && (opcode < 0 || f[2] == opcode) &&
         (operand < 0 || f[3] == operand);
}

// scratch_ is sized for the deck's standard, and Tape copies frames of its own standard into and
// out of it. A tape put in must therefore be of the same standard as the profile.
SimDeck::SimDeck(SimBus* bus, DVFWRef ref, const SimDeckProfile& profile)
    : bus_(bus), ref_(ref), profile_(profile), scratch_(FrameSize(profile.pal)) {}

void SimDeck::InsertTape(std::shared_ptr<Tape> tape) {
  // Periods already due are played with the old tape before it is swapped, here and in the calls
  // below that act on the deck by hand.
  bus_->CatchUp();
  tape_ = std::move(tape);
  pos_ = 0;
  state_ = {};
  pendingValid_ = false;
}

void SimDeck::EjectTape() {
  bus_->CatchUp();
  tape_.reset();
  state_ = {};
  pendingValid_ = false;
}

void SimDeck::PressRecord() {
  bus_->CatchUp();
  // A button works at once, without the transition that a command goes through.
  if (tape_ && !tape_->writeProtected) state_ = {0xC2, 0x75};
}

void SimDeck::PressStop() {
  bus_->CatchUp();
  state_ = {};
  pendingValid_ = false;
}

void SimDeck::Busy(FcpMatch match, int count) { faults_.push_back({match, Fault::Busy, count}); }

void SimDeck::Timeout(FcpMatch match, int count, bool late) {
  Fault f{match, Fault::Timeout, count};
  // A late timeout still carries the command out; its answer is kept for the next command.
  f.late = late;
  faults_.push_back(f);
}

void SimDeck::Respond(FcpMatch match, uint8_t code, std::vector<uint8_t> bytes, int count) {
  Fault f{match, Fault::Respond, count};
  f.code = code;
  f.bytes = std::move(bytes);
  faults_.push_back(f);
}

// Ranges of tape positions, so the same frames are hit again on each pass.
void SimDeck::LoseFrames(int64_t pos, int64_t count) { lose_.emplace_back(pos, count); }
void SimDeck::DamageFrames(int64_t pos, int64_t count) { damage_.emplace_back(pos, count); }

// Tape frames a period, negative for backwards. In the 0xC3 group 0x31 to 0x37 give 0.1 to 0.7,
// and 0x39 to 0x3F give 3 to 9; 0x41 to 0x47 and 0x49 to 0x4F mirror them in reverse. Any other
// operand there, apart from 0x75 and 0x65, stands still.
double SimDeck::SpeedOf(const State& s) {
  if (s.opcode == 0xC4) return s.operand == 0x65 ? -30 : s.operand == 0x75 ? 30 : 0;
  if (s.opcode == 0xC2) return s.operand == 0x75 ? 1 : 0;
  const uint8_t op = s.operand;
  if (op == 0x75) return 1;
  if (op == 0x65) return -1;
  if (op >= 0x31 && op <= 0x37) return (op & 7) / 10.0;
  if (op >= 0x41 && op <= 0x47) return -(op & 7) / 10.0;
  if (op >= 0x39 && op <= 0x3F) return op - 0x36;
  if (op >= 0x49 && op <= 0x4F) return -(op - 0x46);
  return 0;
}

// Winding, stopping and recording send no frames to a receiver.
bool SimDeck::Emits(const State& s) { return s.opcode == 0xC3; }

bool SimDeck::InRange(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t pos) const {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const auto& r) { return pos >= r.first && pos < r.first + r.second; });
}

// A CONTROL command the deck takes: the new state after the transition.
bool SimDeck::Accept(const State& next, uint8_t* frame) {
  // A command already taken counts as the deck's state.
  const State& now = pendingValid_ ? pending_ : state_;
  const bool stopped = now.opcode == 0xC4 && now.operand == 0x60;
  const bool fast = next.opcode == 0xC3 && ((next.operand >= 0x39 && next.operand <= 0x3F) ||
                                            (next.operand >= 0x49 && next.operand <= 0x4F));
  // A refusal changes the answer byte alone; the state and a command already pending stay as they
  // are.
  if (!tape_ || (fast && stopped && profile_.rejectFastFromStop) ||
      (next.opcode == 0xC2 && tape_->writeProtected)) {
    frame[0] = 0x0A;
    return false;
  }
  if (next.opcode == 0xC3 && (next.operand == 0x30 || next.operand == 0x40)) {
    // Steps add up until Period applies them, so two quick forward steps move two frames. The
    // state they lead to has speed 0.
    stepPending_ += next.operand == 0x30 ? 1 : -1;
    pending_ = {0xC3, uint8_t(next.operand == 0x30 ? 0x7D : 0x6D)};
  } else {
    pending_ = next;
  }
  pendingValid_ = true;
  // Ticks are sixtieths of a second: 30 of them make 500 ms. A further command before then
  // replaces pending_ and starts the wait again.
  pendingAt_ = bus_->Now() + uint64_t(profile_.transitionTicks) * 1000 / 60;
  frame[0] = 0x09;
  return true;
}

// The answer is written over the command in the same buffer, with its code in frame[0].
void SimDeck::Answer(uint8_t* frame, uint32_t length) {
  if (frame[1] != 0x20) {
    frame[0] = 0x08;
    return;
  }
  const uint8_t op = frame[2], operand = frame[3];
  if (frame[0] == 0x00) {
    // 0x38 and 0x48 are left out because SpeedOf has no speed for them; they appear just in status
    // answers, when the profile has reportsX1.
    const bool known =
        (op == 0xC2 && (operand == 0x75 || operand == 0x7D)) ||
        (op == 0xC4 && (operand == 0x60 || operand == 0x65 || operand == 0x75)) ||
        (op == 0xC3 && (operand == 0x75 || operand == 0x7D || operand == 0x65 || operand == 0x6D ||
                        (operand >= 0x31 && operand <= 0x3F && operand != 0x38) ||
                        (operand >= 0x41 && operand <= 0x4F && operand != 0x48) ||
                        operand == 0x30 || operand == 0x40));
    if (!known || (op == 0xC3 && (operand == 0x30 || operand == 0x40) && profile_.noFrameStep)) {
      frame[0] = 0x08;
      return;
    }
    Accept({op, operand}, frame);
    return;
  }
  if (frame[0] == 0x01 && op == 0xD0 && operand == 0x7F) {
    frame[0] = 0x0C;
    // Reports the state in force, so a command still in its transition does not show yet.
    frame[2] = state_.opcode;
    frame[3] = state_.operand;
    if (profile_.reportsX1 && state_.opcode == 0xC3 &&
        (state_.operand == 0x75 || state_.operand == 0x65)) {
      frame[3] = state_.operand == 0x75 ? 0x38 : 0x48;
    }
    return;
  }
  // The length is checked because the answer fills bytes 4 to 7.
  if (frame[0] == 0x01 && op == 0x51 && operand == 0x71 && length == 8) {
    const bool winding = state_.opcode == 0xC4 && state_.operand != 0x60;
    if (winding && profile_.noTimecodeWhileWinding) {
      frame[0] = 0x0A;
      return;
    }
    frame[0] = 0x0C;
    TimecodeValue tc;
    if (!tape_ || !tape_->TimecodeAt(int64_t(pos_), &tc)) {
      // Four 0xFF bytes say that there is no timecode here.
      std::memset(frame + 4, 0xFF, 4);
      return;
    }
    // Packed decimal with frames first: 01:02:03:04 goes out as 04 03 02 01.
    frame[4] = Bcd(tc.frames);
    frame[5] = Bcd(tc.seconds);
    frame[6] = Bcd(tc.minutes);
    frame[7] = Bcd(tc.hours);
    return;
  }
  frame[0] = 0x08;
}

// Runs one command and logs it whatever the outcome. A timeout or busy leaves the frame untouched,
// so its logged response equals the command. The frame needs at least four bytes, which the
// matching and Answer read.
DVFWErr SimDeck::Exchange(uint8_t* frame, uint32_t length) {
  FcpLogEntry entry{bus_->Now(), std::vector<uint8_t>(frame, frame + length), {}, kDVFWNoErr};
  DVFWErr result = kDVFWNoErr;
  // The first fault that matches applies; one used up is forgotten.
  std::optional<Fault> chosen;
  for (size_t i = 0; i < faults_.size(); ++i) {
    if (!faults_[i].match.Matches(frame)) continue;
    // Copied, because the erase below would destroy the entry while it is still needed.
    chosen = faults_[i];
    // A count that starts at zero or below is not counted down, so that fault stays for good.
    if (faults_[i].count > 0 && --faults_[i].count == 0)
      faults_.erase(faults_.begin() + std::ptrdiff_t(i));
    break;
  }
  const Fault* fault = chosen ? &*chosen : nullptr;
  if (fault && fault->kind == Fault::Timeout) {
    // Waiting also runs the bus, so the deck may have changed state by the time the command is
    // answered.
    bus_->Delay(bus_->fcpTimeoutMs);
    if (fault->late) {
      lateResponse_.assign(frame, frame + length);
      Answer(lateResponse_.data(), length);
    }
    result = kDVFWFcpTimeout;
  } else {
    bus_->Delay(bus_->fcpLatencyMs);
    if (fault && fault->kind == Fault::Busy) {
      result = kDVFWBusy;
    } else if (!lateResponse_.empty()) {
      // A response that came too late answers the next command instead.
      std::memcpy(frame, lateResponse_.data(), std::min<size_t>(length, lateResponse_.size()));
      // The command that receives a late response is not itself carried out, and a Respond fault
      // chosen for it is used up.
      lateResponse_.clear();
    } else if (fault) {
      frame[0] = fault->code;
      // The bytes follow the code, from frame[1] on, and are cut to the frame's length.
      for (size_t i = 0; i < fault->bytes.size() && 1 + i < length; ++i)
        frame[1 + i] = fault->bytes[i];
    } else {
      Answer(frame, length);
    }
  }
  entry.response.assign(frame, frame + length);
  entry.result = result;
  log_.push_back(std::move(entry));
  return result;
}

// Plays one frame period that falls due at `ms`: first a finished transition, then one frame read
// or recorded, then the move of the tape. Either set may be null when no transfer runs; the tape
// moves all the same.
void SimDeck::Period(uint64_t ms, IsoRing::Set* rx, IsoRing::Set* tx) {
  if (pendingValid_ && ms >= pendingAt_) {
    const double oldSpeed = SpeedOf(state_), newSpeed = SpeedOf(pending_);
    // The tape runs on as it slows into a state that still reads it (a
    // still picture, a slower play); a stop lets go of it where it is, its
    // timecode standing with its last picture.
    if (std::fabs(newSpeed) < std::fabs(oldSpeed) && std::fabs(oldSpeed) < 30 &&
        Emits(pending_)) {
      coastSpeed_ = oldSpeed;
      // With the Sloppy profile, play to still runs on for 200 frames and nine times speed to play
      // for 900. Slowing from play to slow motion does not coast.
      coastLeft_ = double(std::fabs(oldSpeed) > 1 ? profile_.coastFastToPlay
                          : newSpeed == 0         ? profile_.coastPlayToStill
                                                  : 0);
    }
    pos_ += double(stepPending_);
    stepPending_ = 0;
    state_ = pending_;
    pendingValid_ = false;
  }
  double speed = SpeedOf(state_);
  if (coastLeft_ > 0) {
    speed = coastSpeed_;
    // The coast is used up by the distance moved, so it lasts fewer periods at a higher speed.
    coastLeft_ -= std::fabs(coastSpeed_);
  }
  // The position has fractions at slow speeds; rounding down shows the same frame for several
  // periods, about ten at a speed of 0.1.
  const int64_t at = int64_t(std::floor(pos_));
  if (profile_.camera) {
    // Live pictures: the timecode stands still and the recording clock runs.
    if (rx) {
      // The period's number picks the picture, so it moves on even through periods when nobody
      // received.
      SyntheticSource(profile_.pal)->Frame(int64_t(nextFrame_), scratch_.data());
      std::span<uint8_t> frame(scratch_);
      ClearAllPacks(frame, profile_.pal);
      StampTimecode(frame, profile_.pal, {});
      const sys::DateTime now = sys::DateTimeFromSeconds(946684800 + int64_t(ms / 1000));
      StampRecording(frame, profile_.pal,
                     {now.year, now.month, now.day, now.weekday, now.hour, now.minute, now.second});
      StampSpeed(frame, profile_.pal, 65536, false);
      IsoRing::Deliver(*rx, scratch_.data(), scratch_.size());
      ++emitted_;
    }
    return;
  }
  if (!tape_) return;
  if (state_.opcode == 0xC2 && state_.operand == 0x75) {
    // With nothing to take, the deck records a synthetic picture without packs. An underrun is
    // different: TakeTransmit then repeats the last frame sent.
    const std::vector<uint8_t>* in = tx ? IsoRing::TakeTransmit(*tx) : nullptr;
    if (in && in->size() >= scratch_.size()) {
      std::memcpy(scratch_.data(), in->data(), scratch_.size());
    } else {
      SyntheticSource(profile_.pal)->Frame(0, scratch_.data());
      ClearAllPacks(scratch_, profile_.pal);
    }
    if (!profile_.keepInputSubcode) {
      // The timecode runs on from the frame before, else starts at zero.
      TimecodeValue tc;
      // At position 0 the frame before is -1, which has no timecode, so counting starts at zero.
      tc =
          tape_->TimecodeAt(at - 1, &tc)
              ? TimecodeFromFrameNumber(profile_.pal, FrameNumberFromTimecode(profile_.pal, tc) + 1)
              : TimecodeFromFrameNumber(profile_.pal, 0);
      StampTimecode(scratch_, profile_.pal, tc);
    }
    tape_->Record(at, scratch_.data());
    pos_ += 1;
  } else {
    if (Emits(state_) && rx) {
      tape_->FrameAt(at, scratch_.data(), int32_t(std::lround(std::fabs(speed) * 65536)),
                     speed < 0);
      if (InRange(lose_, at)) {
        ++rx->shared.lost;
        // The number moves on although no region is filled, so the library sees a gap in the
        // sequence, just as when Deliver drops a frame.
        ++rx->sequence;
      } else if (InRange(damage_, at)) {
        ++rx->shared.damaged;
        ++rx->sequence;
      } else {
        IsoRing::Deliver(*rx, scratch_.data(), scratch_.size());
        ++emitted_;
      }
    }
    pos_ += speed;
  }
  // Either end of the tape puts the deck back into its default state. On a tape of 100 frames,
  // recording frame 99 moves to 100, which is brought back to 99.
  if (pos_ < 0 || pos_ > double(tape_->Length() - 1)) {
    pos_ = std::clamp(pos_, 0.0, double(tape_->Length() - 1));
    state_ = {};
    coastLeft_ = 0;
  }
}

// ---------------------------------------------------------------- bus

namespace {

uint64_t SimClockNow() {
  sys::Clock* c = sys::CurrentClock();
  if (auto* sim = dynamic_cast<sys::SimClock*>(c)) return sim->Now();
  if (auto* real = dynamic_cast<sys::SystemClock*>(c)) return real->Now();
  return c->Milliseconds();
}

}  // namespace

SimBus::SimBus(std::function<uint64_t()> now) : now_(now ? std::move(now) : SimClockNow) {}
SimBus::~SimBus() = default;

SimDeck& SimBus::AddDeck(const SimDeckProfile& profile, bool plugged) {
  decks_.push_back(std::make_unique<SimDeck>(this, DVFWRef(decks_.size() + 1), profile));
  SimDeck& d = *decks_.back();
  // Skips the periods before now; without this the first CatchUp would play the deck through all
  // the time since zero. No arrival is announced for a deck added already plugged.
  d.nextFrame_ = 0;
  while (FrameTime(profile.pal, d.nextFrame_) < Now()) ++d.nextFrame_;
  d.plugged_ = plugged;
  return d;
}

SimDeck* SimBus::Deck(DVFWRef ref) {
  // References are places in decks_ counted from 1, so decks must keep their order; unplugging one
  // leaves its place taken.
  return ref >= 1 && ref <= decks_.size() ? decks_[ref - 1].get() : nullptr;
}

void SimBus::Plug(SimDeck& deck) {
  CatchUp();
  if (deck.plugged_) return;
  deck.plugged_ = true;
  DVFWPostNotification(deck.ref_, kDVFWDeviceArrived);
}

void SimBus::Unplug(SimDeck& deck) {
  CatchUp();
  if (!deck.plugged_) return;
  deck.plugged_ = false;
  // Its sessions, sets and registrations are gone; the records shared with
  // the library stay readable (a driver keeps what it mapped into a client).
  if (auto it = sessions_.find(deck.ref_); it != sessions_.end()) {
    // Moving the ring's map hands over its nodes without copying them, so the sets, and the shared
    // records inside them, keep their addresses.
    retired_.push_back(std::make_unique<IsoRing>(std::move(it->second.ring)));
    sessions_.erase(it);
  }
  DVFWPostNotification(deck.ref_, kDVFWDeviceRemoved);
}

void SimBus::ScheduleAt(uint64_t ms, std::function<void()> fn) {
  schedule_.emplace(ms, std::move(fn));
}

// Milliseconds at which period k begins, rounded up for NTSC: 1 gives 34 and 30 gives 1001.
// Working from k itself, not from the time before, keeps the rounding from adding up.
uint64_t SimBus::FrameTime(bool pal, uint64_t k) { return pal ? 40 * k : (k * 1001 + 29) / 30; }

void SimBus::Delay(uint32_t ms) {
  sys::CurrentClock()->Delay(ms);
  CatchUp();
}

int SimBus::SessionCount(DVFWRef ref) const {
  auto it = sessions_.find(ref);
  return it == sessions_.end() ? 0 : it->second.count;
}

IsoRing::Set* SimBus::RunningSet(DVFWRef ref, uint32_t direction) {
  auto it = sessions_.find(ref);
  return it == sessions_.end() ? nullptr : it->second.ring.Running(direction);
}

// Brings the bus up to the clock's present time. Each turn takes the earliest thing due; an action
// goes before a frame period of the same millisecond, and of decks that are level the one added
// first goes first.
void SimBus::CatchUp() {
  if (catchingUp_) return;  // a scheduled action may call back in
  catchingUp_ = true;
  const uint64_t now = Now();
  for (;;) {
    SimDeck* next = nullptr;
    uint64_t when = UINT64_MAX;
    for (auto& d : decks_) {
      const uint64_t t = FrameTime(d->profile_.pal, d->nextFrame_);
      if (t < when) when = t, next = d.get();
    }
    const bool eventFirst = !schedule_.empty() && schedule_.begin()->first <= when;
    if (eventFirst && schedule_.begin()->first <= now) {
      // Taken out of the schedule before it runs, because the action may add others. The flag is
      // down meanwhile, so a CatchUp from within, through Plug or Delay for instance, does its
      // full work.
      auto fn = std::move(schedule_.begin()->second);
      schedule_.erase(schedule_.begin());
      catchingUp_ = false;
      fn();
      catchingUp_ = true;
      continue;
    }
    if (!next || when > now) break;
    if (next->plugged_) {
      next->Period(when, RunningSet(next->ref_, kDVFWReceive),
                   RunningSet(next->ref_, kDVFWTransmit));
    }
    // Counted for unplugged decks too, so they do not replay the missed time once they are plugged
    // in again.
    ++next->nextFrame_;
  }
  catchingUp_ = false;
}

DVFWErr SimBus::Init() { return installed_ ? kDVFWNoErr : kDVFWNotInstalled; }

void SimBus::Terminate() { sessions_.clear(); }

DVFWErr SimBus::FillInRefList(DVFWRefList* list) {
  CatchUp();
  uint32_t count = 0;
  for (auto& d : decks_) {
    if (!d->plugged_) continue;
    // The count goes on past the capacity, so a caller can tell that its list was too short.
    if (count < list->capacity) list->refs[count] = d->ref_;
    ++count;
  }
  list->count = count;
  return kDVFWNoErr;
}

DVFWErr SimBus::StartSession(DVFWRef ref) {
  CatchUp();
  SimDeck* d = Deck(ref);
  if (!d || !d->plugged_) return kDVFWBadSession;
  if (failStartCount_ > 0) {
    --failStartCount_;
    return failStartCode_;
  }
  // Sessions on one deck nest: they share a ring, and it goes when TerminateSession has been
  // called as often as this succeeded.
  ++sessions_[ref].count;
  return kDVFWNoErr;
}

DVFWErr SimBus::TerminateSession(DVFWRef session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kDVFWBadSession;
  if (--it->second.count <= 0) sessions_.erase(it);
  return kDVFWNoErr;
}

// Also serves the calls below as their check for a live session. Because it catches up first, the
// ring they see holds the frames due by now.
DVFWRingBackend::RingAccess SimBus::Ring(DVFWRef session, DVFWErr* err) {
  CatchUp();
  auto it = sessions_.find(session);
  SimDeck* d = Deck(session);
  if (it == sessions_.end() || !d || !d->plugged_) {
    *err = kDVFWBadSession;
    return {};
  }
  *err = kDVFWNoErr;
  RingAccess access;
  access.ring = &it->second.ring;
  return access;
}

DVFWErr SimBus::Fcp(uint8_t* frame, uint32_t length, DVFWRef session) {
  DVFWErr err;
  if (!Ring(session, &err)) return err;
  return Deck(session)->Exchange(frame, length);
}

DVFWErr SimBus::TapeEnd(uint8_t hmsf[4], DVFWRef session) {
  DVFWErr err;
  if (!Ring(session, &err)) return err;
  const Tape* tape = Deck(session)->CurrentTape();
  TimecodeValue tc;
  if (!tape || !tape->EndTimecode(&tc)) return kDVFWRegionError;
  // Plain numbers, hours first, unlike the packed decimal in a deck's answer.
  hmsf[0] = uint8_t(tc.hours), hmsf[1] = uint8_t(tc.minutes);
  hmsf[2] = uint8_t(tc.seconds), hmsf[3] = uint8_t(tc.frames);
  return kDVFWNoErr;
}

DVFWErr SimBus::FlushGRF(DVFWRef session) {
  DVFWErr err;
  if (!Ring(session, &err)) return err;
  // Drops a late response, so the next command gets an answer of its own.
  Deck(session)->lateResponse_.clear();
  return kDVFWNoErr;
}

// Reports pendingInts_ for as many calls as pendingCalls_ says, then 0.
uint32_t SimBus::TakePendingInts() {
  if (pendingCalls_ <= 0) return 0;
  --pendingCalls_;
  return pendingInts_;
}

std::unique_ptr<DVFWBackend> MakeInteractiveSimBackend() {
  auto bus = std::make_unique<SimBus>();
  SimDeck& deck = bus->AddDeck();
  const char* file = std::getenv("MONTAQ_SIM_TAPE");
  std::shared_ptr<FrameSource> source = file ? DvFileSource(file) : nullptr;
  const bool pal = source ? source->Pal() : true;
  // For PAL this is 30000 frames; the first recording takes 7500, and the second starts at 8250,
  // after 750 blank ones.
  auto tape = std::make_shared<Tape>("Tape 1", pal, int64_t(pal ? 25 : 30) * 60 * 20);
  Recording first;
  first.length = int64_t(pal ? 25 : 30) * 60 * 5;
  first.startTimecode = {1, 0, 0, 0, !pal};
  first.when = {2003, 6, 14, 6, 10, 30, 0};
  // This may be null, in which case AddRecording puts in the synthetic pictures.
  first.source = source;
  Recording second = first;
  second.start = first.length + int64_t(pal ? 25 : 30) * 30;  // half a minute of blank tape between
  second.startTimecode = {2, 0, 0, 0, !pal};
  second.when.hours = 15;
  tape->AddRecording(first);
  tape->AddRecording(second);
  if (const char* kept = std::getenv("MONTAQ_SIM_RECORDED")) tape->KeepRecordedIn(kept);
  // A deck's standard is fixed when it is made, so a tape of the other one needs a new bus and
  // deck. `deck` belongs to the old bus and must not be used after the replacement.
  if (deck.Profile().pal != pal) {
    SimDeckProfile p;
    p.pal = pal;
    bus = std::make_unique<SimBus>();
    bus->AddDeck(p).InsertTape(tape);
  } else {
    deck.InsertTape(tape);
  }
  return bus;
}

}  // namespace dv
