// Sound media through the media interface and the two sound codecs; the
// codec registry; the sound header readers on hand-made bytes.
#include "MemoryBytes.h"
#include "interchange/OMAudioHeaders.h"
#include "interchange/OMCodec.h"
#include "interchange/OMCompBuild.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"
#include "OMTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives sound and picture media from hand-made header bytes up to whole files. The fixture
// AudioMediaTest runs its tests once for each of two file revisions on a scratch file; Write()
// stores samples under a new master mob, OpenAs() opens them in a chosen memory format, and
// MediaBytes() fetches the stored bytes. Written media is closed before it is opened for reading,
// so the reads go through a fresh media handle. The later tests work at other levels: picture
// codecs, the stream translation link, a raw file without mobs, and the codec registry of a
// session.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}
void Append(std::vector<uint8_t>& to, const char* text) {
  to.insert(to.end(), text, text + std::strlen(text));
}
// No range check is made, so b must hold at least at + 4 bytes. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t GetLe32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

using testbytes::Memory;

// A WAVE file: fmt chunk of the given tag, an odd-sized chunk of other
// software (with its pad byte), then the data.
std::vector<uint8_t> Wave(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t dataBytes,
                          bool oddChunk) {
  std::vector<uint8_t> b;
  Append(b, "RIFF");
  // The RIFF size stays zero on purpose of the table below: rows that expect success also show
  // that the reader does not depend on it.
  Append(b, Le32(0));
  Append(b, "WAVEfmt ");
  // Tag 0xFFFE is the extensible form, whose fmt chunk takes 40 bytes in place of 16.
  bool ext = tag == 0xFFFE;
  Append(b, Le32(ext ? 40 : 16));
  std::vector<uint8_t> fmt = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(channels), 0};
  Append(fmt, Le32(48000));
  Append(fmt, Le32(48000u * channels * bits / 8));
  // Bytes per frame, such as 6 * 24 / 8 = 18. Only the low byte is computed, so channels and bits
  // must keep the product below 256 bytes.
  fmt.push_back(uint8_t(channels * bits / 8));
  fmt.push_back(0);
  fmt.push_back(uint8_t(bits));
  fmt.push_back(0);
  if (ext) {
    // After the 16 basic bytes come the extension size 22, the valid bits, a channel mask of zero
    // and the first two bytes of the sub-format, where 1 means PCM. The resize fills the remaining
    // 14 bytes of the sub-format with a filler value.
    fmt.insert(fmt.end(), {22, 0, uint8_t(bits), 0, 0, 0, 0, 0, 1, 0});
    fmt.resize(40, 0x10);
  }
  Append(b, fmt);
  if (oddChunk) {
    Append(b, "note");
    // The size says 3 while four bytes follow: the pad byte is not counted, and a reader that
    // steps by the bare size lands one byte before the data chunk.
    Append(b, Le32(3));
    b.insert(b.end(), {'a', 'b', 'c', 0});
  }
  Append(b, "data");
  Append(b, Le32(dataBytes));
  b.resize(b.size() + dataBytes, 0x11);
  return b;
}

TEST(AudioHeaders, WaveReaderTable) {
  // The frames expected are the data bytes divided by the bytes of a frame: 400 / (2 * 2) = 100
  // for plain stereo, and 180 / (6 * 3) = 10 for the extensible row.
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    omfErr_t status;
    omfInt64 frames;
  } rows[] = {
      {"pcm", Wave(1, 2, 16, 400, false), OM_ERR_NONE, 100},
      {"odd chunk before data", Wave(1, 1, 16, 20, true), OM_ERR_NONE, 10},
      {"extensible pcm", Wave(0xFFFE, 6, 24, 180, false), OM_ERR_NONE, 10},
      {"float", Wave(3, 1, 32, 8, false), OM_ERR_WAVE_READ, 0},
      {"zero channels", Wave(1, 0, 16, 8, false), OM_ERR_WAVE_READ, 0},
  };
  for (Row& r : rows) {
    omfx::AudioHeader h;
    EXPECT_EQ(omfx::ReadWaveHeader(Memory(r.bytes), omfInt64(r.bytes.size()), true, &h), r.status)
        << r.name;
    // Checked for refused rows too: a header that is turned down must leave the count at zero.
    EXPECT_EQ(h.frameCount, r.frames) << r.name;
  }
  // A data size that runs past the bytes there counts only those.
  std::vector<uint8_t> cut = Wave(1, 2, 16, 400, false);
  // The data chunk still claims 400 bytes, but 300 are left, and 300 / 4 gives the 75 frames
  // expected.
  cut.resize(cut.size() - 100);
  omfx::AudioHeader h;
  ASSERT_EQ(omfx::ReadWaveHeader(Memory(cut), omfInt64(cut.size()), true, &h), OM_ERR_NONE);
  EXPECT_EQ(h.frameCount, 75);
  // Twenty bytes end just after the size field of the fmt chunk, so the chunk is announced but
  // none of its body is there.
  std::vector<uint8_t> shortFile(cut.begin(), cut.begin() + 20);
  EXPECT_EQ(omfx::ReadWaveHeader(Memory(shortFile), 20, true, &h), OM_ERR_WAVE_READ);
}

TEST(AudioHeaders, AifcSkipsOddChunksAndCountsThePad) {
  std::vector<uint8_t> head = omfx::AifcHeader(1, 8, {44100, 1}, 3, false, 3);
  // The form size leaves out the first eight bytes of the file, the form's own name and size.
  EXPECT_EQ(GetBe32(head, 4), 66u + 4u);  // three samples and the pad byte
  // The rate is an 80-bit extended float, big-endian. The exponent 0x400E is 16383 + 15, which
  // puts the top 16 bits of the mantissa in the integer part, and 0xAC44 is 44100.
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 28, head.begin() + 38),
            (std::vector<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
  // An odd-sized chunk of other software ahead of COMM.
  std::vector<uint8_t> b(head.begin(), head.begin() + 12);
  Append(b, "NAME");
  // The size is 5, but six bytes follow because of the pad. The chunk is spliced in after the
  // 12-byte form header, so everything from COMM on moves by 8 + 6 = 14 bytes.
  Append(b, Be32(5));
  b.insert(b.end(), {'h', 'e', 'l', 'l', 'o', 0});
  b.insert(b.end(), head.begin() + 12, head.end());
  b.insert(b.end(), {1, 2, 3, 0});
  omfx::AudioHeader h;
  ASSERT_EQ(omfx::ReadAifcHeader(Memory(b), omfInt64(b.size()), true, &h), OM_ERR_NONE);
  EXPECT_EQ(h.channels, 1);
  // The pad after the three one-byte samples must not be counted as a fourth frame, although the
  // data offset is four bytes from the end.
  EXPECT_EQ(h.frameCount, 3);
  EXPECT_EQ(h.rate.numerator, 44100);
  EXPECT_EQ(h.dataOffset, omfInt64(b.size()) - 4);
  // Rates with decimals become ratios of whole numbers: 29.97 has the numerator 2997, and 22050.5
  // needs a denominator of 10.
  EXPECT_EQ(omfx::AifcRateToRational(29.97).numerator, 2997);
  EXPECT_EQ(omfx::AifcRateToRational(22050.5).denominator, 10);
}

