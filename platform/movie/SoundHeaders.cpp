/*
 * Builds and reads the headers of sound resources held in memory, and works out packet and frame
 * sizes for the formats they carry. SetupSndHeader writes the byte layout that ParseSoundResource
 * reads back, and both use the one packet table, so a changed field offset or packet size has to
 * suit both. Reading starts with HeaderOffsetOf, which walks the resource's commands to the sound
 * header; the fields there then say where the samples lie. MakeSilentSoundResource writes the
 * headers first, since their length decides how far the handle grows. Nothing is kept between
 * calls.
 */
#include "movie/SoundHeaders.h"

#include <cmath>
#include <cstring>

#include "toolbox/ByteOrder.h"

using toolbox::ReadI16BE;
using toolbox::ReadU16BE;
using toolbox::ReadU32BE;
using toolbox::WriteU16BE;
using toolbox::WriteU32BE;

namespace {

// 2 bytes of format, 2 of synthesiser count, 6 for the synthesiser, 2 of command count and 8 for
// the command make 20.
constexpr size_t kResourceHeaderSize = 20;  // format 1, one synthesiser, one command
constexpr size_t kStdHeaderSize = 22;
constexpr size_t kExtHeaderSize = 64;
constexpr int16_t kSampledSynth = 5;
constexpr uint16_t kBufferCmd = 81;
constexpr uint16_t kSoundCmd = 80;
constexpr uint16_t kDataOffsetFlag = 0x8000;
constexpr uint32_t kInitMono = 0x0080;
constexpr uint32_t kInitStereo = 0x00C0;

// Frames and bytes of one packet of the compressed formats we know (per
// channel).
struct PacketInfo {
  OSType format = 0;
  uint32_t framesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
};
// A format absent from this table still passes: SetupSndHeader then counts frames from the sample
// size, and ParseSoundResource takes all bytes up to the resource's end.
constexpr PacketInfo kPackets[] = {
    {FOUR_CHAR("ima4"), 64, 34}, {FOUR_CHAR("MAC3"), 6, 2}, {FOUR_CHAR("MAC6"), 6, 1},
    {FOUR_CHAR("ulaw"), 1, 1},   {FOUR_CHAR("alaw"), 1, 1},
};

const PacketInfo* FindPacket(OSType format) {
  for (const PacketInfo& p : kPackets)
    if (p.format == format) return &p;
  return nullptr;
}

// An 80-bit IEEE extended number, as AIFF stores rates.
void WriteExtended(uint8_t* p, double value) {
  std::memset(p, 0, 10);
  if (value <= 0) return;
  int exp = 0;
  double mant = std::frexp(value, &exp);  // value = mant * 2^exp, 0.5 <= mant < 1
  // The extended form keeps its leading 1 explicit, so the value is read as 1.x * 2^(exp-1),
  // biased by 16383. For 44100, frexp gives exp 16, so e is 15 + 16383 = 0x400E.
  const uint16_t e = uint16_t(exp - 1 + 16383);
  // As mant is at least 0.5 and below 1, the top bit is set and the product fits 64 bits: 44100
  // gives 0xAC44 followed by zeros.
  const uint64_t m = uint64_t(std::ldexp(mant, 64));
  WriteU16BE(p, e);
  for (int i = 0; i < 8; ++i) p[2 + i] = uint8_t(m >> (56 - 8 * i));
}

bool IsPCM(OSType format) {
  return format == kSoundNotCompressed || format == k8BitOffsetBinaryFormat ||
         format == k16BitBigEndianFormat || format == k16BitLittleEndianFormat ||
         format == FOUR_CHAR("in24") || format == FOUR_CHAR("in32") ||
         format == FOUR_CHAR("fl32") || format == FOUR_CHAR("fl64");
}

}  // namespace

namespace movie {

// The 'in24', 'in32', 'fl32' and 'fl64' codes fix the width themselves and ignore sampleSize;
// other PCM rounds the bits up to whole bytes, so 16-bit stereo gives 2 * 2 = 4. A result of 0 is
// how ParseSoundResource and SoundDescriptionFromHeader tell compressed sound.
uint32_t PCMBytesPerFrame(OSType format, int16_t sampleSize, int16_t channels) {
  if (channels <= 0) return 0;
  uint32_t bytes = 0;
  if (format == FOUR_CHAR("in24"))
    bytes = 3;
  else if (format == FOUR_CHAR("in32") || format == FOUR_CHAR("fl32"))
    bytes = 4;
  else if (format == FOUR_CHAR("fl64"))
    bytes = 8;
  else if (IsPCM(format))
    bytes = uint32_t(sampleSize + 7) / 8;
  return bytes * uint32_t(channels);
}

}  // namespace movie

