#pragma once
// A simulated NTSC deck in virtual time with two tapes, "A" (01:00:00;00
// from tape frame 50) and "B" (02:00:00;00 from 50), kept apart from the
// movie layer's types so that tests of the project model can use it.
#include <cstdint>
#include <memory>
#include <string>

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
  // Checks that the movie holds the tape's frames byte for byte from the
  // timecode less `handles` on; answers the movie's frame count.
  long ExpectTapeFrames(const std::string& path, const std::string& tape, const uint8_t tc[4],
                        int handles);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
