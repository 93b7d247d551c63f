#include "interchange/OMAudioHeaders.h"

#include "storage/toolkit/OMAccess.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace omfx {
namespace {

omfUInt32 Le32(const uint8_t* p) {
  return omfUInt32(p[0]) | omfUInt32(p[1]) << 8 | omfUInt32(p[2]) << 16 | omfUInt32(p[3]) << 24;
}
omfUInt16 Le16(const uint8_t* p) { return omfUInt16(p[0] | p[1] << 8); }
omfUInt32 Be32(const uint8_t* p) {
  return omfUInt32(p[0]) << 24 | omfUInt32(p[1]) << 16 | omfUInt32(p[2]) << 8 | omfUInt32(p[3]);
}
omfUInt16 Be16(const uint8_t* p) { return omfUInt16(p[0] << 8 | p[1]); }

void PutLe32(std::vector<uint8_t>& v, omfUInt32 x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>& v, omfUInt16 x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void PutBe32(std::vector<uint8_t>& v, omfUInt32 x) {
  for (int i = 3; i >= 0; i--) v.push_back(uint8_t(x >> (8 * i)));
}
void PutBe16(std::vector<uint8_t>& v, omfUInt16 x) {
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}
void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(tag[i]));
}

bool FormatOK(const AudioHeader& h) {
  return h.channels > 0 && h.channels <= kMaxAudioChannels && h.bits > 0 && h.bits <= kMaxAudioBits;
}

// The data chunk's frames, bounded by the bytes that are there: writers that
// stream (and damaged files) leave sizes that run past the end.
void SetDataExtent(AudioHeader* h, omfInt64 start, omfInt64 size, omfInt64 length) {
  h->haveData = true;
  h->dataOffset = start;
  h->dataSize = size;
  if (length >= 0 && start + size > length) size = length > start ? length - start : 0;
  omfInt64 frameBytes = omfInt64((h->bits + 7) / 8) * h->channels;
  h->frameCount = frameBytes > 0 ? size / frameBytes : 0;
}

// Chunks are word aligned: an odd-sized chunk is followed by a pad byte.
omfInt64 NextChunk(omfInt64 dataStart, omfUInt32 size) {
  return dataStart + omfInt64(size) + (size & 1u);
}

// Walks the chunks after a 12-byte form header: each chunk's tag, where its
// data starts and its size (in the form's byte order) go to `visit`, which
// answers the code to end the walk with, or nothing to go on. Nothing when
// the chunks run out first. A chunk list in a real file is short; the bound
// stops a crafted file from walking forever over zero-sized chunks.
using ChunkStep = std::optional<omfErr_t>;
template <class Visit>
ChunkStep WalkChunks(const ReadAt& read, bool bigEndian, const Visit& visit) {
  omfInt64 at = 12;
  for (int chunks = 0; chunks < 4096; chunks++) {
    uint8_t head[8];
    if (!read(at, sizeof head, head)) break;
    omfUInt32 size = bigEndian ? Be32(head + 4) : Le32(head + 4);
    omfInt64 data = at + 8;
    if (ChunkStep done = visit(head, data, size)) return done;
    at = NextChunk(data, size);
  }
  return std::nullopt;
}

}  // namespace

