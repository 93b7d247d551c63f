#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  // A DV stream of a 44.1 kHz project carries its sound resampled to
  // 48 kHz: a 44.1 kHz clip that starts between two 48 kHz samples plays a
  // source sample early (its WAVE export is exact).
  static constexpr const char* kDVResampledEarly = "a 44.1 kHz clip in a DV stream a source sample early";
  static const std::vector<KnownFault> known = {
      {"NTSC_MovieLE_SameStd_44k_Stereo_In7_S100_Cuts_Plain_ExportDV_P44", kDVResampledEarly,
       "sound of clip 3 (S) [early]"},
  };
  return known;
}

}  // namespace programmematrix