// The compression type of an AIFC form decides the samples' byte order;
// one the reader does not know is refused. Plain AIFF has none.
TEST(AudioHeaders, AifcCompressionTypes) {
  struct Row {
    const char* form;
    const char* compression;
    omfErr_t status;
    bool little;
  } rows[] = {
      {"AIFC", "NONE", OM_ERR_NONE, false},
      {"AIFC", "sowt", OM_ERR_NONE, true},
      {"AIFC", "ulaw", OM_ERR_UNKNOWN_COMPRESSION, false},
      {"AIFF", "ulaw", OM_ERR_NONE, false},  // bytes after an AIFF COMM are no type
  };
  for (const Row& r : rows) {
    // One valid AIFC header serves all rows: the form type at offset 8 and the compression type at
    // offset 38 are overwritten in place. Both are four bytes long, so no size or later offset
    // changes.
    std::vector<uint8_t> b = omfx::AifcHeader(1, 16, {44100, 1}, 2, false, 4);
    std::memcpy(b.data() + 8, r.form, 4);
    std::memcpy(b.data() + 38, r.compression, 4);
    b.insert(b.end(), {1, 2, 3, 4});
    omfx::AudioHeader h;
    EXPECT_EQ(omfx::ReadAifcHeader(Memory(b), omfInt64(b.size()), true, &h), r.status)
        << r.form << " " << r.compression;
    // The refused row expects false as well, so an unknown type must not leave the byte order set.
    EXPECT_EQ(h.littleEndian, r.little) << r.form << " " << r.compression;
  }
}

// ---- the media interface over a real file ----

class AudioMediaTest : public testing::TestWithParam<omfFileRev_t>, public omtest::ScratchSession {
 protected:
  void SetUp() override {
    // The revision goes into the file name below, so the two instances of a test do not write to
    // the same scratch file.
    omfProductIdentification_t ident = {"Tests", "Audio", nullptr, 3, nullptr, {1, 0, 0, 0, 1}};
    Start(omtest::ScratchPath("audio", "-" + std::to_string(GetParam()) + ".omf"), GetParam(),
          &ident);
  }
  // A master mob whose track 1 holds `frames` frames written through a new
  // file mob of the codec.
  void Write(const char* codec, omfInt16 channels, omfInt16 bits,
             const std::vector<uint8_t>& interleaved, omfMobObj_t* master) {
    omfMobObj_t fileMob = nullptr;
    const omfRational_t rate = {44100, 1};
    ASSERT_EQ(omfmMasterMobNew(file, "Take", 1, master), OM_ERR_NONE);
    ASSERT_EQ(omfmFileMobNew(file, "Take", rate, codec, &fileMob), OM_ERR_NONE);
    omfMediaHdl_t media = nullptr;
    ASSERT_EQ(omfmAudioMediaCreate(file, *master, 1, fileMob, rate, 0, bits, channels, &media),
              OM_ERR_NONE);
    // Bits are rounded up to whole bytes, so 24 bits take 3. A frame is bps * channels bytes, and
    // the input is expected to hold whole frames, since a remainder would drop out of the
    // division.
    omfInt32 bps = (bits + 7) / 8;
    omfUInt32 frames = omfUInt32(interleaved.size() / size_t(bps * channels));
    if (channels == 1) {
      ASSERT_EQ(omfmWriteDataSamples(media, frames, const_cast<uint8_t*>(interleaved.data()),
                                     omfUInt32(interleaved.size())),
                OM_ERR_NONE);
    } else {
      // Several channels are written from one buffer each, so the interleaved input is taken apart
      // sample by sample. With two 16-bit channels, bytes 0 and 1 go to the first buffer, 2 and 3
      // to the second, and 4 and 5 to the first again.
      std::vector<std::vector<uint8_t>> split(static_cast<size_t>(channels));
      for (size_t i = 0; i < interleaved.size(); i += size_t(bps))
        for (omfInt32 k = 0; k < bps; k++)
          split[(i / size_t(bps)) % size_t(channels)].push_back(interleaved[i + size_t(k)]);
      // The transfers point into split, which therefore has to live until the write returns.
      // Subtracks are numbered from 1, so buffer c goes to subtrack c + 1.
      std::vector<omfmMultiXfer_t> xfers(static_cast<size_t>(channels));
      for (omfInt16 c = 0; c < channels; c++)
        xfers[size_t(c)] = {0,
                            omfInt16(c + 1),
                            omfInt32(frames),
                            omfUInt32(split[size_t(c)].size()),
                            split[size_t(c)].data(),
                            0,
                            0};
      ASSERT_EQ(omfmWriteMultiSamples(media, channels, xfers.data()), OM_ERR_NONE);
      // The count is per channel: 400 bytes of 16-bit stereo are reported as 100 samples, not 200.
      EXPECT_EQ(xfers[0].samplesXfered, frames);
    }
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
  // Opens track 1 of the master mob with a memory format of its own.
  void OpenAs(omfMobObj_t master, omfInt16 bits, omfRational_t rate, omfInt32 format,
              omfMediaHdl_t* media) {
    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to keep from going on with a media handle that was never opened.
    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, media), OM_ERR_NONE);
    // Three operations are set and the fourth entry stays zeroed. The call is given no count, and
    // the other operation lists here leave a zeroed last entry in the same way.
    omfAudioMemOp_t ops[4] = {};
    ops[0].opcode = kOmfSampleSize;
    ops[0].operand.sampleSize = bits;
    ops[1].opcode = kOmfSampleRate;
    ops[1].operand.sampleRate = rate;
    ops[2].opcode = kOmfSampleFormat;
    ops[2].operand.format = format;
    ASSERT_EQ(omfmSetAudioMemFormat(*media, ops), OM_ERR_NONE);
  }
  // Reads the first media data object of the file, whatever master is passed, so it has to be
  // called while the wanted media is the first one, as WaveHeaderSizesAndEightBitFormat does
  // before its second Write(). Checks use EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::vector<uint8_t> MediaBytes(omfMobObj_t master, const char* dataClass) {
    (void)master;
    omfObject_t head = nullptr;
    EXPECT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);
    omfObject_t data = nullptr;
    // Revision 2 files list their media data as an array of object references. Revision 1 files
    // keep an index whose elements carry the object in Mob.
    if (GetParam() == kOmfRev2x) {
      EXPECT_EQ(omfsGetNthObjRefArray(file, head, omtk::kPropMediaData2x, &data, 1), OM_ERR_NONE);
    } else {
      omfObjIndexElement_t e = {};
      EXPECT_EQ(omfsGetNthObjIndex(file, head, omtk::kPropMediaData1x, &e, 1), OM_ERR_NONE);
      data = e.Mob;
    }
    // The property that holds the bytes depends on the codec, and its type on the file revision.
    // The length is asked first so that one read from offset 0 can take the whole value.
    omfProperty_t prop = std::strcmp(dataClass, "WAVE") == 0 ? 243 : 238;
    omfInt64 length = 0;
    EXPECT_EQ(OMLengthProp(file, data, prop,
                           GetParam() == kOmfRev2x ? omtk::kTypeDataValue : omtk::kTypeVarLenBytes,
                           0, &length),
              OM_ERR_NONE);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    EXPECT_EQ(OMReadProp(file, data, prop, 0, OMNoSwab,
                         GetParam() == kOmfRev2x ? omtk::kTypeDataValue : omtk::kTypeVarLenBytes,
                         omfInt32(length), bytes.data()),
              OM_ERR_NONE);
    return bytes;
  }
};

// Gives 3, 10, 17 and so on, modulo 256. As 7 is odd, the values repeat only after 256 bytes, so
// swapped, shifted or lost bytes show up in a comparison.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 7 + 3);
  return v;
}

