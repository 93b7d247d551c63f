#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  static const std::vector<KnownFault> known = {
      {"PAL_MovieBE_OtherStd_32k_Mono_In120_S200_DslvLast_StartGap_Play_P32",
       "the sound of a clip of the other standard at another speed is misplaced; the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
      {"NTSC_MovieBE_SameStd_48k_Quad_In7_S25_DslvFirst_V2_RenderExport_P48",
       "slowed or reversed sound is misplaced in a render",
       "sound of clip 1 (S) [early]"},
      {"PAL_MovieLE_OtherStd_44k_Quad_In7_S50_DslvFirst_MidGap_ExportAiff_P32",
       "the sound of a clip of the other standard at another speed is misplaced; the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [late]"},
      {"NTSC_DVStream_OtherStd_48k_Stereo_In120_S50_DslvLast_V2_PartRange_P48",
       "the sound of a clip of the other standard at another speed is misplaced",
       "sound of clip 1 (S) [late]"},
  };
  return known;
}

}  // namespace programmematrix