namespace {

// The offset of the sound header: after the synthesisers (format 1) or the
// reference count (format 2), the first sound or buffer command that
// carries an offset.
OSErr HeaderOffsetOf(const uint8_t* b, size_t size, size_t* offset) {
  if (size < 6) return badFormat;
  size_t pos = 0;
  const int16_t format = ReadI16BE(b);
  if (format == 1) {
    const int16_t synths = ReadI16BE(b + 2);
    if (synths < 0) return badFormat;
    // Each synthesiser entry takes 6 bytes, so with one of them the command count is at 10.
    pos = 4 + size_t(synths) * 6;
  } else if (format == 2) {
    pos = 4;
  } else {
    return badFormat;
  }
  if (pos + 2 > size) return badFormat;
  const int16_t commands = ReadI16BE(b + pos);
  pos += 2;
  if (commands < 0) return badFormat;
  for (int16_t i = 0; i < commands; ++i, pos += 8) {
    if (pos + 8 > size) return badFormat;
    const uint16_t cmd = ReadU16BE(b + pos);
    // Only with the flag bit set is the command's last long an offset into the resource; commands
    // without it are stepped over.
    if ((cmd & kDataOffsetFlag) && ((cmd & 0x7FFF) == kBufferCmd || (cmd & 0x7FFF) == kSoundCmd)) {
      const uint32_t at = ReadU32BE(b + pos + 4);
      // This proves only that the header's first byte is inside the resource; the caller still has
      // to check room for the rest.
      if (at >= size) return badFormat;
      *offset = at;
      return noErr;
    }
  }
  return badFormat;
}

}  // namespace

namespace movie {

OSErr SoundHeaderOffset(const uint8_t* bytes, size_t size, long* offset) {
  if (!bytes || !offset) return paramErr;
  size_t at = 0;
  const OSErr err = HeaderOffsetOf(bytes, size, &at);
  *offset = err == noErr ? long(at) : 0;
  return err;
}

bool CompressedPacketSize(OSType format, uint32_t* framesPerPacket, uint32_t* bytesPerPacket) {
  const PacketInfo* p = FindPacket(format);
  if (!p) return false;
  *framesPerPacket = p->framesPerPacket;
  *bytesPerPacket = p->bytesPerPacket;
  return true;
}

}  // namespace movie

OSErr GetSoundHeaderOffset(SndListHandle sndHandle, long* offset) {
  if (!offset) return paramErr;
  *offset = 0;
  if (!sndHandle || !*sndHandle) return nilHandleErr;
  size_t at = 0;
  const OSErr err = HeaderOffsetOf(reinterpret_cast<const uint8_t*>(*sndHandle),
                                   size_t(GetHandleSize(sndHandle)), &at);
  if (err == noErr) *offset = long(at);
  return err;
}

