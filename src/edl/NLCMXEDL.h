#pragma once
// CMX 3600 lists: format kind 1 writes reels as numbers and appends the
// table that converts them back to names, kind 2 writes the names.
//
// Event line columns (1-based): event 1-3, reel 6-13, channels 15-19, edit
// type 21-24, transition length 26-28, source in 30-40, source out 42-52,
// record in 54-64, record out 66-76. A speed change follows its event as an
// M2 line: reel 6-13, speed in frames per second 15-19 (EdlSpeedField),
// entry timecode 30-40; a speed the field cannot hold is followed by a note
// of the speed itself, and the export reports it.
#include "edl/NLEDL.h"

class NLCMXEDL : public NLEDL {
 public:
  using NLEDL::NLEDL;
  void WriteEDL(const NLEdlEventList& list, std::string* out) override;
  void Export(const NLEdlEventList& list, std::string* out) override { WriteEDL(list, out); }
  // The M2 line after the event.
  bool MarksSpeed() const override { return true; }

 private:
  std::string CMXTimecode(int32_t frames, bool drop) const;
};
