// Raw DV stream files as movies: what a frame says (its blocks, sound and
// timecode packs, IEC 61834), the sound it carries, and the movie made over
// a file of frames.
#include "movie/DVStreams.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "movie/DataFiles.h"
#include "movie/MovieModel.h"
#include "movie/TimeCodeMedia.h"
#include "toolbox/ByteOrder.h"

namespace movie {

namespace {

// A frame is 10 (525/60) or 12 (625/50) DIF sequences of 150 blocks of 80
// bytes: a header block, two subcode blocks, three video auxiliary blocks,
// then nine audio blocks each followed by fifteen video blocks.
constexpr size_t kBlock = 80;
constexpr size_t kSequence = 12000;
constexpr int kFrameSoundSlots = 2048;  // more than any frame carries
static_assert(kDVStreamSoundStride == 4 * kFrameSoundSlots);

int Sequences(bool pal) { return pal ? 12 : 10; }
uint32_t FrameBytes(bool pal) { return pal ? kDVPalFrameBytes : kDVNtscFrameBytes; }

// A block's section type: the top three bits of its first ID byte.
enum Section : uint8_t { kHeader = 0, kSubcode = 1, kVideoAux = 2, kAudio = 3, kVideo = 4 };
Section SectionOf(int block) {
  if (block == 0) return kHeader;
  if (block < 3) return kSubcode;
  if (block < 6) return kVideoAux;
  return (block - 6) % 16 == 0 ? kAudio : kVideo;
}

size_t AudioBlock(int sequence, int block) {
  return size_t(sequence) * kSequence + size_t(6 + 16 * block) * kBlock;
}

int Bcd(uint8_t units, uint8_t tens) { return units > 9 ? -1 : tens * 10 + units; }

// The audio source pack (id 0x50) of the channels of the first half of the
// sequences: even sequences hold it in their fourth audio block, odd ones
// in their first.
const uint8_t* SoundPack(const uint8_t* frame, size_t size, bool pal) {
  for (int s = 0; s < Sequences(pal) / 2; ++s) {
    const size_t at = AudioBlock(s, s % 2 == 0 ? 3 : 0) + 3;
    if (at + 5 <= size && frame[at] == 0x50) return frame + at;
  }
  return nullptr;
}

bool ParseSoundPack(const uint8_t* pack, bool pal, DVFrameSound* sound) {
  const int code = (pack[4] >> 3) & 7;
  const int quantization = pack[4] & 7;
  if (code > 2 || quantization > 1) return false;
  const int samples = (pack[1] & 0x3F) + DVSoundMinSamples(pal, code);
  if (samples > DVSoundMaxSamples(pal, code)) return false;
  // Twelve-bit samples fill at most 24 places of a block: 1080 / 1296 a channel.
  if (quantization == 1 && samples > (pal ? 1296 : 1080)) return false;
  sound->rate = DVSoundRateOfCode(code);
  sound->samples = samples;
  sound->twelveBit = quantization == 1;
  return true;
}

// Where sample n of a channel lies (IEC 61834's shuffle): sequence
// (n/3 + 2(n%3)) mod half, audio block 3(n%3) + (n mod 3b)/b, place n/(3b)
// in the block, with b = 18 (625/50) or 15 (525/60).
struct Place {
  int sequence, block, position;
};
Place Shuffle(bool pal, int n) {
  const int half = Sequences(pal) / 2;
  const int b = pal ? 18 : 15;
  return {(n / 3 + 2 * (n % 3)) % half, 3 * (n % 3) + (n % (3 * b)) / b, n / (3 * b)};
}

bool NamedLikeDVStream(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "dv" || ext == "dif";
}

// The first pack of a kind that the frame's facts read from, read into
// `pack` from the file; false when none of the places holds it.
bool ReadFramePack(const std::string& path, uint64_t frameAt, bool pal, uint8_t pack[5]) {
  for (int s = 0; s < Sequences(pal) / 2; ++s) {
    const size_t at = AudioBlock(s, s % 2 == 0 ? 3 : 0) + 3;
    if (ReadFileData(path, frameAt + at, pack, 5) != noErr) return false;
    if (pack[0] == 0x50) return true;
  }
  return false;
}

TimeCodeDef TimecodeDefinition(bool pal, bool dropFrame) {
  TimeCodeDef def;
  def.flags = tc24HourMax | (dropFrame ? tcDropFrame : 0);
  def.fTimeScale = pal ? 25 : 2997;
  def.frameDuration = pal ? 1 : 100;
  def.numFrames = uint8_t(pal ? 25 : 30);
  return def;
}

long FrameNumberOf(bool pal, bool dropFrame, const uint8_t hmsf[4]) {
  const TimeCodeDef def = TimecodeDefinition(pal, dropFrame);
  TimeCodeRecord record;
  record.t.hours = hmsf[0];
  record.t.minutes = hmsf[1];
  record.t.seconds = hmsf[2];
  record.t.frames = hmsf[3];
  long number = 0;
  if (TCTimeCodeToFrameNumber(nullptr, &def, &record, &number) != noErr) return 0;
  return number;
}

// Reads a frame of the stream into `buffer`.
OSErr ReadFrame(const std::string& path, bool pal, int64_t k, std::vector<uint8_t>* buffer) {
  buffer->resize(FrameBytes(pal));
  return ReadFileData(path, uint64_t(k) * FrameBytes(pal), buffer->data(), buffer->size());
}

OSErr Fail(Movie m, OSErr err) {
  if (m) DisposeMovie(m);
  return err ? err : OSErr(paramErr);
}

}  // namespace

bool IsDVFrameStart(const uint8_t* bytes, size_t size, bool* pal) {
  // The first sequence's first eight blocks: header, two subcode, three
  // video auxiliary, an audio and a video block.
  if (!bytes || size < 8 * kBlock) return false;
  for (int b = 0; b < 8; ++b) {
    const uint8_t* id = bytes + size_t(b) * kBlock;
    if ((id[0] >> 5) != SectionOf(b) || (id[1] >> 4) != 0) return false;
  }
  if (bytes[2] != 0) return false;  // the header is block 0
  if (pal) *pal = (bytes[3] & 0x80) != 0;
  return true;
}

bool IsWholeDVFrame(const uint8_t* bytes, size_t size, bool* pal) {
  bool framePal = false;
  if (!IsDVFrameStart(bytes, size, &framePal) || size < FrameBytes(framePal)) return false;
  for (int s = 0; s < Sequences(framePal); ++s) {
    for (int b = 0; b < 150; ++b) {
      const uint8_t* id = bytes + size_t(s) * kSequence + size_t(b) * kBlock;
      if ((id[0] >> 5) != SectionOf(b) || (id[1] >> 4) != s) return false;
    }
  }
  if (pal) *pal = framePal;
  return true;
}

bool ReadDVFrameSound(const uint8_t* frame, size_t size, bool pal, DVFrameSound* sound) {
  const uint8_t* pack = SoundPack(frame, size, pal);
  return pack && ParseSoundPack(pack, pal, sound);
}

int DVSoundRateOfCode(int code) {
  static const int kRates[] = {48000, 44100, 32000};
  return code >= 0 && code < 3 ? kRates[code] : 0;
}

int DVSoundMinSamples(bool pal, int code) {
  static const int kPal[] = {1896, 1742, 1264}, kNtsc[] = {1580, 1452, 1053};
  return code >= 0 && code < 3 ? (pal ? kPal : kNtsc)[code] : 0;
}

int DVSoundMaxSamples(bool pal, int code) {
  static const int kPal[] = {1944, 1786, 1296}, kNtsc[] = {1620, 1489, 1080};
  return code >= 0 && code < 3 ? (pal ? kPal : kNtsc)[code] : 0;
}

int64_t DVSoundSampleStart(bool pal, int rate, int64_t k) {
  if (pal) return k * rate / 25;
  if (rate == 48000) {
    static const int kPrefix[5] = {0, 1600, 3202, 4804, 6406};
    return k / 5 * 8008 + kPrefix[k % 5];
  }
  return k * rate * 1001 / 30000;
}

int DVSoundSamplesInFrame(bool pal, int rate, int64_t k) {
  return int(DVSoundSampleStart(pal, rate, k + 1) - DVSoundSampleStart(pal, rate, k));
}

uint32_t DVSoundOffset16(bool pal, int channel, int n) {
  const Place p = Shuffle(pal, n);
  return uint32_t(AudioBlock(p.sequence + channel * Sequences(pal) / 2, p.block) + 8 + 2 * size_t(p.position));
}

uint32_t DVSoundOffset12(bool pal, int pair, int n) {
  const Place p = Shuffle(pal, n);
  return uint32_t(AudioBlock(p.sequence + pair * Sequences(pal) / 2, p.block) + 8 + 3 * size_t(p.position));
}

// The 12-bit code steps by 1 up to 512, then each further 256 codes by
// twice the step before, symmetrically around zero.
int16_t DVSoundExpand12(uint16_t code) {
  int v = code & 0xFFF;
  if (v & 0x800) v -= 0x1000;
  const bool negative = v < 0;
  const int m = negative ? -v - 1 : v;  // the negative side mirrors -1 .. -2048
  int out = m;
  if (m >= 512) {
    const int segment = (m >> 8) - 1;  // 1..6
    out = (m - 256 * segment) << segment;
  }
  return int16_t(negative ? -out - 1 : out);
}

int DecodeDVFrameSound(const uint8_t* frame, size_t size, bool pal, uint8_t* out, int maxSamples) {
  DVFrameSound sound;
  if (size < FrameBytes(pal) || !ReadDVFrameSound(frame, size, pal, &sound)) return 0;
  const int count = std::min(sound.samples, maxSamples);
  for (int n = 0; n < count; ++n) {
    uint8_t* o = out + 4 * size_t(n);
    if (sound.twelveBit) {
      // Three bytes hold a sample of channel 1 and one of channel 2.
      const uint8_t* b = frame + DVSoundOffset12(pal, 0, n);
      const uint16_t left = uint16_t(b[0] << 4 | b[2] >> 4);
      const uint16_t right = uint16_t(b[1] << 4 | (b[2] & 0x0F));
      const int16_t l = left == 0x800 ? 0 : DVSoundExpand12(left);
      const int16_t r = right == 0x800 ? 0 : DVSoundExpand12(right);
      toolbox::WriteU16BE(o, uint16_t(l));
      toolbox::WriteU16BE(o + 2, uint16_t(r));
    } else {
      // Channel 1 in the first half of the sequences, channel 2 in the second.
      for (int c = 0; c < 2; ++c) {
        const uint8_t* b = frame + DVSoundOffset16(pal, c, n);
        const bool error = b[0] == 0x80 && b[1] == 0x00;
        o[2 * c] = error ? 0 : b[0];
        o[2 * c + 1] = error ? 0 : b[1];
      }
    }
  }
  return count;
}

bool ReadDVFrameTimecode(const uint8_t* frame, size_t size, bool pal, uint8_t hmsf[4],
                         bool* dropFrame) {
  // Each subcode block holds six sync blocks of 8 bytes: two ID bytes, one
  // reserved, then a 5-byte pack.
  const int fps = pal ? 25 : 30;
  for (int s = 0; s < Sequences(pal); ++s) {
    for (int block = 1; block <= 2; ++block) {
      for (int ssyb = 0; ssyb < 6; ++ssyb) {
        const size_t at = size_t(s) * kSequence + size_t(block) * kBlock + 3 + 8 * size_t(ssyb) + 3;
        if (at + 5 > size || frame[at] != 0x13) continue;
        const uint8_t* p = frame + at;
        const int f = Bcd(p[1] & 0x0F, (p[1] >> 4) & 0x03);
        const int sec = Bcd(p[2] & 0x0F, (p[2] >> 4) & 0x07);
        const int min = Bcd(p[3] & 0x0F, (p[3] >> 4) & 0x07);
        const int h = Bcd(p[4] & 0x0F, (p[4] >> 4) & 0x03);
        if (f < 0 || f >= fps || sec < 0 || sec > 59 || min < 0 || min > 59 || h < 0 || h > 23)
          continue;
        hmsf[0] = uint8_t(h);
        hmsf[1] = uint8_t(min);
        hmsf[2] = uint8_t(sec);
        hmsf[3] = uint8_t(f);
        if (dropFrame) *dropFrame = !pal && (p[1] & 0x40) != 0;
        return true;
      }
    }
  }
  return false;
}

OSErr ReadDVStreamFacts(const std::string& path, DVStreamFacts* facts) {
  *facts = DVStreamFacts{};
  uint64_t size = 0;
  if (OSErr err = DataFileSize(path, &size)) return err;
  const bool named = NamedLikeDVStream(path);
  const OSErr notDV = named ? OSErr(dvStreamDamagedErr) : OSErr(resNotFound);
  uint8_t head[8 * kBlock];
  if (size < sizeof head) return notDV;
  if (OSErr err = ReadFileData(path, 0, head, sizeof head)) return err;
  bool pal = false;
  if (!IsDVFrameStart(head, sizeof head, &pal)) return notDV;
  // It begins like a DV stream: from here on a fault is a damaged one.
  const uint32_t frameBytes = FrameBytes(pal);
  if (size < frameBytes) return dvStreamDamagedErr;
  std::vector<uint8_t> first;
  if (OSErr err = ReadFrame(path, pal, 0, &first)) return err;
  // Every sequence of the first frame has its blocks in their places.
  if (!IsWholeDVFrame(first.data(), first.size(), nullptr)) return dvStreamDamagedErr;
  facts->pal = pal;
  facts->frameBytes = frameBytes;
  facts->frames = int64_t(size / frameBytes);
  DVFrameSound sound;
  if (ReadDVFrameSound(first.data(), first.size(), pal, &sound)) {
    facts->audioRate = sound.rate;
    facts->twelveBit = sound.twelveBit;
  }
  facts->haveTimecode =
      ReadDVFrameTimecode(first.data(), first.size(), pal, facts->hmsf, &facts->dropFrame);
  if (facts->audioRate) {
    // Each frame carries the sound its own pack says; a frame of another
    // rate, or one whose pack cannot be read, lasts its nominal share.
    facts->samples.resize(size_t(facts->frames));
    for (int64_t k = 0; k < facts->frames; ++k) {
      uint8_t pack[5];
      DVFrameSound s;
      const bool read = ReadFramePack(path, uint64_t(k) * frameBytes, pal, pack) &&
                        ParseSoundPack(pack, pal, &s) && s.rate == facts->audioRate;
      facts->samples[size_t(k)] =
          uint16_t(read ? s.samples : DVSoundSamplesInFrame(pal, facts->audioRate, k));
    }
  }
  return noErr;
}

OSErr NewMovieFromDVStream(const std::string& path, Movie* out) {
  *out = nullptr;
  DVStreamFacts f;
  if (OSErr err = ReadDVStreamFacts(path, &f)) return err;
  const TimeScale scale = f.pal ? 25 : 2997;
  const MovieTime frameDuration = f.pal ? 1 : 100;
  const int16_t height = f.pal ? 576 : 480;
  const int64_t frames = std::min<int64_t>(f.frames, INT32_MAX / frameDuration);

  Movie m = NewMovie(0);
  if (!m) return GetMoviesError();
  m->homeFile = path;
  SetMovieTimeScale(m, scale);

  // The pictures: every frame where it lies.
  Track video = NewMovieTrack(m, Fixed(720) << 16, Fixed(height) << 16, kNoVolume);
  Media videoMedia = video ? NewTrackMedia(video, VideoMediaType, scale, nullptr, 0) : nullptr;
  if (!videoMedia) return Fail(m, GetMoviesError());
  {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    if (!desc) return Fail(m, memFullErr);
    ImageDescription& d = **desc;
    d.idSize = sizeof(ImageDescription);
    d.cType = f.pal ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc ");
    d.dataRefIndex = 1;
    d.temporalQuality = d.spatialQuality = 0x200;
    d.width = 720;
    d.height = height;
    d.hRes = d.vRes = 72 << 16;
    d.dataSize = int32_t(f.frameBytes);
    d.frameCount = 1;
    const char* name = f.pal ? "DV - PAL" : "DV - NTSC";
    d.name[0] = uint8_t(std::strlen(name));
    std::memcpy(d.name + 1, name, d.name[0]);
    d.depth = 24;
    d.clutID = -1;
    const OSErr err = AddMediaSampleReference(
        videoMedia, 0, (unsigned long)(f.frameBytes) * (unsigned long)frames, frameDuration,
        reinterpret_cast<SampleDescriptionHandle>(desc), long(frames), 0, nullptr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    if (err) return Fail(m, err);
    if (OSErr e = InsertMediaIntoTrack(video, 0, 0, MovieTime(frames * frameDuration), fixed1))
      return Fail(m, e);
  }

  // The sound, decoded from the frames as it is read; nothing is ever
  // added to the stream itself.
  videoMedia->dataRefs[0].attributes |= kDataRefReadOnly;
  if (f.audioRate) {
    Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
    Media soundMedia = sound ? NewTrackMedia(sound, SoundMediaType, f.audioRate, nullptr, 0)
                             : nullptr;
    if (!soundMedia) return Fail(m, GetMoviesError());
    soundMedia->dataRefs[0].type = DVStreamDataHandlerSubType;
    soundMedia->dataRefs[0].attributes |= kDataRefReadOnly;
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
    if (!desc) return Fail(m, memFullErr);
    SoundDescription& d = **desc;
    d.descSize = sizeof(SoundDescription);
    d.dataFormat = FOUR_CHAR("twos");
    d.dataRefIndex = 1;
    d.numChannels = 2;
    d.sampleSize = 16;
    d.sampleRate = UnsignedFixed(f.audioRate) << 16;
    OSErr err = noErr;
    for (int64_t k = 0; k < frames && !err; ++k) {
      const uint16_t n = f.samples[size_t(k)];
      err = AddMediaSampleReference(soundMedia, long(uint64_t(k) * kDVStreamSoundStride),
                                    4ul * n, 1, k == 0 ? reinterpret_cast<SampleDescriptionHandle>(desc)
                                                        : nullptr,
                                    n, 0, nullptr);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    if (err) return Fail(m, err);
    if (OSErr e = InsertMediaIntoTrack(sound, 0, 0, GetMediaDuration(soundMedia), fixed1))
      return Fail(m, e);
  }

  // The timecode the recording starts at, counting on over the whole stream.
  if (f.haveTimecode) {
    Track tc = NewMovieTrack(m, Fixed(720) << 16, Fixed(20) << 16, kNoVolume);
    // The frame number is kept in a handle, where a sample added later
    // (when the movie is retimed) goes too. It lives as long as the
    // program: copies of the track may outlive the movie.
    uint8_t number[4];
    toolbox::WriteU32BE(number, uint32_t(FrameNumberOf(f.pal, f.dropFrame, f.hmsf)));
    Handle store = nullptr, ref = nullptr;
    if (PtrToHand(number, &store, 4) != noErr) return Fail(m, memFullErr);
    if (PtrToHand(&store, &ref, sizeof store) != noErr) return Fail(m, memFullErr);
    Media tcMedia = tc ? NewTrackMedia(tc, TimeCodeMediaType, scale, ref, HandleDataHandlerSubType)
                       : nullptr;
    DisposeHandle(ref);
    if (!tcMedia) return Fail(m, GetMoviesError());
    auto desc =
        reinterpret_cast<TimeCodeDescriptionHandle>(NewHandleClear(sizeof(TimeCodeDescription)));
    if (!desc) return Fail(m, memFullErr);
    TimeCodeDescription& d = **desc;
    d.descSize = sizeof(TimeCodeDescription);
    d.dataFormat = TimeCodeMediaType;
    d.dataRefIndex = 1;
    d.timeCodeDef = TimecodeDefinition(f.pal, f.dropFrame);
    const OSErr err = AddMediaSampleReference(
        tcMedia, 0, 4, MovieTime(frames * frameDuration),
        reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    if (err) return Fail(m, err);
    if (OSErr e = InsertMediaIntoTrack(tc, 0, 0, MovieTime(frames * frameDuration), fixed1))
      return Fail(m, e);
    for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
      Track t = GetMovieIndTrack(m, i);
      if (t != tc) {
        if (OSErr e = AddTrackReference(t, tc, TimeCodeMediaType, nullptr)) return Fail(m, e);
      }
    }
  }
  ClearMovieChanged(m);
  *out = m;
  return noErr;
}

OSErr ReadDVStreamData(const std::string& path, uint64_t offset, void* dst, size_t size) {
  auto* out = static_cast<uint8_t*>(dst);
  uint64_t fileSize = 0;
  if (OSErr err = DataFileSize(path, &fileSize)) return err;
  uint8_t head[8 * kBlock];
  bool pal = false;
  if (fileSize < sizeof head) return endOfDataReached;
  if (OSErr err = ReadFileData(path, 0, head, sizeof head)) return err;
  if (!IsDVFrameStart(head, sizeof head, &pal)) return invalidDataRef;
  const int64_t frames = int64_t(fileSize / FrameBytes(pal));
  std::vector<uint8_t> frame;

  // The stream's rate: a frame of another one plays silence.
  DVFrameSound streamSound;
  uint8_t pack[5];
  const bool haveSound =
      ReadFramePack(path, 0, pal, pack) && ParseSoundPack(pack, pal, &streamSound);
  uint8_t decoded[kDVStreamSoundStride];
  for (size_t done = 0; done < size;) {
    const uint64_t at = offset + done;
    const int64_t k = int64_t(at / kDVStreamSoundStride);
    if (k >= frames) return endOfDataReached;
    std::memset(decoded, 0, sizeof decoded);
    if (OSErr err = ReadFrame(path, pal, k, &frame)) return err;
    DVFrameSound s;
    if (haveSound && ReadDVFrameSound(frame.data(), frame.size(), pal, &s) &&
        s.rate == streamSound.rate)
      DecodeDVFrameSound(frame.data(), frame.size(), pal, decoded, kFrameSoundSlots);
    const size_t within = size_t(at % kDVStreamSoundStride);
    const size_t n = std::min<size_t>(size - done, kDVStreamSoundStride - within);
    std::memcpy(out + done, decoded + within, n);
    done += n;
  }
  return noErr;
}

}  // namespace movie