OSErr SetupSndHeader(SndListHandle sndHandle, int16_t numChannels, UnsignedFixed sampleRate,
                     int16_t sampleSize, OSType compressionType, int16_t baseNote,
                     unsigned long numBytes, int16_t* headerLen) {
  if (headerLen) *headerLen = 0;
  if (!sndHandle) return nilHandleErr;
  if (numChannels < 1 || numChannels > 32) return paramErr;
  if (sampleSize != 8 && sampleSize != 16 && sampleSize != 24 && sampleSize != 32) return paramErr;
  const bool pcm = compressionType == kSoundNotCompressed ||
                   compressionType == k8BitOffsetBinaryFormat ||
                   compressionType == k16BitBigEndianFormat;
  // A standard header has no fields for channels or sample size, so only sound that matches its
  // fixed mono 8-bit meaning can use it.
  const bool standard = pcm && numChannels == 1 && sampleSize == 8;
  const size_t total = kResourceHeaderSize + (standard ? kStdHeaderSize : kExtHeaderSize);
  // The handle is only ever grown, and just the header bytes are cleared below, so samples already
  // placed after them stay.
  if (size_t(GetHandleSize(sndHandle)) < total) {
    SetHandleSize(sndHandle, Size(total));
    if (OSErr err = MemError()) return err;
  }
  // Taken after SetHandleSize, because resizing can move the block and leave an earlier pointer
  // stale.
  auto* b = reinterpret_cast<uint8_t*>(*sndHandle);
  std::memset(b, 0, total);
  WriteU16BE(b + 0, 1);  // format 1
  WriteU16BE(b + 2, 1);  // one synthesiser
  WriteU16BE(b + 4, kSampledSynth);
  WriteU32BE(b + 6, numChannels == 2 ? kInitStereo : kInitMono);
  WriteU16BE(b + 10, 1);  // one command
  WriteU16BE(b + 12, kDataOffsetFlag | kBufferCmd);
  WriteU16BE(b + 14, 0);
  WriteU32BE(b + 16, uint32_t(kResourceHeaderSize));
  uint8_t* h = b + kResourceHeaderSize;
  WriteU32BE(h + 8, sampleRate);
  h[21] = uint8_t(baseNote);
  if (standard) {
    WriteU32BE(h + 4, uint32_t(numBytes));
    h[20] = stdSH;
  } else {
    // The long at 4 changes meaning with the form: channels here, the byte count (equal to frames
    // for mono 8-bit) in a standard header.
    WriteU32BE(h + 4, uint32_t(numChannels));
    const double rate = double(sampleRate) / 65536.0;
    WriteExtended(h + 26, rate);
    if (pcm) {
      h[20] = extSH;
      const uint32_t frameBytes = uint32_t(sampleSize / 8) * uint32_t(numChannels);
      WriteU32BE(h + 22, uint32_t(numBytes / frameBytes));
      WriteU16BE(h + 48, uint16_t(sampleSize));
    } else {
      h[20] = cmpSH;
      uint32_t frames = uint32_t(numBytes / (uint32_t(sampleSize / 8) * uint32_t(numChannels)));
      int16_t packet = 0;
      if (const PacketInfo* p = FindPacket(compressionType)) {
        // Divides to whole packets before multiplying, so a partial packet adds no frames: 6800
        // bytes of stereo 'ima4' are 6800 / 68 = 100 packets, or 6400 frames.
        frames =
            uint32_t(numBytes / (p->bytesPerPacket * uint32_t(numChannels)) * p->framesPerPacket);
        packet = int16_t(p->bytesPerPacket * 8);
      }
      WriteU32BE(h + 22, frames);
      WriteU32BE(h + 40, compressionType);
      WriteU16BE(h + 56, uint16_t(fixedCompression));
      WriteU16BE(h + 58, uint16_t(packet));
      WriteU16BE(h + 62, uint16_t(sampleSize));
    }
  }
  // 20 + 22 = 42 for a standard header, 20 + 64 = 84 for the others.
  if (headerLen) *headerLen = int16_t(total);
  return noErr;
}

