#pragma once
// Lists for GVG Super Edit versions 4 to 7 (format kind 3): reels by name,
// audio channels 3 and 4 with codes of their own, notes as "*" comments.
#include "edl/NLEDL.h"

class NLGVG4EDL : public NLEDL {
 public:
  using NLEDL::NLEDL;
  void WriteEDL(const NLEdlEventList& list, std::string* out) override;
  void Export(const NLEdlEventList& list, std::string* out) override { WriteEDL(list, out); }
};
