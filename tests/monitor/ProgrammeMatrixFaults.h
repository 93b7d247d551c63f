#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  // Sound at another speed plays at the rate of its stretched segment's
  // edit, which is told from the segment's lengths in whole units of its
  // movie, not from the speed: 44.1 kHz sound at 200 % plays at 88,197 Hz
  // rather than 88,200, and lies a count and more off its source's line by
  // the clip's end.
  static constexpr const char* kStretchRate = "sound at another speed plays at a rate a little off the speed's";
  static const std::vector<KnownFault> known = {
      {"NTSC_MovieBE_SameStd_44k_Mono_In0_S200_Cuts_Plain_PartRange_P48", kStretchRate,
       "sound of clip 1 (S) [late]"},
      {"NTSC_MovieLE_SameStd_44k_Quad_In0_S200_Cuts_Plain_ExportMovie_P48", kStretchRate,
       "sound of clip 1 (S) [late]"},
  };
  return known;
}

}  // namespace programmematrix
