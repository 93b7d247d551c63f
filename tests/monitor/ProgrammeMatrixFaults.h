#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  // Resampled or speed-changed sound lies more than a count off the line
  // through its source's samples (the resampling's start or its rate).
  static constexpr const char* kOffTheLine = "resampled sound more than a count off its source's line";
  static const std::vector<KnownFault> known = {
      {"NTSC_MovieBE_SameStd_48k_Quad_In7_S25_DslvFirst_V2_RenderExport_P48", kOffTheLine,
       "sound of clip 1 (S) [late]"},
      {"NTSC_MovieBE_SameStd_44k_Mono_In0_S200_Cuts_Plain_PartRange_P48", kOffTheLine,
       "sound of clip 1 (S) [late]"},
      {"NTSC_MovieLE_SameStd_44k_Quad_In0_S200_Cuts_Plain_ExportMovie_P48", kOffTheLine,
       "sound of clip 1 (S) [late]"},
  };
  return known;
}

}  // namespace programmematrix
