#pragma once
// Sound samples as the mixer sees them: uncompressed samples of a sound
// description to floats and back, track gains from volume and balance, and
// mixing one source into a mix.
#include <cstddef>
#include <cstdint>

#include "movie/SampleDescriptions.h"

namespace movie {

// A track's gains: its volume (8.8, 0x100 is unity; 0 or less is silent)
// and its balance (-128 all left .. 0 centred .. 127 all right). A centred
// track plays at its volume on both sides; moving the balance lowers the
// other side linearly to nothing at the end.
struct SoundGains {
  float volume = 1.0f;
  float left = 1.0f;
  float right = 1.0f;
};
SoundGains TrackSoundGains(int16_t volume, int16_t balance);

// Adds frames of src (srcChannels interleaved) into mix (mixChannels, 1 or
// 2, interleaved). Stereo into mono averages the sides; mono into stereo
// goes to both; past two channels only the first two are heard.
void MixInto(const float* src, int srcChannels, size_t frames, const SoundGains& gains, float* mix,
             int mixChannels);

// How the bytes of a sound description's samples are laid out; false for
// a compressed format.
struct PCMLayout {
  OSType format = 0;
  int16_t sampleSize = 0;
  int16_t channels = 0;
  uint32_t bytesPerFrame = 0;
  bool littleEndian = false;  // 'sowt', or an 'enda' atom saying so
  bool isFloat = false;       // 'fl32', 'fl64', or floats of an 'lpcm' description
  double sampleRate = 0;      // frames a second
};
// desc is the start of a description of descLength bytes: the atoms after
// its fixed part are looked through for the byte order ('enda', also inside
// 'wave').
bool PCMLayoutOf(const SoundDescription& desc, size_t descLength, PCMLayout* layout);

// One scale both ways: a 16-bit sample x is x / 32768 (8-bit: x / 128), and
// a float goes back as round(f x 32768) saturated at the ends, so samples
// that pass through at unity come out unchanged.
inline float Sample16ToFloat(int16_t v) { return float(v) / 32768.0f; }

// round(f x scale) to the nearest whole number, ties to even as lrint does,
// saturated at [-scale, scale - 1]; NaN is silence. Written without a call
// so that a loop of it becomes vector code: adding and taking away 1.5 x
// 2^23 leaves a float of at most 2^22 rounded to a whole number.
inline int SampleOfFloat(float f, float scale) {
  float v = f * scale;
  v = v == v ? v : 0.0f;
  v = v < -scale ? -scale : v;
  v = v > scale - 1.0f ? scale - 1.0f : v;
  v = (v + 12582912.0f) - 12582912.0f;
  return int(v);
}
inline int16_t FloatToSample16(float f) { return int16_t(SampleOfFloat(f, 32768.0f)); }
inline int8_t FloatToSample8(float f) { return int8_t(SampleOfFloat(f, 128.0f)); }

// Samples to floats in -1..1 (frames x channels values).
void DecodePCM(const PCMLayout& layout, const uint8_t* bytes, size_t frames, float* out);
// Floats to 8-bit offset binary or 16-bit big-endian signed samples,
// clipped.
void EncodePCM(const float* in, size_t samples, int16_t sampleSize, uint8_t* out);

}  // namespace movie
