/*
 * Keeps two simulated tapes behind one bench and one deck, and lets tests spoil, play and check
 * either by letter. The bench has a single current tape and recording, which the timecode lookup
 * goes by, so methods that take a tape's letter select it first. Selecting leaves the deck's
 * loaded tape alone; Insert is what changes that. Timecode breaks and sound changes are written
 * into the selected recording as frames from its start, while the deck is given absolute tape
 * frames.
 */
#include "TwoTapeDeck.h"

#include "CaptureRun.h"

#include <cstring>

struct TwoTapeDeck::Impl {
  dvtest::Bench bench{false};
  dv::SimDeck* deck = nullptr;
  std::shared_ptr<dv::Tape> a, b;
  // Not owned: recB points at the recording AddRecording answered for tape b, which the shared
  // pointer above keeps alive.
  dv::Recording *recA = nullptr, *recB = nullptr;
  bool playing = false;
  std::vector<int64_t> rolls;
  // Tape and recording must change together, or a timecode would be looked up with one tape and
  // offset by the other's start. A name other than "A" means B.
  void Select(const std::string& tape) {
    bench.tape = tape == "A" ? a : b;
    bench.recording = tape == "A" ? recA : recB;
  }
};

TwoTapeDeck::TwoTapeDeck() : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  i.deck = &i.bench.DeckWithTape(40);
  // Taken before Select first overwrites the bench's pointers; without them there is no way back
  // to tape A.
  i.a = i.bench.tape;
  i.recA = i.bench.recording;
  i.b = std::make_shared<dv::Tape>("B", false, 50 + 30 * 100);
  dv::Recording r;
  r.start = 50;
  // 1200 frames, so B's recording covers tape frames 50 to 1249 of 3050.
  r.length = 30 * 40;
  r.startTimecode = {2, 0, 0, 0, true};
  r.when = {2003, 6, 15, 0, 9, 0, 0};
  i.recB = &i.b->AddRecording(r);
}

TwoTapeDeck::~TwoTapeDeck() = default;

void TwoTapeDeck::Run(uint64_t ms) { impl_->bench.Run(ms); }

std::string TwoTapeDeck::Path(const std::string& name) const { return impl_->bench.Path(name); }

void TwoTapeDeck::Insert(const std::string& tape) {
  Impl& i = *impl_;
  i.deck->EjectTape();
  i.Select(tape);
  i.deck->InsertTape(i.bench.tape);
  // Frame 650, 600 frames into B's recording of 1200.
  i.deck->SetPosition(50 + 30 * 20);
  i.bench.Run(500);
}

void TwoTapeDeck::DamageFrames(const std::string& tape, const uint8_t tc[4], int offset,
                               int count) {
  Impl& i = *impl_;
  i.Select(tape);
  i.deck->DamageFrames(dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) + offset,
                       count);
}

void TwoTapeDeck::LoseFrames(const std::string& tape, const uint8_t tc[4], int offset,
                             int count) {
  Impl& i = *impl_;
  i.Select(tape);
  i.deck->LoseFrames(dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) + offset,
                     count);
}

void TwoTapeDeck::HoldTimecode(const std::string& tape, const uint8_t tc[4], int offset,
                               int count) {
  Impl& i = *impl_;
  i.Select(tape);
  const int64_t at = dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) + offset -
                     i.bench.recording->start;
  // A break of -1 cancels the step a frame normally adds. With `at` 5 and `count` 3, the breaks
  // fall at 5, 6 and 7.
  for (int64_t k = at; k < at + count; ++k) i.bench.recording->breaks.push_back({k, -1});
}

void TwoTapeDeck::JumpTimecode(const std::string& tape, const uint8_t tc[4], int offset,
                               int frames) {
  Impl& i = *impl_;
  i.Select(tape);
  const int64_t at = dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) + offset -
                     i.bench.recording->start;
  i.bench.recording->breaks.push_back({at, frames});
}

long TwoTapeDeck::ExpectTapeFrames(const std::string& path, const std::string& tape,
                                   const uint8_t tc[4], int handles) {
  Impl& i = *impl_;
  i.Select(tape);
  const int64_t first = dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) - handles;
  long frames = 0;
  {
    dvtest::CapturedMovie m(path);
    frames = m.Samples(VideoMediaType);
  }
  // A movie without video is not compared; the caller gets the 0 to judge.
  if (frames > 0) dvtest::ExpectTapeFrames(i.bench, path, first, int(frames));
  return frames;
}

int64_t TwoTapeDeck::TapeFrame(const std::string& tape, const uint8_t tc[4]) {
  impl_->Select(tape);
  return dvtest::TapeFrameOf(impl_->bench, {tc[0], tc[1], tc[2], tc[3], true});
}

void TwoTapeDeck::Watch() {
  Impl& i = *impl_;
  const bool playing = i.deck->StateOpcode() == 0xC3 && i.deck->StateOperand() == 0x75;
  // Records the change only, so two looks during one roll add one position.
  if (playing && !i.playing) i.rolls.push_back(int64_t(i.deck->Position()));
  i.playing = playing;
}

const std::vector<int64_t>& TwoTapeDeck::Rolls() const { return impl_->rolls; }

int64_t TwoTapeDeck::TapeFrameOf(const std::string& tape, const std::vector<uint8_t>& frame) {
  Impl& i = *impl_;
  i.Select(tape);
  const dv::Recording& r = *i.bench.recording;
  std::vector<uint8_t> bytes(dv::FrameSize(i.bench.Pal()));
  // Keeps memcmp within both buffers.
  if (frame.size() != bytes.size()) return -1;
  for (int64_t at = r.start; at < r.start + r.length; ++at) {
    i.bench.tape->FrameAt(at, bytes.data());
    if (std::memcmp(bytes.data(), frame.data(), bytes.size()) == 0) return at;
  }
  return -1;
}

bool TwoTapeDeck::SoundFrom(const std::string& tape, const std::vector<uint8_t>& sound,
                            const uint8_t tc[4], int slack) {
  Impl& i = *impl_;
  i.Select(tape);
  const dv::Recording& r = *i.bench.recording;
  const int64_t first = dv::AudioSampleStart(
      i.bench.Pal(), r.audio.rate,
      dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) - r.start);
  const long count = long(sound.size() / 4);
  // No samples would match at the first start tried.
  if (count == 0) return false;
  // A slack of 2 tries five starts, and `p` goes back to the first byte for each.
  for (int64_t start = first - slack; start <= first + slack; ++start) {
    bool same = true;
    const uint8_t* p = sound.data();
    for (long n = 0; n < count && same; ++n)
      for (int c = 0; c < 2 && same; ++c, p += 2)
        same = int16_t(p[0] << 8 | p[1]) == dv::Tape::Tone(c, start + n, r.audio.rate);
    if (same) return true;
  }
  return false;
}

void TwoTapeDeck::SetSound(const std::string& tape, int rate, bool twelveBit) {
  Impl& i = *impl_;
  i.Select(tape);
  i.bench.recording->audio = {rate, twelveBit};
}

void TwoTapeDeck::ChangeSound(const std::string& tape, const uint8_t tc[4], int offset, int rate,
                              bool twelveBit) {
  Impl& i = *impl_;
  i.Select(tape);
  // Counted from the recording's start: offset 5 at its first timecode gives 5, not 55.
  i.bench.recording->audioChangeAt =
      dvtest::TapeFrameOf(i.bench, {tc[0], tc[1], tc[2], tc[3], true}) + offset -
      i.bench.recording->start;
  i.bench.recording->audioAfter = {rate, twelveBit};
}