omfErr_t ReadWaveHeader(const ReadAt& read, omfInt64 length, bool wantData, AudioHeader* out) {
  *out = AudioHeader();
  uint8_t riff[12];
  if (!read(0, sizeof riff, riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return OM_ERR_WAVE_READ;
  bool haveFormat = false;
  auto visit = [&](const uint8_t* head, omfInt64 data, omfUInt32 size) -> ChunkStep {
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      if (size < 16 || !read(data, size < sizeof fmt ? size : sizeof fmt, fmt))
        return OM_ERR_WAVE_READ;
      omfUInt16 tag = Le16(fmt);
      if (tag == kWaveFormatExtensible) {
        // The sub-format GUID begins with the format tag it stands for.
        if (size < 40 || Le16(fmt + 24) != kWaveFormatPCM) return OM_ERR_WAVE_READ;
        out->extensible = true;
      } else if (tag != kWaveFormatPCM) {
        return OM_ERR_WAVE_READ;
      }
      out->channels = omfInt16(Le16(fmt + 2));
      omfUInt32 rate = Le32(fmt + 4);
      out->bits = omfInt16(Le16(fmt + 14));
      if (rate == 0 || rate > 0x7FFFFFFFu || !FormatOK(*out)) return OM_ERR_WAVE_READ;
      out->rate = {omfInt32(rate), 1};
      haveFormat = true;
      if (!wantData) return OM_ERR_NONE;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return OM_ERR_WAVE_READ;  // the frame size is not known yet
      SetDataExtent(out, data, size, length);
      return OM_ERR_NONE;
    }
    return std::nullopt;
  };
  if (ChunkStep done = WalkChunks(read, false, visit)) return *done;
  return haveFormat && !wantData ? OM_ERR_NONE : OM_ERR_WAVE_READ;
}

omfRational_t AifcRateToRational(double rate) {
  if (std::fabs(rate - 29.97) < 0.01) return {2997, 100};
  omfInt32 scale = 1;
  double value = rate;
  for (int i = 0; i < 4 && value - std::floor(value) >= 0.001; i++) {
    value *= 10;
    scale *= 10;
  }
  if (!(value >= 1.0) || value > 2147483647.0) return {0, 1};
  return {omfInt32(value), scale};
}

omfErr_t ReadAifcHeader(const ReadAt& read, omfInt64 length, bool wantData, AudioHeader* out) {
  *out = AudioHeader();
  bool haveComm = false;
  omfUInt32 commFrames = 0;
  // Any form type reads: plain AIFF has no compression type in COMM.
  uint8_t form[12];
  bool aifc = read(0, sizeof form, form) && std::memcmp(form + 8, "AIFC", 4) == 0;
  auto visit = [&](const uint8_t* head, omfInt64 data, omfUInt32 size) -> ChunkStep {
    if (std::memcmp(head, "COMM", 4) == 0) {
      uint8_t comm[22];
      if (size < 18 || !read(data, 18, comm)) return OM_ERR_AIFC_READ;
      if (aifc && size >= 22) {
        if (!read(data + 18, 4, comm + 18)) return OM_ERR_AIFC_READ;
        if (std::memcmp(comm + 18, "sowt", 4) == 0)
          out->littleEndian = true;
        else if (std::memcmp(comm + 18, "NONE", 4) != 0)
          return OM_ERR_UNKNOWN_COMPRESSION;
      }
      out->channels = omfInt16(Be16(comm));
      commFrames = Be32(comm + 2);
      out->bits = omfInt16(Be16(comm + 6));
      double rate = omfsIEEE80ToDouble(comm + 8);
      out->rate = AifcRateToRational(rate);
      if (!FormatOK(*out) || out->rate.numerator <= 0) return OM_ERR_AIFC_READ;
      out->frameCount = commFrames;
      haveComm = true;
      if (!wantData) return OM_ERR_NONE;
    } else if (std::memcmp(head, "SSND", 4) == 0 && wantData) {
      uint8_t ssnd[8];
      if (size < 8 || !read(data, sizeof ssnd, ssnd)) return OM_ERR_AIFC_READ;
      omfUInt32 offset = Be32(ssnd);
      if (offset > 0x20000u) offset = 0;
      if (!haveComm) return OM_ERR_AIFC_READ;  // the frame size is not known yet
      omfInt64 start = data + 8 + offset;
      omfInt64 bytes = omfInt64(size) - 8 - offset;
      SetDataExtent(out, start, bytes > 0 ? bytes : 0, length);
      // COMM states the frames; the chunk bounds them.
      if (commFrames < out->frameCount) out->frameCount = commFrames;
      return OM_ERR_NONE;
    }
    return std::nullopt;
  };
  if (ChunkStep done = WalkChunks(read, true, visit)) return *done;
  return haveComm && !wantData ? OM_ERR_NONE : OM_ERR_AIFC_READ;
}

std::vector<uint8_t> WaveHeader(omfInt16 channels, omfInt16 bits, omfRational_t rate, bool withData,
                                omfInt64 dataBytes) {
  omfUInt32 intRate = rate.denominator != 0 ? omfUInt32(rate.numerator / rate.denominator) : 0;
  omfUInt16 align = omfUInt16(((bits + 7) / 8) * channels);
  std::vector<uint8_t> v;
  PutTag(v, "RIFF");
  // The RIFF size counts the pad byte that follows odd data.
  omfInt64 riff = withData ? 36 + dataBytes + (dataBytes & 1) : 28;
  PutLe32(v, omfUInt32(riff));
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  PutLe32(v, 16);
  PutLe16(v, kWaveFormatPCM);
  PutLe16(v, omfUInt16(channels));
  PutLe32(v, intRate);
  PutLe32(v, intRate * align);
  PutLe16(v, align);
  PutLe16(v, omfUInt16(bits));
  if (withData) {
    PutTag(v, "data");
    PutLe32(v, omfUInt32(dataBytes));
  }
  return v;
}

std::vector<uint8_t> AifcHeader(omfInt16 channels, omfInt16 bits, omfRational_t rate,
                                omfUInt32 frames, bool summary, omfInt64 dataBytes) {
  std::vector<uint8_t> v;
  PutTag(v, "FORM");
  // The form size counts the pad byte that follows odd sample data.
  PutBe32(v, omfUInt32(summary ? 66 : 66 + dataBytes + (dataBytes & 1)));
  PutTag(v, "AIFC");
  PutTag(v, "COMM");
  PutBe32(v, 38);
  PutBe16(v, omfUInt16(channels));
  PutBe32(v, frames);
  PutBe16(v, omfUInt16(bits));
  unsigned char ext[10];
  omfsDoubleToIEEE80(rate.denominator != 0 ? double(rate.numerator) / rate.denominator : 0.0, ext);
  for (unsigned char b : ext) v.push_back(b);
  PutTag(v, "NONE");
  v.push_back(14);
  const char* name = "Not Compressed";
  for (int i = 0; i < 14; i++) v.push_back(uint8_t(name[i]));
  v.push_back(0);
  PutTag(v, "SSND");
  PutBe32(v, omfUInt32(summary ? 0 : 8 + dataBytes));
  PutBe32(v, 0);
  PutBe32(v, 0);
  return v;
}

}  // namespace omfx