namespace movie {

OSErr ParseSoundResource(const uint8_t* bytes, size_t size, SoundHeaderInfo* info) {
  if (!bytes || !info) return paramErr;
  *info = SoundHeaderInfo{};
  size_t h0 = 0;
  if (OSErr err = HeaderOffsetOf(bytes, size, &h0)) return err;
  // The shortest form must fit before the encode byte at 20 can be read; the longer forms are
  // checked again once known.
  if (h0 + kStdHeaderSize > size) return badFormat;
  const uint8_t* h = bytes + h0;
  SoundHeaderInfo r;
  r.headerOffset = h0;
  r.sampleRate = ReadU32BE(h + 8);
  r.encode = h[20];
  size_t wanted = 0;
  switch (r.encode) {
    case stdSH:
      r.format = k8BitOffsetBinaryFormat;
      r.numChannels = 1;
      r.sampleSize = 8;
      r.numFrames = ReadU32BE(h + 4);
      r.bytesPerFrame = 1;
      r.dataOffset = h0 + kStdHeaderSize;
      wanted = r.numFrames;
      break;
    case extSH:
    case cmpSH: {
      if (h0 + kExtHeaderSize > size) return badFormat;
      const uint32_t channels = ReadU32BE(h + 4);
      // Checked while still 32 bits wide, so a huge count can't narrow into a plausible one.
      if (channels < 1 || channels > 32) return badFormat;
      r.numChannels = int16_t(channels);
      r.numFrames = ReadU32BE(h + 22);
      r.dataOffset = h0 + kExtHeaderSize;
      if (r.encode == extSH) {
        r.sampleSize = ReadI16BE(h + 48);
        r.format = r.sampleSize == 8 ? k8BitOffsetBinaryFormat : k16BitBigEndianFormat;
      } else {
        r.format = ReadU32BE(h + 40);
        r.compressionID = ReadI16BE(h + 56);
        r.packetSize = ReadI16BE(h + 58);
        r.sampleSize = ReadI16BE(h + 62);
        // A compressed header may hold plain samples; giving them a PCM code here makes the size
        // come from bytes per frame.
        if (r.format == kSoundNotCompressed)
          r.format = r.sampleSize == 8 ? k8BitOffsetBinaryFormat : k16BitBigEndianFormat;
      }
      if (r.sampleSize != 8 && r.sampleSize != 16 && r.sampleSize != 24 && r.sampleSize != 32)
        return badFormat;
      r.bytesPerFrame = PCMBytesPerFrame(r.format, r.sampleSize, r.numChannels);
      if (r.bytesPerFrame) {
        wanted = size_t(r.numFrames) * r.bytesPerFrame;
      } else if (const PacketInfo* p = FindPacket(r.format)) {
        // The reverse of SetupSndHeader's count: 6400 stereo 'ima4' frames are 100 packets * 34 *
        // 2 = 6800 bytes.
        wanted = size_t(r.numFrames / p->framesPerPacket) * p->bytesPerPacket * r.numChannels;
      } else {
        wanted = size - r.dataOffset;
      }
      break;
    }
    default:
      return badFormat;
  }
  if (r.dataOffset > size) return badFormat;
  // A resource cut short still parses, with dataBytes reduced to what is there while numFrames
  // keeps the header's claim. Readers must size their work by dataBytes.
  r.dataBytes = wanted < size - r.dataOffset ? wanted : size - r.dataOffset;
  *info = r;
  return noErr;
}

void SoundDescriptionFromHeader(const SoundHeaderInfo& info, SoundDescription* desc) {
  *desc = SoundDescription{};
  desc->descSize = int32_t(kSoundDescriptionSize);
  desc->dataFormat = info.format;
  desc->numChannels = info.numChannels;
  desc->sampleSize = info.sampleSize;
  // Samples with a known frame size are described as uncompressed even if they came under a
  // compressed header.
  desc->compressionID = info.bytesPerFrame ? notCompressed : info.compressionID;
  desc->packetSize = info.bytesPerFrame ? 0 : info.packetSize;
  desc->sampleRate = info.sampleRate;
}

Handle MakeSilentSoundResource(long frames, UnsignedFixed sampleRate, int16_t sampleSize,
                               int16_t numChannels, OSErr* err) {
  OSErr e = noErr;
  Handle h = nullptr;
  const long frameBytes = long(sampleSize / 8) * numChannels;
  // Dividing the limit instead of multiplying keeps the test itself from overflowing, and the
  // frames > 0 check avoids dividing by zero. Zero frames is allowed and gives headers alone.
  if (frames < 0 || frameBytes <= 0 || (frames > 0 && frameBytes > INT32_MAX / frames)) {
    e = paramErr;
  } else if (!(h = NewHandle(0))) {
    e = memFullErr;
  } else {
    int16_t headerLen = 0;
    e = SetupSndHeader(h, numChannels, sampleRate, sampleSize, kSoundNotCompressed, kMiddleC,
                       (unsigned long)(frames * frameBytes), &headerLen);
    if (!e) {
      // One second of 16-bit stereo at 44100 Hz needs 84 + 44100 * 4 = 176484 bytes.
      SetHandleSize(h, headerLen + frames * frameBytes);
      e = MemError();
    }
    if (!e) {
      // Silence: 0 for signed samples, the middle value for 8-bit offset binary.
      std::memset(*h + headerLen, sampleSize == 8 ? 0x80 : 0, size_t(frames * frameBytes));
    } else {
      // On failure the handle is released here and null returned; on success it passes to the
      // caller, who disposes of it.
      DisposeHandle(h);
      h = nullptr;
    }
  }
  if (err) *err = e;
  return h;
}

}  // namespace movie
