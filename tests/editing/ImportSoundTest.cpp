// WAVE and AIFF files for the import: the header read with every length
// checked, and the file opened as a movie that plays the file's own samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editing/ProjectImportSound.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLDigitalData.h"
#include "support/TempFolder.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"

namespace {

using projectimport::SoundFormat;

// Little-endian bytes by shifting, so the result does not depend on the host's byte order. The
// char list keeps zero bytes: 400 gives 90 01 00 00, four characters long.
std::string Le32(uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
// The default size stands for "the body's own length"; another value makes the header lie about
// the body, as the cut short and overlong cases need. The pad byte after an odd body is not
// counted in the size: "LIST" with "abc" says 3 but takes 8 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body, uint32_t size = UINT32_MAX) {
  std::string chunk = id + Le32(size == UINT32_MAX ? uint32_t(body.size()) : size) + body;
  if (body.size() % 2) chunk += '\0';
  return chunk;
}
// The 16-byte format body. With align 0 the block size is worked out as one sample frame: 2
// channels of 16 bits give 4, and 48000 x 4 = 192000 bytes a second. A given align also changes
// the byte rate.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                uint16_t align = 0) {
  if (!align) align = uint16_t(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}
// The RIFF size counts "WAVE" and the chunks but not its own 8 bytes of id and size, so the first
// chunk starts at byte 12.
std::string Wave(const std::string& chunks) { return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

TEST(WaveHeader, ReadsPlainSamplesAndRefusesEverythingElse) {
  // 400 bytes make a hundred stereo 16-bit frames or four hundred mono 8-bit ones, so the same
  // body suits both layouts.
  const std::string samples(400, '\x11');
  // The extensible form: size, valid bits, channel mask, then the
  // sub-format whose first two bytes name PCM.
  const std::string extensible =
      Fmt(0xFFFE, 2, 48000, 16) + Le16(22) + Le16(16) + Le32(3) + Le16(1) + std::string(14, 'x');
  // Refused cases stop at ok; the fields after it are then zero and are not compared, because the
  // loop moves on before reaching them.
  struct Case {
    const char* what;
    std::string bytes;
    // Set when the bytes stand for the beginning of a longer file: 44 bytes of header with
    // fileSize 1044 leave room for the 1000 bytes of samples that the data chunk announces.
    uint64_t fileSize;  // 0: the bytes' size
    bool ok;
    int channels, bits;
    // Offset counts from the file's start: 12 for RIFF, 8 + 16 for the format chunk and 8 for the
    // data header make 44. The padded LIST chunk adds 12 (56); the extensible format body is 40
    // bytes instead of 16 (68). In the cut short case 403 bytes follow the header, and whole
    // frames of 4 leave 400.
    uint64_t offset, size;
  } cases[] = {
      {"stereo 16-bit", Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16)) + Chunk("data", samples)), 0,
       true, 2, 16, 44, 400},
      {"mono 8-bit after an odd chunk",
       Wave(Chunk("fmt ", Fmt(1, 1, 22050, 8)) + Chunk("LIST", "abc") + Chunk("data", samples)),
       0, true, 1, 8, 56, 400},
      {"extensible", Wave(Chunk("fmt ", extensible) + Chunk("data", samples)), 0, true, 2, 16,
       68, 400},
      {"data cut short by the file's end",
       Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16)) + Chunk("data", "", 0xFFFFFFF0)) + samples +
           "xyz",
       0, true, 2, 16, 44, 400},  // whole sample frames only
      {"sample data beyond the bytes read",
       Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16)) + Chunk("data", "", 1000)), 1044, true, 2, 16, 44,
       1000},
      {"24-bit", Wave(Chunk("fmt ", Fmt(1, 2, 48000, 24)) + Chunk("data", samples)), 0, false},
      {"three channels", Wave(Chunk("fmt ", Fmt(1, 3, 48000, 16)) + Chunk("data", samples)), 0,
       false},
      {"96 kHz", Wave(Chunk("fmt ", Fmt(1, 2, 96000, 16)) + Chunk("data", samples)), 0, false},
      {"floating point", Wave(Chunk("fmt ", Fmt(3, 2, 48000, 16)) + Chunk("data", samples)), 0,
       false},
      {"block size that is not a frame",
       Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16, 3)) + Chunk("data", samples)), 0, false},
      {"data before its format", Wave(Chunk("data", samples) + Chunk("fmt ", Fmt(1, 2, 48000, 16))),
       0, false},
      {"format chunk cut short", Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16).substr(0, 10))), 0, false},
      {"chunk longer than the bytes", Wave(Chunk("LIST", "ab", 5000)), 0, false},
      {"no data", Wave(Chunk("fmt ", Fmt(1, 2, 48000, 16))), 0, false},
      {"not a WAVE file", "RIFF" + Le32(4) + "AVI ", 0, false},
      {"nothing", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundFormat format;
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    bool ok = projectimport::ParseWaveHeader(bytes.data(), bytes.size(),
                                             c.fileSize ? c.fileSize : bytes.size(), &format);
    // A wrong verdict ends the test here, so the format's fields are compared only after a
    // successful parse that was expected.
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.bitsPerSample, c.bits);
    EXPECT_EQ(format.dataOffset, c.offset);
    EXPECT_EQ(format.dataSize, c.size);
  }
}

