#pragma once
// DV storage arithmetic: how many frames fit in a capture file and how many
// bytes a span of frames takes, for the program's TV standard.
#include <cstdint>

// The program-wide TV standard: non-zero for PAL. The application sets it
// from the project; tests reset it with ResetTVStandard.
extern uint8_t gTVStandardPAL;
void ResetTVStandard();

constexpr int32_t kDVFrameBytesPAL = 144000;
constexpr int32_t kDVFrameBytesNTSC = 120000;
constexpr double kDVFramesPerSecondPAL = 25.0;
constexpr double kDVFramesPerSecondNTSC = 29.9700261644;
constexpr double kDVAudioBytesPerSecond = 96000.0;  // per audio unit

int32_t DVFrameBytes();
double DVFramesPerSecond();

// Frames of video tracks x video and audio units x audio that fit in
// 2147483648 bytes. With nothing to store (no positive byte rate) there is no
// limit: the largest 32-bit count.
int32_t FramesPerTwoGigabytes(short video, short audio);
double BytesForFrames(long frames, short video, short audio);
