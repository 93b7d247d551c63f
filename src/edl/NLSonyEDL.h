#pragma once
// Lists for the Sony editors (format kinds 4 and 5): reels as three-digit
// numbers, every line ended by carriage return, line feed and 0x0F. The
// chosen file holds the text with even parity in bit 7 of every byte; a
// plain copy "<name> (Text).EDL" goes beside it.
#include "edl/NLEDL.h"

class NLSonyEDL : public NLEDL {
 public:
  using NLEDL::NLEDL;
  // The parity copy into out; the plain copy beside the output path.
  void WriteEDL(const NLEdlEventList& list, std::string* out) override;
  // The plain text.
  void Export(const NLEdlEventList& list, std::string* out) override;
  // Seconds and frames, two digits each.
  int32_t LongestTransition() const override { return 100 * GetFrameRate() - 1; }

 private:
  std::string SonyTimecode(int32_t frames, bool drop) const;
};

// Every byte with bit 7 set or cleared so that it has an even number of
// 1 bits.
std::string WithEvenParity(const std::string& text);