// AIFF stores its numbers with the high byte first, the reverse of the WAVE helpers above.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v)}; }
// The same rules for size and padding as Chunk, with a big-endian size.
std::string AiffChunk(const std::string& id, const std::string& body, uint32_t size = UINT32_MAX) {
  std::string chunk = id + Be32(size == UINT32_MAX ? uint32_t(body.size()) : size) + body;
  if (body.size() % 2) chunk += '\0';
  return chunk;
}
// The rate as an 80-bit extended number: exponent 16383 + 15 puts the
// mantissa's top 16 bits to the left of the point.
std::string Rate80(uint16_t rate, uint16_t fraction = 0) {
  // Shifts the rate left until its top bit is set, lowering the exponent by one each time: 48000
  // (0xBB80) needs no shift and keeps 15, 32000 (0x7D00) becomes 0xFA00 with 14. The rate must not
  // be 0, which has no bit to bring up.
  int shift = 15;
  while (!(rate & 0x8000)) rate = uint16_t(rate << 1), --shift;
  // Ten bytes: exponent, then an eight-byte mantissa of rate, fraction and four zeros. The
  // fraction is not shifted along with the rate, so 0x8000 means one half for a rate of 32768 or
  // more: 44100 becomes 44100.5.
  return Be16(uint16_t(16383 + shift)) + Be16(rate) + Be16(fraction) + std::string(4, '\0');
}
// The body is 2 + 4 + 2 + 10 = 18 bytes, or 22 with a four-character compression type, which makes
// the chunk 26 or 30 bytes long.
std::string Comm(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate,
                 const std::string& compression = "") {
  return AiffChunk("COMM", Be16(channels) + Be32(frames) + Be16(bits) + rate + compression);
}
std::string Form(const char* kind, const std::string& chunks) {
  return "FORM" + Be32(uint32_t(4 + chunks.size())) + kind + chunks;
}

