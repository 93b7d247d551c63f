#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  static const std::vector<KnownFault> known = {
      {"NTSC_Wave_OtherStd_32k_Stereo_In0_S100_DslvLast_StartGap_RenderExport_P32",
       "a 32 kHz sound rendered in a 32 kHz project and exported rings where it starts and wraps, and leaks into the gap before it",
       "sound of gap [not silent] | sound of clip 1 (S) [late] | sound of clip 3 (S) [not a count]"},
  };
  return known;
}

}  // namespace programmematrix