TEST_P(AudioMediaTest, WrittenSamplesReadBackThroughTheMasterMob) {
  struct Row {
    const char* codec;
    omfInt16 channels, bits;
    size_t bytes;
  } rows[] = {{"WAVE", 1, 16, 2000}, {"WAVE", 2, 16, 400}, {"WAVE", 1, 8, 7},
              {"AIFC", 1, 16, 2000}, {"AIFC", 2, 24, 600}, {"AIFC", 1, 8, 7}};
  std::vector<omfMobObj_t> masters;
  for (const Row& r : rows) {
    omfMobObj_t master = nullptr;
    Write(r.codec, r.channels, r.bits, Ramp(r.bytes), &master);
    masters.push_back(master);
  }
  // All six media are written before the file is reopened. From here on the mobs are found by
  // iterating over the file, not through the handles Write() gave out.
  Reopen();
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfSearchCrit_t crit = {};
  crit.searchTag = kByMobKind;
  crit.tags.mobKind = kMasterMob;
  omfInt32 count = 0;
  ASSERT_EQ(omfiGetNumMobs(file, kMasterMob, &count), OM_ERR_NONE);
  // Six rows give six master mobs and six file mobs, since each Write() makes one of both.
  EXPECT_EQ(count, 6);
  ASSERT_EQ(omfiGetNumMobs(file, kFileMob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 6);
  omfMobObj_t master = nullptr;
  int seen = 0;
  // Any status other than success ends the loop, an error as well as the end of the list. The
  // check of seen after the loop catches a walk that stopped early.
  while (omfiGetNextMob(iter, &crit, &master) == OM_ERR_NONE) {
    seen++;
    omfMediaHdl_t media = nullptr;
    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    omfRational_t rate = {};
    omfInt32 bits = 0, channels = 0;
    ASSERT_EQ(omfmGetAudioInfo(media, &rate, &bits, &channels), OM_ERR_NONE);
    EXPECT_EQ(rate.numerator, 44100);
    const Row* row = nullptr;
    omfLength_t frames = 0;
    ASSERT_EQ(omfmGetSampleCount(media, &frames), OM_ERR_NONE);
    // The row is recognised by bits, channels and frame count, as the codec is not asked for. The
    // mono WAVE and AIFC rows coincide and the later one wins, which changes only the label
    // because both expect the same bytes. The two stereo rows differ in bits, so the codec test
    // below has the right row where it matters.
    for (const Row& r : rows)
      if (r.bits == bits && r.channels == channels &&
          omfLength_t(r.bytes / size_t(r.channels * ((r.bits + 7) / 8))) == frames)
        row = &r;
    ASSERT_NE(row, nullptr) << bits << " bits " << channels << " channels";
    std::vector<uint8_t> expect = Ramp(row->bytes);
    omfInt32 bps = (bits + 7) / 8;
    // Sixteen bytes more than needed let a read that runs too far show in its byte count.
    std::vector<uint8_t> got(row->bytes + 16, 0);
    if (channels == 1) {
      omfUInt32 read = 0;
      ASSERT_EQ(
          omfmReadDataSamples(media, omfUInt32(frames), omfUInt32(got.size()), got.data(), &read),
          OM_ERR_NONE);
      EXPECT_EQ(read, row->bytes);
    } else {
      omfUInt32 read = 0, samples = 0;
      // The stereo samples are read raw, still interleaved, so they compare directly with the ramp
      // that Write() had split into channels.
      ASSERT_EQ(omfmReadRawData(media, omfUInt32(frames), omfUInt32(got.size()), got.data(), &read,
                                &samples),
                OM_ERR_NONE);
      EXPECT_EQ(samples, omfUInt32(frames));
      // Raw data comes as stored: AIFC samples are big-endian in the file.
      if (std::string(row->codec) == "AIFC")
        for (size_t i = 0; i + size_t(bps) <= row->bytes; i += size_t(bps))
          std::reverse(got.begin() + long(i), got.begin() + long(i) + bps);
    }
    got.resize(row->bytes);
    EXPECT_EQ(got, expect) << row->codec << " " << bits << "/" << channels;
    // Frame numbers start at 1, and the position just past the last frame is allowed. For 1000
    // frames, 1001 is accepted and 1002 is refused.
    EXPECT_EQ(omfmGotoFrameNumber(media, frames + 1), OM_ERR_NONE);
    EXPECT_EQ(omfmGotoFrameNumber(media, frames + 2), OM_ERR_SAMPLE_INDEX_RANGE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
  EXPECT_EQ(seen, 6);
  omfiIteratorDispose(file, iter);
}

TEST_P(AudioMediaTest, WaveHeaderSizesAndEightBitFormat) {
  omfMobObj_t master = nullptr;
  Write("WAVE", 1, 16, Ramp(2000), &master);
  std::vector<uint8_t> bytes = MediaBytes(master, "WAVE");
  // A 44-byte header precedes the 2000 bytes of samples. The RIFF size at offset 4 leaves out the
  // first eight bytes, 2044 - 8 = 2036, and the data size at offset 40 counts samples only. Both
  // are final only after the media was closed in Write().
  ASSERT_EQ(bytes.size(), 2044u);
  EXPECT_EQ(GetLe32(bytes, 4), 2036u);
  EXPECT_EQ(GetLe32(bytes, 40), 2000u);
  // 8-bit RIFF samples are unsigned, and the media says so.
  omfMobObj_t master8 = nullptr;
  Write("WAVE", 1, 8, Ramp(5), &master8);
  omfMediaHdl_t media = nullptr;
  ASSERT_EQ(omfmMediaOpen(file, master8, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  // For a query the caller names the opcode, and the call fills in the operand.
  omfAudioMemOp_t ops[2] = {};
  ops[0].opcode = kOmfSampleFormat;
  ASSERT_EQ(omfmGetAudioInfoArray(media, ops), OM_ERR_NONE);
  EXPECT_EQ(ops[0].operand.format, kOmfOffsetBinary);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

TEST_P(AudioMediaTest, ManyWideChannelsStillMoveForward) {
  // 100 channels of 24 bits: one frame is wider than the 256-byte work
  // buffer, which must still move at least one frame at a time.
  const omfInt16 n = 100;
  omfMobObj_t master = nullptr, fileMob = nullptr;
  const omfRational_t rate = {48000, 1};
  ASSERT_EQ(omfmMasterMobNew(file, "Wide", 0, &master), OM_ERR_NONE);
  ASSERT_EQ(omfmFileMobNew(file, "Wide", rate, "WAVE", &fileMob), OM_ERR_NONE);
  std::vector<omfmChannelDesc_t> desc(static_cast<size_t>(n));
  // Each channel gets its own track of the master mob, numbered from 1 like its subtrack.
  for (omfInt16 i = 0; i < n; i++)
    desc[size_t(i)] = {file->soundKind, omfInt16(i + 1), i + 1, rate};
  omfMediaHdl_t media = nullptr;
  ASSERT_EQ(omfmMediaMultiCreate(file, master, fileMob, n, desc.data(), rate, 0, &media),
            OM_ERR_NONE);
  // The create call takes no sample size, so the size and the channel count are set here, ahead of
  // the first write. A frame then has 100 * 3 = 300 bytes.
  omfAudioMemOp_t ops[3] = {};
  ops[0].opcode = kOmfSampleSize;
  ops[0].operand.sampleSize = 24;
  ops[1].opcode = kOmfNumChannels;
  ops[1].operand.numChannels = n;
  ASSERT_EQ(omfmPutAudioInfoArray(media, ops), OM_ERR_NONE);
  // Nine bytes are three 24-bit samples. Channel i holds i, i + 1 up to i + 8, so neighbouring
  // channels differ and a mix-up between them fails the comparison.
  std::vector<std::vector<uint8_t>> buffers(size_t(n), std::vector<uint8_t>(9));
  std::vector<omfmMultiXfer_t> xfers(static_cast<size_t>(n));
  for (omfInt16 i = 0; i < n; i++) {
    for (size_t k = 0; k < 9; k++) buffers[size_t(i)][k] = uint8_t(i + k);
    xfers[size_t(i)] = {0, omfInt16(i + 1), 3, 9, buffers[size_t(i)].data(), 0, 0};
  }
  ASSERT_EQ(omfmWriteMultiSamples(media, n, xfers.data()), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // Opening track 1 is enough to reach all channels, because the read below names them by
  // subtrack.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  std::vector<std::vector<uint8_t>> back(size_t(n), std::vector<uint8_t>(9));
  for (omfInt16 i = 0; i < n; i++)
    xfers[size_t(i)] = {0, omfInt16(i + 1), 3, 9, back[size_t(i)].data(), 0, 0};
  ASSERT_EQ(omfmReadMultiSamples(media, n, xfers.data()), OM_ERR_NONE);
  EXPECT_EQ(back, buffers);
  // The second transfer now names the same subtrack as the first, which has to be refused.
  xfers[1].subTrackNum = 1;
  EXPECT_EQ(omfmReadMultiSamples(media, 2, xfers.data()), OM_ERR_CHANNEL_TWICE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

TEST_P(AudioMediaTest, RefusedCreatesLeaveNothingOpen) {
  omfMobObj_t master = nullptr, fileMob = nullptr;
  ASSERT_EQ(omfmMasterMobNew(file, "M", 0, &master), OM_ERR_NONE);
  ASSERT_EQ(omfmFileMobNew(file, "F", {44100, 1}, "WAVE", &fileMob), OM_ERR_NONE);
  // The handle starts as a non-null dummy, so finding nullptr later proves that the refused call
  // cleared it.
  omfMediaHdl_t media = reinterpret_cast<omfMediaHdl_t>(1);
  // Nine channels are too many for the simple create call, which points to the multi-channel one,
  // while zero channels are refused with a different code.
  EXPECT_EQ(omfmAudioMediaCreate(file, master, 1, fileMob, {44100, 1}, 0, 16, 9, &media),
            OM_ERR_USE_MULTI_CREATE);
  EXPECT_EQ(media, nullptr);
  EXPECT_EQ(omfmAudioMediaCreate(file, master, 1, fileMob, {44100, 1}, 0, 16, 0, &media),
            OM_ERR_INVALID_DATAKIND);
  EXPECT_EQ(omfmMediaCreate(file, master, 1, nullptr, file->soundKind, {1, 1}, 0, &media),
            OM_ERR_BAD_FILE_MOB);
  omfMobObj_t unknown = nullptr;
  // Codec names are case-sensitive, so the lower-case name finds nothing.
  EXPECT_EQ(omfmFileMobNew(file, "F", {44100, 1}, "wave", &unknown), OM_ERR_CODEC_INVALID);
  // None of the refused creates may leave its media hanging on the file, and the file mob must
  // still name its codec afterwards.
  EXPECT_EQ(file->topMedia, nullptr);
  char id[64] = {};
  ASSERT_EQ(omfmFindCodec(file, fileMob, id), OM_ERR_NONE);
  EXPECT_STREQ(id, "WAVE");
}

TEST_P(AudioMediaTest, LocatorsKeepPathsTerminated) {
  omfMobObj_t fileMob = nullptr;
  ASSERT_EQ(omfmFileMobNew(file, "F", {44100, 1}, "AIFC", &fileMob), OM_ERR_NONE);
  std::string longPath(300, 'x');
  ASSERT_EQ(omfmMobAddUnixLocator(file, fileMob, 1, longPath.c_str()), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddDOSLocator(file, fileMob, 1, "C:\\media\\take.aif"), OM_ERR_NONE);
  omfInt32 count = 0;
  ASSERT_EQ(omfmMobGetNumLocators(file, fileMob, &count), OM_ERR_NONE);
  ASSERT_EQ(count, 2);
  omfObject_t mdes = nullptr, loc = nullptr;
  ASSERT_EQ(omfmMobGetMediaDescription(file, fileMob, &mdes), OM_ERR_NONE);
  // The locators come back in the order they were added: 1 is the Unix path and 2 the DOS path.
  ASSERT_EQ(omfsGetNthObjRefArray(file, mdes, 60, &loc, 1), OM_ERR_NONE);
  char type[4] = {};
  char buffer[16];
  // The fill character makes a missing terminator visible. A path of 300 characters must be cut to
  // 15 plus the terminator in this 16-byte buffer. The type has no room for a terminator, so it is
  // compared as four bytes.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(omfmLocatorGetInfo(file, loc, type, sizeof buffer, buffer), OM_ERR_NONE);
  EXPECT_EQ(std::memcmp(type, "UNXL", 4), 0);
  EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
  ASSERT_EQ(omfsGetNthObjRefArray(file, mdes, 60, &loc, 2), OM_ERR_NONE);
  EXPECT_EQ(omfx::LocatorPath(file, loc), "");  // no drive mapping set
  // The map replaces the drive and the root with a folder, and the rest of the path gets forward
  // slashes: C:\media\take.aif becomes /mnt/c/media/take.aif.
  omfx::SetDriveMap(
      [](char drive) { return drive == 'C' ? std::string("/mnt/c/") : std::string(); });
  EXPECT_EQ(omfx::LocatorPath(file, loc), "/mnt/c/media/take.aif");
  // The map is not tied to a file or session, so it has to be removed here. The other revision's
  // run of this test expects an empty path before it sets the map.
  omfx::SetDriveMap(nullptr);
}

TEST_P(AudioMediaTest, InformationCallsOnSoundMedia) {
  omfMobObj_t master = nullptr;
  Write("WAVE", 2, 16, Ramp(400), &master);
  omfMediaHdl_t media = nullptr;
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  omfInt32 layout = 0;
  EXPECT_EQ(omfmGetVideoInfo(media, &layout, nullptr, nullptr, nullptr, nullptr, nullptr),
            OM_ERR_WRONG_MEDIA_TYPE);
  omfLength_t frameSize = 0;
  ASSERT_EQ(omfmGetSampleFrameSize(media, file->soundKind, 1, &frameSize), OM_ERR_NONE);
  // One frame is two channels of two bytes.
  EXPECT_EQ(frameSize, 4);
  omfInt32 segments = 0;
  ASSERT_EQ(omfmGetNumMediaSegments(media, &segments), OM_ERR_NONE);
  ASSERT_GE(segments, 1);
  omfInt64 start = 0, length = 0, dataStart = 0, dataLength = 0;
  ASSERT_EQ(omfmGetMediaSegmentInfo(media, 1, &start, &length, &dataStart, &dataLength),
            OM_ERR_NONE);
  // The segment covers the WAVE header as well. The sample data starts 44 bytes into it and is
  // shorter by the same amount.
  EXPECT_EQ(dataStart, start + 44);
  EXPECT_EQ(dataLength, length - 44);
  omfBool contiguous = 0;
  ASSERT_EQ(omfmIsMediaContiguous(media, &contiguous), OM_ERR_NONE);
  omfInt16 channels = 0;
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // The channel count is answered from the mob, with no media open.
  ASSERT_EQ(omfmGetNumChannels(file, master, 1, nullptr, file->soundKind, &channels), OM_ERR_NONE);
  EXPECT_EQ(channels, 2);
}

// Samples read in a memory format of the caller's: rate and sample format
// convert through the translation link, in the file's byte order.
TEST_P(AudioMediaTest, MemoryFormatsTranslateSamples) {
  // The first rows drop every second sample and add 32768: samples 1, 2, 3, 4 become 0x8001 and
  // 0x8003. Going from 44100 to 48000 has no such whole step, and that row expects a refusal.
  struct Row {
    const char* codec;
    omfInt16 bits;
    omfRational_t memRate;
    omfInt16 memBits;
    omfInt32 memFormat;
    omfErr_t status;
    std::vector<omfUInt16> expect;  // first memory samples
  } rows[] = {
      // 44100 to 22050, signed to offset binary: every second sample, +32768.
      {"WAVE", 16, {22050, 1}, 16, kOmfOffsetBinary, OM_ERR_NONE, {0x8000 + 1, 0x8000 + 3}},
      {"AIFC", 16, {22050, 1}, 16, kOmfOffsetBinary, OM_ERR_NONE, {0x8000 + 1, 0x8000 + 3}},
      // 8-bit into 16-bit of the same format: the value is kept.
      {"WAVE", 8, {44100, 1}, 16, kOmfOffsetBinary, OM_ERR_NONE, {200, 201}},
      {"WAVE", 16, {48000, 1}, 16, kOmfSignedMagnitude, OM_ERR_RATE_TRANSLATION, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.codec) + " " + std::to_string(r.bits));
    // Samples 1, 2, 3, 4 (16-bit, host order) or 200..203 (8-bit).
    std::vector<uint8_t> bytes;
    // Both codecs are given the same little-endian bytes, so the AIFC row also covers the swap to
    // the file's big-endian order and back.
    for (int i = 0; i < 4; i++) {
      if (r.bits == 8) {
        bytes.push_back(uint8_t(200 + i));
      } else {
        uint16_t v = uint16_t(i + 1);
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
      }
    }
    omfMobObj_t master = nullptr;
    Write(r.codec, 1, r.bits, bytes, &master);
    omfMediaHdl_t media = nullptr;
    // Setting the memory format must succeed for each row, even the one with a rate that cannot be
    // converted. The refusal comes with the read.
    ASSERT_NO_FATAL_FAILURE(OpenAs(master, r.memBits, r.memRate, r.memFormat, &media));
    alignas(4) omfUInt16 out[8] = {};
    omfUInt32 got = 0;
    EXPECT_EQ(omfmReadDataSamples(media, 4, sizeof out, out, &got), r.status);
    // A row expected to fail has an empty list, so only its status is checked.
    for (size_t i = 0; i < r.expect.size(); i++) EXPECT_EQ(out[i], r.expect[i]) << i;
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

// Samples widened into a signed memory format keep their sign, and a read
// longer than the translation's chunks (three-byte samples among them)
// moves every sample.
TEST_P(AudioMediaTest, WideningKeepsTheSignAcrossChunks) {
  struct Row {
    const char* codec;
    omfInt16 bits, memBits;
  } rows[] = {
      {"WAVE", 8, 16}, {"WAVE", 16, 32}, {"WAVE", 24, 32}, {"AIFC", 24, 32}, {"AIFC", 16, 32},
  };
  // At 6000 frames, a row moves up to 18000 bytes of three-byte samples into 24000 bytes of
  // memory.
  const omfInt32 frames = 6000;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.codec) + " " + std::to_string(r.bits));
    const int bytes = r.bits / 8;
    std::vector<omfInt32> values;
    std::vector<uint8_t> stored;  // as written: the machine's order; 8-bit WAVE offset binary
    for (omfInt32 i = 0; i < frames; i++) {
      // The multiplication scatters the values over the whole range of the width, with both signs.
      // For i = 1 and 8 bits, the top byte of the product is 0x9E.
      omfUInt32 u = (omfUInt32(i) * 2654435761u) >> (32 - r.bits);
      // Shifting up and then back down as a signed number extends the sign: 0x9E becomes -98.
      omfInt32 v = omfInt32(u << (32 - r.bits)) >> (32 - r.bits);
      values.push_back(v);
      // This turns the stored byte into offset binary, 0x9E into 0x1E. It has to come after v is
      // taken, as v is the signed value the read should return.
      if (r.bits == 8) u ^= 0x80;
      for (int b = 0; b < bytes; b++) stored.push_back(uint8_t(u >> (8 * b)));
    }
    omfMobObj_t master = nullptr;
    Write(r.codec, 1, r.bits, stored, &master);
    omfMediaHdl_t media = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAs(master, r.memBits, {44100, 1}, kOmfSignedMagnitude, &media));
    // Room for 32-bit samples serves both memory widths and keeps them aligned. A 16-bit read
    // fills only the first half.
    std::vector<omfInt32> out(frames);
    omfUInt32 got = 0;
    ASSERT_EQ(omfmReadDataSamples(media, frames, omfUInt32(out.size() * 4), out.data(), &got),
              OM_ERR_NONE);
    // The count is in bytes of memory format, not of the file: 6000 frames at 16 bits give 12000.
    ASSERT_EQ(got, omfUInt32(frames * r.memBits / 8));
    std::vector<omfInt32> read;
    for (omfInt32 i = 0; i < frames; i++) {
      if (r.memBits == 16)
        read.push_back(reinterpret_cast<const int16_t*>(out.data())[i]);
      else
        read.push_back(out[size_t(i)]);
    }
    // Compared as a whole without printing 6000 numbers on failure. The loop below then shows the
    // first eight values.
    EXPECT_TRUE(read == values);
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(read[i], values[i]) << i;
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

INSTANTIATE_TEST_SUITE_P(Revisions, AudioMediaTest, testing::Values(kOmfRev1x, kOmfRev2x),
                         [](const auto& info) { return info.param == kOmfRev2x ? "v2" : "v1"; });

// Picture media: the codec refuses pixel layouts it cannot hold and buffers
// too small for the frames asked, and counts for revision 2 files.
TEST(RgbaCodec, RefusesWhatItCannotHold) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Begin());
  omfSessionHdl_t session = scratch.session;
  omfInt32 count = 0;
  ASSERT_EQ(omfmGetNumCodecs(session, "omfi:data:Picture", kOmfRev1xAlt, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);  // TIFF
  ASSERT_EQ(omfmGetNumCodecs(session, "omfi:data:Picture", kOmfRev2x, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 4);  // TIFF, RGBA, CDCI and JPEG
  ASSERT_NO_FATAL_FAILURE(scratch.Create(omtest::ScratchPath("rgba"), kOmfRev2x));
  // A reference, so that closing and reopening the file further down also updates the handle that
  // scratch holds.
  omfHdl_t& file = scratch.file;
  const std::string& path = scratch.path;
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      omtest::NewVideoMedia(file, "V", "RGBA", {25, 1}, 2, 2, 1, &master, &media));
  // Operation 16 carries the component letters and 17 the bits of each component. The empty second
  // entry ends the list.
  omfVideoMemOp_t rgbx[2] = {{16, {}}, {}};
  std::memcpy(rgbx[0].operand, "RGBX", 4);
  EXPECT_EQ(omfmPutVideoInfoArray(media, rgbx), OM_ERR_UNKNOWN_PIXEL_FORMAT);
  omfVideoMemOp_t sizes[2] = {{17, {}}, {}};
  const omfUInt8 s555[] = {5, 5, 5};
  std::memcpy(sizes[0].operand, s555, 3);
  // 5 + 5 + 5 bits do not fill whole bytes and are refused, while 5 + 6 + 5 make a 16-bit pixel
  // and are taken.
  EXPECT_EQ(omfmPutVideoInfoArray(media, sizes), OM_ERR_VIDEO_24_BIT_ONLY);
  const omfUInt8 s565[] = {5, 6, 5};
  std::memcpy(sizes[0].operand, s565, 3);
  ASSERT_EQ(omfmPutVideoInfoArray(media, sizes), OM_ERR_NONE);
  // Two frames of 2 x 2 pixels at two bytes each, 16 bytes in all. Asking for three frames would
  // need 24, so the write is refused, and the two-frame write after it must still work.
  uint8_t pixels[2 * 2 * 2 * 2] = {};
  EXPECT_EQ(omfmWriteDataSamples(media, 3, pixels, sizeof pixels), OM_ERR_SMALL_BUFFER);
  ASSERT_EQ(omfmWriteDataSamples(media, 2, pixels, sizeof pixels), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  ASSERT_EQ(omfsOpenFile(path.c_str(), session, &file), OM_ERR_NONE);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfSearchCrit_t masters = {};
  masters.searchTag = kByMobKind;
  masters.tags.mobKind = kMasterMob;
  ASSERT_EQ(omfiGetNextMob(iter, &masters, &master), OM_ERR_NONE);
  omfiIteratorDispose(file, iter);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  omfLength_t frames = 0;
  ASSERT_EQ(omfmGetSampleCount(media, &frames), OM_ERR_NONE);
  // Only the two frames of the accepted write may be counted after the file was reopened.
  EXPECT_EQ(frames, 2);
  omfInt16 bits = 0;
  ASSERT_EQ(omfmGetVideoInfo(media, nullptr, nullptr, nullptr, nullptr, &bits, nullptr),
            OM_ERR_NONE);
  EXPECT_EQ(bits, 16);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

TEST(JpegCodec, FieldsFramesAndRefusals) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Start(omtest::ScratchPath("jpeg"), kOmfRev2x));
  omfHdl_t& file = scratch.file;
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  // Two fields of 16 x 8 a frame.
  ASSERT_NO_FATAL_FAILURE(
      omtest::NewVideoMedia(file, "J", "JPEG", {30000, 1001}, 8, 16, 2, &master, &media));
  // Component widths of ten bits are refused here, and so is a line map sent without the other
  // settings below.
  omfVideoMemOp_t tenBits[2] = {{21, {10, 0, 0, 0}}, {}};
  EXPECT_EQ(omfmPutVideoInfoArray(media, tenBits), OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE);
  omfVideoMemOp_t lineMapOnly[2] = {{12, {21, 283, 0, 0}}, {}};
  EXPECT_EQ(omfmPutVideoInfoArray(media, lineMapOnly), OM_ERR_BAD_FILE_FORMAT);
  // A field takes 16 * 8 * 3 = 384 bytes, so two frames of two fields take 1536. The first frame
  // is all 40 and the second all 200, which tells them apart after lossy compression.
  std::vector<uint8_t> frames(16 * 8 * 3 * 2 * 2);
  for (size_t i = 0; i < frames.size(); i++) frames[i] = uint8_t(i < frames.size() / 2 ? 40 : 200);
  EXPECT_EQ(omfmWriteDataSamples(media, 3, frames.data(), omfUInt32(frames.size())),
            OM_ERR_SMALL_BUFFER);
  ASSERT_EQ(omfmWriteDataSamples(media, 2, frames.data(), omfUInt32(frames.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  omfLength_t count = 0;
  ASSERT_EQ(omfmGetSampleCount(media, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 2);
  std::vector<uint8_t> back(frames.size());
  omfUInt32 got = 0;
  // Going to frame 2 before reading proves that the position is honoured: the first byte must be
  // near 200, not 40. The tolerance allows for JPEG rounding.
  ASSERT_EQ(omfmGotoFrameNumber(media, 2), OM_ERR_NONE);
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(back.size()), back.data(), &got), OM_ERR_NONE);
  EXPECT_NEAR(back[0], 200, 3);
  // The read above moved past the last frame, so another read has nothing to return.
  EXPECT_EQ(omfmReadDataSamples(media, 1, omfUInt32(back.size()), back.data(), &got),
            OM_ERR_FRAME_INDEX_RANGE);
  // Frames are numbered from 1, so 0 is out of range, and 4 is two past the last of two frames.
  EXPECT_EQ(omfmGotoFrameNumber(media, 0), OM_ERR_FRAME_INDEX_RANGE);
  EXPECT_EQ(omfmGotoFrameNumber(media, 4), OM_ERR_FRAME_INDEX_RANGE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // Bytes that are no JPEG, or a JPEG of another size, decode to a code.
  uint8_t out[16 * 8 * 3] = {};
  size_t used = 0;
  const uint8_t junk[] = {0x00, 0x11, 0x22, 0x33};
  EXPECT_EQ(omfx::JpegDecodeFrame(junk, sizeof junk, 16, 8, out, sizeof out, &used),
            OM_ERR_DECOMPRESS_FAILED);
}

// Tables of the caller's are checked against their slots before they are
// kept, and frames written with them use them.
TEST(JpegCodec, CustomTablesAreBoundedAndUsed) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Start(omtest::ScratchPath("jpegt"), kOmfRev2x));
  omfHdl_t& file = scratch.file;
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      omtest::NewVideoMedia(file, "J", "JPEG", {25, 1}, 16, 16, 1, &master, &media));
  // Without tables of its own the media answers the standard ones.
  omfJPEGTables_t standard = {};
  ASSERT_EQ(codecGetInfo(media, kJPEGTables, file->pictureKind, sizeof standard, &standard),
            OM_ERR_NONE);
  ASSERT_EQ(standard.quantLength, 64);
  EXPECT_EQ(std::vector<int>(standard.quantTable, standard.quantTable + 3),
            (std::vector<int>{16, 11, 12}));  // zigzag order
  // A Huffman table is 16 counts, one for each code length, followed by its values: 12 for DC and
  // 162 for AC.
  EXPECT_EQ(standard.dcLength, 16 + 12);
  EXPECT_EQ(standard.acLength, 16 + 162);
  // The query hands over allocated tables, and the caller has to free them.
  omfsFree(standard.quantTable);
  omfsFree(standard.dcTable);
  omfsFree(standard.acTable);
  omfUInt8 ones[64];
  std::memset(ones, 1, sizeof ones);
  // Counts that add up to more values than the table holds, and far more
  // than a DC slot takes.
  omfUInt8 dcBad[16 + 16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200};
  // The counts promise 200 values, but the array has only 16 after them.
  EXPECT_EQ(omfmSetJPEGTables(media, 0, nullptr, nullptr, dcBad, 0, 0, sizeof dcBad),
            OM_ERR_JPEG_DC_TABLE);
  // Here the counts add up to 510, with no values at all in the 16 bytes passed.
  omfUInt8 acBad[16] = {255, 255};
  EXPECT_EQ(omfmSetJPEGTables(media, 0, nullptr, acBad, nullptr, 0, 16, 0), OM_ERR_JPEG_AC_TABLE);
  // A quantisation table needs 64 entries, so 63 are refused even though the array behind the
  // pointer is long enough.
  EXPECT_EQ(omfmSetJPEGTables(media, 0, ones, nullptr, nullptr, 63, 0, 0), OM_ERR_JPEG_QUANT_TABLE);
  // A valid DC table: the counts 1 + 5 + 6 * 1 add up to 12, matching the 12 values 0 to 11.
  omfUInt8 dc[28] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0,  0,
                     0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The tables have to be in place before the frame is written. Both slots get a quantisation
  // table of ones, and the DC table goes to slot 0 alone.
  ASSERT_EQ(omfmSetJPEGTables(media, 0, ones, nullptr, dc, 64, 0, sizeof dc), OM_ERR_NONE);
  ASSERT_EQ(omfmSetJPEGTables(media, 1, ones, nullptr, nullptr, 64, 0, 0), OM_ERR_NONE);
  std::vector<uint8_t> frame(16 * 16 * 3);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t((i * 37) % 251);
  ASSERT_EQ(omfmWriteDataSamples(media, 1, frame.data(), omfUInt32(frame.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // The frame as stored carries the tables: a DQT of all ones.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 1, &media), OM_ERR_NONE);
  std::vector<uint8_t> jpeg(4096);
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(jpeg.size()), jpeg.data(), &got), OM_ERR_NONE);
  // Cut to the bytes read, so that the search does not run into the unused rest of the buffer.
  jpeg.resize(got);
  // The DQT marker is followed by its length, 0x43 = 67: two length bytes, one byte for precision
  // and table number, and 64 entries. The zero means 8-bit entries for table 0.
  std::vector<uint8_t> dqt = {0xFF, 0xDB, 0x00, 0x43, 0x00};
  dqt.insert(dqt.end(), 64, 1);
  EXPECT_NE(std::search(jpeg.begin(), jpeg.end(), dqt.begin(), dqt.end()), jpeg.end());
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

// Pixels change component order through the link: missing components are
// written as zero.
TEST(Translation, PixelLayoutsByLetter) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Start(omtest::ScratchPath("swab"), kOmfRev2x));
  omfHdl_t& file = scratch.file;
  omfObject_t holder = nullptr;
  // The stream works on a property of an object, so an object is made just to carry it.
  ASSERT_EQ(omfsObjectNew(file, "IDAT", &holder), OM_ERR_NONE);
  omfStreamRec stream;
  ASSERT_EQ(omfmStreamOpen(file, file, &stream, holder, 204, omtk::kTypeDataValue), OM_ERR_NONE);
  omfVideoMemOp_t rgb[3] = {{16, {}}, {17, {}}, {}};
  std::memcpy(rgb[0].operand, "RGB", 3);
  const omfUInt8 s888[] = {8, 8, 8};
  std::memcpy(rgb[1].operand, s888, 3);
  omfVideoMemOp_t bgra[3] = {{16, {}}, {17, {}}, {}};
  std::memcpy(bgra[0].operand, "BGRA", 4);
  const omfUInt8 s8888[] = {8, 8, 8, 8};
  std::memcpy(bgra[1].operand, s8888, 4);
  // The file side is RGB and the memory side BGRA, with 8 bits in each component. Both formats and
  // the translation procedures are set before the stream is asked whether it needs translating.
  ASSERT_EQ(omfmStreamSetFileFormat(&stream, {file->pictureKind, rgb, 0}, 0), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamSetMemFormat(&stream, {file->pictureKind, bgra, 0}), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamSetSwabProcs(&stream, omfmStdTranslate, omfmStdTranslateSize,
                                   omfmStdTranslateQuery),
            OM_ERR_NONE);
  EXPECT_TRUE(omfmStreamNeedsTranslation(&stream));
  omfUInt32 size = 0;
  // Six file bytes are two RGB pixels, and two BGRA pixels take eight bytes.
  ASSERT_EQ(omfmStreamTranslateSize(&stream, 6, 0, &size), OM_ERR_NONE);
  EXPECT_EQ(size, 8u);
  uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  uint8_t out[8] = {};
  omfSwabDesc_t src = {stream.fileFormat, in, sizeof in};
  // The byte count of the target starts at zero and is filled in by the translation.
  omfSwabDesc_t dst = {stream.memFormat, out, 0};
  ASSERT_EQ(omfmStreamTranslate(&stream, &src, &dst, 0), OM_ERR_NONE);
  EXPECT_EQ(dst.byteCount, 8u);
  // The first pixel has R 1, G 2 and B 3, which gives 3, 2, 1 in the new order and a zero for the
  // alpha the file does not have.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));
  EXPECT_EQ(omfmStreamSetSwabBufSize(&stream, 10242), OM_ERR_NONE);  // rounded to 10244
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
}

// Sound samples of every whole-byte width through the link, with and
// without a change of sign format and of byte order, into another buffer
// and in place: each comes out as one sample at a time would make it (the
// count leaves a tail after the whole vectors).
TEST(Translation, SoundSamplesOfEveryWidthOrderAndFormat) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Start(omtest::ScratchPath("swab-sound"), kOmfRev2x));
  omfHdl_t& file = scratch.file;
  omfObject_t holder = nullptr;
  ASSERT_EQ(omfsObjectNew(file, "IDAT", &holder), OM_ERR_NONE);
  const omfUInt32 count = 37;
  for (int bytes : {1, 2, 4})
    for (bool fileBig : {false, true})
      for (bool change : {false, true})
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(std::to_string(bytes) + (fileBig ? " big" : " little") +
                       (change ? " change" : " same") + (inPlace ? " in place" : " apart"));
          omfStreamRec stream;
          ASSERT_EQ(omfmStreamOpen(file, file, &stream, holder, 204, omtk::kTypeDataValue),
                    OM_ERR_NONE);
          omfAudioMemOp_t fileOps[4] = {};
          fileOps[0].opcode = kOmfSampleSize;
          fileOps[0].operand.sampleSize = omfInt16(8 * bytes);
          fileOps[1].opcode = kOmfSampleRate;
          fileOps[1].operand.sampleRate = {48000, 1};
          fileOps[2].opcode = kOmfSampleFormat;
          fileOps[2].operand.format = kOmfSignedMagnitude;
          // Only the sample format is named for memory. The expected samples keep the width of the
          // file, so the sizes on both sides match.
          omfAudioMemOp_t memOps[2] = {};
          memOps[0].opcode = kOmfSampleFormat;
          memOps[0].operand.format = change ? kOmfOffsetBinary : kOmfSignedMagnitude;
          ASSERT_EQ(omfmStreamSetFileFormat(&stream, {file->soundKind, fileOps, 0}, fileBig),
                    OM_ERR_NONE);
          ASSERT_EQ(omfmStreamSetMemFormat(&stream, {file->soundKind, memOps, 0}), OM_ERR_NONE);
          ASSERT_EQ(omfmStreamSetSwabProcs(&stream, omfmStdTranslate, omfmStdTranslateSize,
                                           omfmStdTranslateQuery),
                    OM_ERR_NONE);
          alignas(16) uint8_t in[count * 4 + 4] = {}, out[count * 4 + 4] = {};
          std::vector<uint8_t> expect;
          for (omfUInt32 i = 0; i < count; i++) {
            // Takes the top bits of the product, so the samples cover the range of each width.
            omfUInt32 v = (i * 2654435761u) >> (32 - 8 * bytes);
            for (int b = 0; b < bytes; b++)
              in[i * bytes + b] = uint8_t(v >> (8 * (fileBig ? bytes - 1 - b : b)));
            // Flipping the top bit turns a signed sample into offset binary. It happens after the
            // input was stored and before the expected bytes are made, so only the expectation
            // changes.
            if (change) v ^= omfUInt32(1) << (8 * bytes - 1);
            for (int b = 0; b < bytes; b++)
              expect.push_back(uint8_t(v >> (8 * b)));  // the machine's order
          }
          const omfUInt32 size = count * omfUInt32(bytes);
          // Source and target may be one buffer because the width stays the same, so no sample is
          // written over one that is still to be read.
          uint8_t* target = inPlace ? in : out;
          omfSwabDesc_t src = {stream.fileFormat, in, size};
          omfSwabDesc_t dst = {stream.memFormat, target, 0};
          ASSERT_EQ(omfmStreamTranslate(&stream, &src, &dst, 0), OM_ERR_NONE);
          EXPECT_EQ(dst.byteCount, size);
          EXPECT_EQ(std::vector<uint8_t>(target, target + size), expect);
          // Closed in each round, since the next one opens a new stream on the same property of
          // the same object.
          ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
        }
}

// Media made on a raw file, which has no file mob to name a codec: the codec
// the raw file was created with writes the samples, and the file is that
// codec's own format (a plain WAVE file here). A raw file created without a
// codec refuses, and keeps no half-made media.
TEST(RawFileMedia, CreatedThroughTheRawFilesCodec) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Begin());
  scratch.path = omtest::ScratchPath("raw-media", ".wav");
  const std::string path = scratch.path;
  // The size passed along with the path includes the terminator.
  const omfInt32 size = omfInt32(path.size() + 1);
  omfHdl_t raw = nullptr;
  ASSERT_EQ(omtk::CreateRawFile(path.c_str(), size, "WAVE", scratch.session, nullptr, &raw),
            OM_ERR_NONE);
  scratch.file = raw;
  omfMediaHdl_t media = nullptr;
  ASSERT_EQ(omfmAudioMediaCreate(raw, nullptr, 1, nullptr, {44100, 1}, 0, 16, 2, &media),
            OM_ERR_NONE);
  // Four stereo frames of 16-bit samples, with both extremes among them.
  int16_t samples[8] = {1, -1, 2, -2, 300, -300, 32767, -32768};
  ASSERT_EQ(omfmWriteRawData(media, 4, samples, sizeof samples), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(raw), OM_ERR_NONE);
  // The file was closed by hand, so scratch must not keep the old handle.
  scratch.file = nullptr;

  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  // The header takes 44 bytes and the samples 16. The RIFF size below leaves out the first eight
  // bytes, hence 36 plus the samples.
  ASSERT_EQ(bytes.size(), 44u + sizeof samples);
  auto text = [&](size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
  // Builds a little-endian number by starting at its highest byte.
  auto word = [&](size_t at, int n) {
    omfUInt32 v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | bytes[at + size_t(i)];
    return v;
  };
  EXPECT_EQ(text(0), "RIFF");
  EXPECT_EQ(word(4, 4), 36u + sizeof samples);
  EXPECT_EQ(text(8), "WAVE");
  EXPECT_EQ(word(22, 2), 2u);      // channels
  EXPECT_EQ(word(24, 4), 44100u);  // rate
  EXPECT_EQ(word(34, 2), 16u);     // bits
  EXPECT_EQ(text(36), "data");
  EXPECT_EQ(word(40, 4), sizeof samples);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, samples, sizeof samples), 0);

  // This uses the same path again, which is fine only because the bytes of the WAVE file have been
  // checked by now.
  omfHdl_t bare = nullptr;
  ASSERT_EQ(omfsCreateRawFile(path.c_str(), size, scratch.session, nullptr, &bare), OM_ERR_NONE);
  scratch.file = bare;
  media = nullptr;
  EXPECT_EQ(omfmAudioMediaCreate(bare, nullptr, 1, nullptr, {44100, 1}, 0, 16, 1, &media),
            OM_ERR_CODEC_INVALID);
  EXPECT_EQ(media, nullptr);
  EXPECT_EQ(bare->topMedia, nullptr);
}

// ---- the registry ----

int gInits = 0;
// Starts at a version the registry refuses. The registry test raises it to kCodecInterfaceVersion
// for its second try with the same codec.
omfInt32 gReportedVersion = 2;
// Answers only the start, information and operation-filling messages. The refusal of all others is
// what makes this a codec without variety operations in the test below.
omfErr_t FakeDispatch(omfInt32 message, omfCodecParms_t* parms) {
  switch (message) {
    case kCodecMsgInit:
      gInits++;
      return OM_ERR_NONE;
    case kCodecMsgGetInfo:
      *static_cast<omfCodecInfo_t*>(parms->args[2].ptr) = {
          "WAVD", "WAVE", "FAKE", gReportedVersion, "omfi:data:Sound", 0, 0, 0};
      return OM_ERR_NONE;
    case kCodecMsgFillOps:
      return OM_ERR_NONE;
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}
// Reports the media class and the ID of the built-in WAVE codec with a current version, so the
// taken ID is the reason for its refusal.
omfErr_t DuplicateDispatch(omfInt32 message, omfCodecParms_t* parms) {
  if (message == kCodecMsgGetInfo) {
    *static_cast<omfCodecInfo_t*>(parms->args[2].ptr) = {
        "WAVD", "WAVE", "WAVE", kCodecInterfaceVersion, "omfi:data:Sound", 0, 0, 0};
    return OM_ERR_NONE;
  }
  return message == kCodecMsgInit || message == kCodecMsgFillOps ? OM_ERR_NONE
                                                                 : OM_ERR_CODEC_OP_INVALID;
}

// The steps share one session and build on each other: each refusal is checked against the tables
// before a codec is added with success.
TEST(CodecRegistry, CountsRefusesAndRollsBack) {
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(omfsBeginSession(nullptr, &session), OM_ERR_NONE);
  ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
  ASSERT_EQ(omfmInit(session), OM_ERR_NONE);  // registers nothing the second time
  omfInt32 count = 0;
  for (omfFileRev_t rev : {kOmfRev1xAlt, kOmfRev2x}) {
    ASSERT_EQ(omfmGetNumCodecs(session, "omfi:data:Sound", rev, &count), OM_ERR_NONE);
    EXPECT_EQ(count, 2);
  }
  char id[8] = {}, name[64] = {};
  ASSERT_EQ(
      omfmGetIndexedCodecInfo(session, "omfi:data:Sound", 2, 1, sizeof id, id, sizeof name, name),
      OM_ERR_NONE);
  // Either name is accepted for the second codec, because the order within the table is not
  // promised.
  EXPECT_TRUE(std::string(name) == "WAVE Codec" || std::string(name) == "AIFC Codec");
  EXPECT_FALSE(omfmCodecFindByID(session, "wave", nullptr));  // case-sensitive
  EXPECT_EQ(omfmRegisterCodec(session, FakeDispatch, 0), OM_ERR_CODEC_OUT_OF_DATE);
  EXPECT_FALSE(omfmCodecFindByID(session, "FAKE", nullptr));
  // A second codec under a taken ID leaves neither table changed.
  EXPECT_EQ(omfmRegisterCodec(session, DuplicateDispatch, 0), OM_ERR_TABLE_DUP_KEY);
  // Still one entry for the class: the refused codec must not stay listed by class when its ID
  // could not be added.
  EXPECT_EQ(omfsTableNumMatches(session->mediaTables[0], "WAVD"), 1);
  gReportedVersion = kCodecInterfaceVersion;
  ASSERT_EQ(omfmRegisterCodec(session, FakeDispatch, 0), OM_ERR_NONE);
  // The fake codec has its own ID but shares the class, so the class now has two entries.
  EXPECT_EQ(omfsTableNumMatches(session->mediaTables[0], "WAVD"), 2);
  // A codec without the variety operations has none, and one "Standard".
  ASSERT_EQ(omfmGetNumCodecVarieties(session, "FAKE", 2, nullptr, &count), OM_ERR_NONE);
  // Zero varieties are counted, yet index 1 still answers with the name below.
  EXPECT_EQ(count, 0);
  char variety[16] = {};
  ASSERT_EQ(omfmGetIndexedCodecVariety(session, "FAKE", 2, nullptr, 1, sizeof variety, variety),
            OM_ERR_NONE);
  EXPECT_STREQ(variety, "Standard");
  EXPECT_EQ(omfsEndSession(session), OM_ERR_NONE);
}

}  // namespace