TEST(AiffHeader, ReadsPlainSamplesAndRefusesEverythingElse) {
  const std::string samples(400, '\x22');
  // Two words, the offset and the block size, come before the samples, so these start 16 bytes
  // into the chunk: 12 + 26 + 16 = 54 in a plain AIFF, 58 with a compression type.
  const std::string ssnd = AiffChunk("SSND", Be32(0) + Be32(0) + samples);
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    int channels, bits;
    uint32_t rate;
    // False for "sowt", whose samples are little-endian; plain AIFF and "NONE" expect true, the
    // 8-bit cases included.
    bool bigEndian;
    // The size follows the smaller of what the frames need and what the chunk holds: 10 frames of
    // 4 bytes give 40 out of 400, while 400 mono frames behind an offset of 4 find only 396 bytes.
    uint64_t offset, size;
  } cases[] = {
      {"stereo 16-bit after a comment, as sox writes it",
       Form("AIFF", AiffChunk("COMT", "note") + Comm(2, 100, 16, Rate80(48000)) + ssnd), true, 2,
       16, 48000, true, 66, 400},
      {"mono 8-bit at 32 kHz", Form("AIFF", Comm(1, 400, 8, Rate80(32000)) + ssnd), true, 1, 8,
       32000, true, 54, 400},
      {"fewer frames than the chunk holds", Form("AIFF", Comm(2, 10, 16, Rate80(44100)) + ssnd),
       true, 2, 16, 44100, true, 54, 40},
      {"an offset before the samples",
       Form("AIFF", Comm(1, 400, 8, Rate80(32000)) + AiffChunk("SSND", Be32(4) + Be32(0) + samples)),
       true, 1, 8, 32000, true, 58, 396},
      {"AIFF-C, little-endian 16-bit",
       Form("AIFC", Comm(2, 100, 16, Rate80(48000), "sowt\0") + ssnd), true, 2, 16, 48000, false,
       58, 400},
      {"AIFF-C, not compressed", Form("AIFC", Comm(2, 100, 16, Rate80(48000), "NONE\0") + ssnd),
       true, 2, 16, 48000, true, 58, 400},
      {"AIFF-C, compressed", Form("AIFC", Comm(2, 100, 16, Rate80(48000), "ima4\0") + ssnd),
       false},
      {"24-bit", Form("AIFF", Comm(2, 100, 24, Rate80(48000)) + ssnd), false},
      {"a rate with a fraction", Form("AIFF", Comm(2, 100, 16, Rate80(44100, 0x8000)) + ssnd),
       false},
      {"samples before their format", Form("AIFF", ssnd + Comm(2, 100, 16, Rate80(48000))), false},
      {"common chunk cut short", Form("AIFF", AiffChunk("COMM", Be16(2) + Be32(100))), false},
      {"an offset beyond the chunk",
       Form("AIFF", Comm(1, 400, 8, Rate80(32000)) + AiffChunk("SSND", Be32(900) + Be32(0) + samples)),
       false},
      {"no samples", Form("AIFF", Comm(2, 100, 16, Rate80(48000))), false},
      {"not an AIFF file", "FORM" + Be32(4) + "8SVX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundFormat format;
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    const bool ok = projectimport::ParseAiffHeader(bytes.data(), bytes.size(), bytes.size(), &format);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.bitsPerSample, c.bits);
    EXPECT_EQ(format.sampleRate, c.rate);
    EXPECT_EQ(format.bigEndian, c.bigEndian);
    EXPECT_EQ(format.dataOffset, c.offset);
    EXPECT_EQ(format.dataSize, c.size);
  }
}

TEST(WaveMovie, PlaysTheFilesOwnSamplesWhereTheyLie) {
  testsupport::TempFolder folder("wave");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder / "tone.wav";
  ASSERT_TRUE(testsupport::MakeMedia(path, testsupport::SoundFile(32000, "1.5").Tone(440).Sound(32000, 2)));
  // Kept both to find the samples that the movie should return and to show at the end that the
  // file was not changed.
  const std::string before = testsupport::ReadFileText(path);

  long error = 0;
  std::unique_ptr<NLDigitalData> data = projectimport::OpenSoundFileAsMovie(path, &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_EQ(data->HasPicture(), 0);
  EXPECT_EQ(data->GetAudioChannelCount(), 1);  // one sound track (of two channels)
  EXPECT_TRUE(data->HasMediaOfKind(2));
  auto* movie = dynamic_cast<NLQTMovie*>(data.get());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetDuration(), 900);  // 1.5 s at the movie's 600

  // The sound the movie plays is the file's, sample for sample.
  Handle sound = NewHandle(0);
  long size = 0, count = 0;
  Media media = GetTrackMedia(GetMovieIndTrackType(movie->GetMovie(), 1, SoundMediaType,
                                                   movieTrackMediaType));
  // Asks for up to 64 samples from media time 1000; the 0 sets no limit on how far the handle may
  // grow. The comparison below counts one unit of media time as one sample frame.
  ASSERT_EQ(GetMediaSample(media, sound, 0, &size, 1000, nullptr, nullptr, nullptr, nullptr, 64,
                           &count, nullptr),
            noErr);
  ASSERT_EQ(count, 64);
  ASSERT_EQ(size, 64 * 4);
  // The data chunk is searched for, since other chunks may come before it; 8 skips its id and
  // size. Frame 1000 then lies 4000 bytes further on, at 4 bytes a stereo 16-bit frame.
  size_t data0 = before.find("data") + 8;
  EXPECT_EQ(std::memcmp(*sound, before.data() + data0 + 1000 * 4, size_t(size)), 0);
  DisposeHandle(sound);

  // A file that is not there gives no movie and the Toolbox's file-not-found error, -43, through
  // the same error variable.
  std::unique_ptr<NLDigitalData> none =
      projectimport::OpenSoundFileAsMovie(folder / "missing.wav", &error);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(error, -43);
  // The movie is closed before the file is read again, so a write made while closing it would show
  // up as well.
  data.reset();
  EXPECT_EQ(testsupport::ReadFileText(path), before);
}

}  // namespace
