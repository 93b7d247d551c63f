#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  static const std::vector<KnownFault> known = {
      {"NTSC_DVStream_OtherStd_48k_Stereo_In0_S100_Cuts_Plain_ExportMovie_P32",
       "a movie export of a 32 kHz project writes its sound at 48 kHz, resampled through 32 kHz",
       "[sound is 48000,2, not 32000,2 (rate,channels)]"},
      {"NTSC_Wave_SameStd_48k_Mono_In7_S50_DslvFirst_StartGap_ExportMovie_P32",
       "a movie export of a 32 kHz project writes its sound at 48 kHz, resampled through 32 kHz",
       "[sound is 48000,2, not 32000,2 (rate,channels)] | sound of clip 2 (R) [not a count] | sound of clip 3 (S) [not a count]"},
      {"PAL_MovieBE_OtherStd_32k_Mono_In120_S200_DslvLast_StartGap_Play_P32",
       "the sound of a clip of the other standard at another speed is misplaced; the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
      {"NTSC_MovieBE_SameStd_48k_Quad_In7_S25_DslvFirst_V2_RenderExport_P48",
       "slowed or reversed sound is misplaced in a render",
       "sound of clip 1 (S) [early]"},
      {"NTSC_MovieBE_SameStd_32k_Mono_In0_S25_Cuts_MidGap_ExportDV_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [late]"},
      {"NTSC_Wave_SameStd_32k_Stereo_In0_S25_Cuts_Plain_ExportAiff_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [late]"},
      {"PAL_MovieLE_OtherStd_44k_Quad_In7_S50_DslvFirst_MidGap_ExportAiff_P32",
       "the sound of a clip of the other standard at another speed is misplaced; the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [late]"},
      {"NTSC_DVStream_OtherStd_48k_Stereo_In120_S50_DslvLast_V2_PartRange_P48",
       "the sound of a clip of the other standard at another speed is misplaced",
       "sound of clip 1 (S) [late]"},
      {"NTSC_MovieBE_SameStd_32k_Stereo_In7_S50_DslvFirst_MidGap_ExportMovie_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [late]"},
      {"NTSC_MovieLE_SameStd_44k_Quad_In0_S50_Cuts_MidGap_Play_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
      {"PAL_Wave_OtherStd_44k_Stereo_In120_S25_DslvLast_V2_ExportDV_P48",
       "the sound of a clip of the other standard at another speed is misplaced; the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
      {"NTSC_MovieBE_SameStd_44k_Mono_In0_S200_Cuts_Plain_PartRange_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
      {"NTSC_MovieLE_SameStd_44k_Quad_In0_S200_Cuts_Plain_ExportMovie_P48",
       "the sound of a clip at another speed from a 32 or 44.1 kHz source runs at the wrong rate and drifts",
       "sound of clip 1 (S) [early]"},
  };
  return known;
}

}  // namespace programmematrix
