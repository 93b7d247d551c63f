#pragma once
// A simulated NTSC deck in virtual time with two tapes, "A" (01:00:00;00
// from tape frame 50) and "B" (02:00:00;00 from 50), kept apart from the
// movie layer's types so that tests of the project model can use it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TwoTapeDeck {
 public:
  TwoTapeDeck();
  ~TwoTapeDeck();
  void Run(uint64_t ms);
  std::string Path(const std::string& name) const;
  // Ejects what is in the deck and inserts the tape, parked mid-recording.
  void Insert(const std::string& tape);
  // Frames of the tape from the timecode plus `offset` on come damaged.
  void DamageFrames(const std::string& tape, const uint8_t tc[4], int offset, int count);
  // Frames of the tape from the timecode plus `offset` on are lost on the bus.
  void LoseFrames(const std::string& tape, const uint8_t tc[4], int offset, int count);
  // The tape's timecode stands still for `count` frames from the timecode plus `offset`.
  void HoldTimecode(const std::string& tape, const uint8_t tc[4], int offset, int count);
  // The tape's timecode jumps by `frames` at the timecode plus `offset`.
  void JumpTimecode(const std::string& tape, const uint8_t tc[4], int offset, int frames);
  // Checks that the movie holds the tape's frames byte for byte from the
  // timecode less `handles` on; answers the movie's frame count.
  long ExpectTapeFrames(const std::string& path, const std::string& tape, const uint8_t tc[4],
                        int handles);
  // The tape frame of a timecode of the tape.
  int64_t TapeFrame(const std::string& tape, const uint8_t tc[4]);
  // The tape frame whose bytes a DV frame is; -1 when no frame of the
  // tape's recording is.
  int64_t TapeFrameOf(const std::string& tape, const std::vector<uint8_t>& frame);
  // Whether big-endian 16-bit stereo sound is the tape's, from the first
  // sample of the timecode's frame on, give or take `slack` samples.
  bool SoundFrom(const std::string& tape, const std::vector<uint8_t>& sound, const uint8_t tc[4],
                 int slack);
  // The tape's recording carries sound of the rate, of four 12-bit
  // channels when `twelveBit` (32 kHz).
  void SetSound(const std::string& tape, int rate, bool twelveBit);
  // From the timecode plus `offset` on, the recording's sound is of the
  // rate (four 12-bit channels when `twelveBit`).
  void ChangeSound(const std::string& tape, const uint8_t tc[4], int offset, int rate,
                   bool twelveBit);
  // Looks at the deck (call it as time passes): each time the deck starts
  // to play forward, where it stood is kept in Rolls().
  void Watch();
  const std::vector<int64_t>& Rolls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
