#pragma once
// The rows of the programme matrix the program gets wrong today, each with
// its fault and a piece of the first problem it shows. A row mended fails
// until it is taken off.
#include <vector>

#include "ProgrammeMatrix.h"

namespace programmematrix {

inline const std::vector<KnownFault>& KnownFaults() {
  // A clip captured from an NTSC tape plays, from its first sample on, the
  // sample before the one its In frame starts with on the tape: the
  // captured file's sound is one sample behind its frames' times.
  static constexpr const char* kCapturedNTSC = "a captured NTSC clip's sound is a sample late";
  // A clip whose sound is resampled starts a sample before its first
  // frame's sample, over the last sample of the clip before it.
  static constexpr const char* kStartsEarly = "resampled sound starts a sample early, over the clip before";
  // Playback of a 32 kHz project plays a few samples of a clip at its own
  // rate a count behind.
  static constexpr const char* kPlaybackAt32k = "playback at 32 kHz: a few samples a count behind";
  // A render of a 32 kHz project holds a couple of silent samples where a
  // clip after a dissolve plays its own 32 kHz sound.
  static constexpr const char* kRenderGapAt32k = "a 32 kHz project's render: two silent samples";
  static const std::vector<KnownFault> known = {
      {"NTSC_Wave_OtherStd_32k_Stereo_In0_S100_DslvLast_StartGap_RenderExport_P32", kRenderGapAt32k,
       "sound of clip 3 (S) [silent]"},
      {"NTSC_Captured_SameStd_48k_Stereo_In0_S100_Cuts_Plain_Play_P48", kCapturedNTSC,
       "sound of clip 1 (S) [late] | sound of clip 3 (S) [late]"},
      {"NTSC_Captured_SameStd_48k_Stereo_In120_S25_DslvLast_V2_ExportMovie_P48_Commands", kCapturedNTSC,
       "sound of clip 3 (S) [late]"},
      {"NTSC_Captured_SameStd_48k_Stereo_In0_S200_DslvFirst_MidGap_ExportWave_P48", kCapturedNTSC,
       "sound of clip 3 (S) [late]"},
      {"NTSC_Captured_SameStd_48k_Stereo_In0_S25_Cuts_StartGap_PartRange_P48_Commands", kCapturedNTSC,
       "sound of clip 3 (S) [late]"},
      {"NTSC_MovieBE_SameStd_32k_Mono_In0_S25_Cuts_MidGap_ExportDV_P48", kStartsEarly,
       "sound of clip 2 (R) [early]"},
      {"NTSC_Wave_SameStd_32k_Stereo_In0_S25_Cuts_Plain_ExportAiff_P48", kStartsEarly,
       "sound of clip 2 (R) [early]"},
      {"NTSC_Aiff_SameStd_32k_Stereo_In120_S50_DslvLast_StartGap_Play_P32", kPlaybackAt32k,
       "sound of clip 3 (S) [late]"},
  };
  return known;
}

}  // namespace programmematrix
