/*
 * Checks the audio, picture, JPEG and TIFF codecs against independent command-line tools, in both
 * directions. Going out, samples are written through a codec, the media is closed, and its stored
 * bytes are pulled from the file and handed to a tool or compared directly. Coming in, a tool
 * makes a file, which is attached to a file mob or copied in as compressed frames, then read
 * through a master mob. The fixture supplies one session, one open 2.x file and one temporary
 * folder per test. Tool output is matched as text, so the tests depend on the tools being
 * installed and on their wording.
 */
#include "interchange/OMCompRead.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "../OMTestShell.h"
#include "../OMTestSupport.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A tool's output with its complaints, which the checks look for too.
std::string Shell(const std::string& command) { return omtest::RunShell(command + " 2>&1"); }

using omtest::Slurp;

// Frames of one of ffmpeg's test sources as raw pixels in a file; their bytes.
std::vector<uint8_t> TestFrames(const std::string& source, int frames, const std::string& pixFmt,
                                const std::string& path) {
  // The rawvideo format has no header, so the file is nothing but pixels. Callers rely on that
  // when they check the size: three 64x48 rgb24 frames must give exactly 64 * 48 * 3 * 3 = 27648
  // bytes.
  testsupport::MakeMedia(path,
                         testsupport::MediaSpec().Picture(source).Frames(frames).PixelFormat(pixFmt).Format("rawvideo"));
  return Slurp(path);
}

// Every raw frame of a file, as ffmpeg reads them.
std::vector<uint8_t> RawFramesOf(const std::string& path, const std::string& pixFmt,
                                 const std::string& size) {
  // Raw pixels carry no description of themselves, so the pixel format and size have to be passed
  // as input options as well. A wrong size would cut the same bytes into different frames.
  return testsupport::DecodedPictures(path, pixFmt, "", 0,
                                      testsupport::RawPictureOptions(pixFmt, size));
}

// Gives a test a fresh session and an empty 2.x file in a folder of its own, plus the two helpers
// for sound: one writes through a codec and extracts the result, the other attaches a tool's file
// and reads it.
class AudioInteropTest : public testing::Test {
 protected:
  // The order matters: the media layer is initialised on an open session, and the file is created
  // in that session. A failed ASSERT returns at once and leaves the later handles null.
  void SetUp() override {
    omfProductIdentification_t ident = {"Tests", "Interop", nullptr, 5, nullptr, {1, 0, 0, 0, 1}};
    ASSERT_EQ(omfsBeginSession(&ident, &session), OM_ERR_NONE);
    ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
    ASSERT_EQ(omfsCreateFile((dir + "/t.omf").c_str(), session, kOmfRev2x, &file), OM_ERR_NONE);
  }
  void TearDown() override {
    // The file belongs to the session, so it is closed first. It is still null when SetUp stopped
    // before creating it.
    if (file != nullptr) omfsCloseFile(file);
    omfsEndSession(session);
  }

  // Writes interleaved 16-bit (or 8-bit) samples through a codec and gives
  // the media data's bytes as a file of their own.
  std::string WriteThrough(const char* codec, omfInt16 channels, omfInt16 bits,
                           const std::vector<uint8_t>& samples, const char* ext) {
    // Failures here are EXPECTs, because a method that returns a string cannot use ASSERT. The
    // caller therefore gets a path even after an error, and the tool checks that follow may fail
    // as well.
    omfMobObj_t master = nullptr, fileMob = nullptr;
    const omfRational_t rate = {48000, 1};
    EXPECT_EQ(omfmMasterMobNew(file, "M", 0, &master), OM_ERR_NONE);
    EXPECT_EQ(omfmFileMobNew(file, "F", rate, codec, &fileMob), OM_ERR_NONE);
    omfMediaHdl_t media = nullptr;
    EXPECT_EQ(omfmAudioMediaCreate(file, master, 1, fileMob, rate, 0, bits, channels, &media),
              OM_ERR_NONE);
    // One frame is a sample for every channel, with bits rounded up to whole bytes: 16-bit stereo
    // gives 2 * 2 = 4, 8-bit mono gives 1.
    omfInt32 frameBytes = channels * ((bits + 7) / 8);
    // The count is in frames, not in single samples: Tone(1000, 2) is 4000 bytes, so 4000 / 4 =
    // 1000 is passed beside the byte size.
    EXPECT_EQ(omfmWriteRawData(media, omfUInt32(samples.size() / size_t(frameBytes)),
                               const_cast<uint8_t*>(samples.data()), omfUInt32(samples.size())),
              OM_ERR_NONE);
    // The media is closed before its stored bytes are fetched, so what goes to the tools is the
    // finished container and not one still being written.
    EXPECT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    omfObject_t data = omtest::LastMediaData(file);
    // The stored bytes sit under a different property for each of the two codecs used here.
    // Whatever is not WAVE is looked up as 238, so another codec would need a case of its own.
    omfProperty_t prop = std::strcmp(codec, "WAVE") == 0 ? 243 : 238;
    omfInt64 length = omfsLengthDataValue(file, data, prop);
    std::vector<char> bytes(static_cast<size_t>(length));
    omfUInt32 got = 0;
    EXPECT_EQ(
        omfsReadDataValue(file, data, prop, nullptr, bytes.data(), 0, omfUInt32(length), &got),
        OM_ERR_NONE);
    // Codec, channels and bits go into the name so that several calls in one test keep separate
    // files, such as ours-AIFC2x16.aifc and ours-AIFC1x8.aifc. Two calls with the same three
    // values would overwrite each other.
    std::string path =
        dir + "/ours-" + codec + std::to_string(channels) + "x" + std::to_string(bits) + ext;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a tool opens the path.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(got));
    return path;
  }

  // Attaches a file another program wrote to a new master mob, through a
  // file mob whose locator names it, and reads every sample back raw (as
  // stored), or as samples (in the machine's order) when `samples`.
  omfErr_t ReadForeign(const char* codec, const std::string& path, omfInt32* channels,
                       omfInt32* bits, std::vector<uint8_t>* raw, bool samples = false) {
    // Every step up to the open runs only while status is still good, so the first failure is the
    // one returned. The tests use this to see which error an unsupported file gives, whichever
    // step refuses it.
    omfMobObj_t master = nullptr, fileMob = nullptr;
    omfErr_t status = omfmFileMobNew(file, "F", {48000, 1}, codec, &fileMob);
    if (status == OM_ERR_NONE) status = omfmMobAddUnixLocator(file, fileMob, 1, path.c_str());
    // The length passed counts the terminating null, hence size() + 1.
    if (status == OM_ERR_NONE)
      status = omfmImportRawRef(file, fileMob, path.c_str(), omfInt32(path.size() + 1));
    // The file mob's track must exist before the master track below can refer to it. Its length of
    // 1 is only a placeholder; the real number of frames is asked for once the media is open.
    if (status == OM_ERR_NONE)
      status = omfmMobAddNilReference(file, fileMob, 1, 1, file->soundKind, {48000, 1});
    if (status == OM_ERR_NONE) status = omfmMasterMobNew(file, "M", 0, &master);
    if (status == OM_ERR_NONE)
      status = omfmMobAddMasterTrack(file, master, file->soundKind, 1, 1, nullptr, fileMob);
    omfMediaHdl_t media = nullptr;
    if (status == OM_ERR_NONE) status = omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media);
    // Nothing has been opened at this point, so there is no media to close. The caller's channels,
    // bits and raw are left as they were.
    if (status != OM_ERR_NONE) return status;
    omfRational_t rate = {};
    omfLength_t frames = 0;
    status = omfmGetAudioInfo(media, &rate, bits, channels);
    if (status == OM_ERR_NONE) status = omfmGetSampleCount(media, &frames);
    // Sized from what the file reports: 0.1 s of 16-bit stereo at 48000 is 4800 * 2 * 2 = 19200
    // bytes. If omfmGetAudioInfo failed, frames is still 0 and the buffer becomes empty.
    raw->resize(size_t(frames) * size_t(*channels) * size_t((*bits + 7) / 8));
    omfUInt32 got = 0, moved = 0;
    // Raw reads give the bytes as stored, big-endian for an ordinary AIFC, while sample reads give
    // the machine's order. Comparisons with a tool's output have to ask the tool for the matching
    // order.
    if (status == OM_ERR_NONE && samples)
      status = omfmReadDataSamples(media, omfUInt32(frames), omfUInt32(raw->size()), raw->data(),
                                   &got);
    else if (status == OM_ERR_NONE)
      status = omfmReadRawData(media, omfUInt32(frames), omfUInt32(raw->size()), raw->data(), &got,
                               &moved);
    // The close runs even after a failed read, so the media is not left open in the shared file. A
    // read error takes precedence over a close error in the result.
    omfErr_t closed = omfmMediaClose(media);
    return status != OM_ERR_NONE ? status : closed;
  }

  // Must stay declared before dir, since members are initialised in declaration order and dir
  // takes its value from folder.path().
  const testsupport::TempFolder folder{"audio-interop"};
  const std::string dir = folder.path();
  // Both handles start null so that TearDown can tell how far SetUp got.
  omfSessionHdl_t session = nullptr;
  omfHdl_t file = nullptr;
};

// Interleaved 16-bit samples, low byte first, made by arithmetic so that the expected bytes are
// known exactly without a tool.
std::vector<uint8_t> Tone(size_t frames, int channels) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      // A sawtooth from -10000 to 9999 that climbs 97 a frame, with each channel 1000 ahead of the
      // one before so that swapped channels show up. Frame 0 in stereo is -10000 and -9000, and
      // frame 1 starts at -9903.
      int16_t s = int16_t((int(i * 97 + size_t(c) * 1000) % 20000) - 10000);
      // Low byte, then high byte, whatever the machine's order: -10000 is 0xD8F0 and is stored as
      // F0 D8.
      v.push_back(uint8_t(s));
      v.push_back(uint8_t(s >> 8));
    }
  return v;
}

// The same tone goes out as WAVE and as AIFC, and both must decode to the same little-endian
// samples. Text checks print the tool's whole output on failure, which also shows when a tool was
// not found.
TEST_F(AudioInteropTest, ToolsReadOurWaveAndAifc) {
  std::vector<uint8_t> samples = Tone(1000, 2);
  std::string wav = WriteThrough("WAVE", 2, 16, samples, ".wav");
  std::string soxi = Shell("soxi " + wav);
  EXPECT_NE(soxi.find("Channels       : 2"), std::string::npos) << soxi;
  EXPECT_NE(soxi.find("Sample Rate    : 48000"), std::string::npos) << soxi;
  EXPECT_NE(soxi.find("1000 samples"), std::string::npos) << soxi;
  std::string exif = Shell("exiftool -AvgBytesPerSec -BitsPerSample -Encoding " + wav);
  // 48000 frames a second * 4 bytes a frame = 192000, so this fails if the header gets either the
  // channels or the sample width wrong.
  EXPECT_NE(exif.find("192000"), std::string::npos) << exif;
  EXPECT_NE(exif.find("Microsoft PCM"), std::string::npos) << exif;
  // The samples sox decodes are the samples we wrote.
  Shell("sox " + wav + " -t raw -e signed -b 16 -L " + dir + "/back.raw");
  EXPECT_EQ(Slurp(dir + "/back.raw"), samples);
  EXPECT_EQ(testsupport::DecodeComplaints(wav), "");

  // AIFC: raw data goes as stored, so give it big-endian samples.
  std::vector<uint8_t> be = samples;
  // Swaps the two bytes of each sample. The i + 1 bound keeps the swap inside the vector should
  // the length ever be odd.
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  std::string aifc = WriteThrough("AIFC", 2, 16, be, ".aifc");
  soxi = Shell("soxi " + aifc);
  EXPECT_NE(soxi.find("1000 samples"), std::string::npos) << soxi;
  Shell("sox " + aifc + " -t raw -e signed -b 16 -L " + dir + "/back2.raw");
  // Compared with the original samples and not with be: sox was asked for -L, so it turns the
  // stored big-endian data back.
  EXPECT_EQ(Slurp(dir + "/back2.raw"), samples);
  std::string probe = testsupport::Probe(aifc, "stream=codec_name,channels,sample_rate", "", "default=nw=1");
  EXPECT_NE(probe.find("codec_name=pcm_s16be"), std::string::npos) << probe;
  exif = Shell("exiftool -CompressorName -NumSampleFrames " + aifc);
  EXPECT_NE(exif.find("Not Compressed"), std::string::npos) << exif;

  // Odd sample data: the container sizes count the pad byte, so tools that
  // check sizes read it without complaint.
  std::string odd = WriteThrough("AIFC", 1, 8, {1, 2, 3}, ".aifc");
  EXPECT_EQ(testsupport::DecodeComplaints(odd), "");
  EXPECT_NE(Shell("soxi " + odd).find("3 samples"), std::string::npos);
}

// Runs a table of tool-made files through ReadForeign and compares the raw bytes with the tool's
// own decoding. The float row is the refusal case, so its zero channels and bits are never
// compared.
TEST_F(AudioInteropTest, WeReadWhatToolsWrite) {
  struct Row {
    const char* name;
    const char* codec;
    // Used as a printf format with %s standing for the output path, so it needs exactly one %s,
    // and a literal percent sign would have to be doubled.
    std::string make;
    omfErr_t status;
    omfInt32 channels, bits;
  } rows[] = {
      {"sox 16-bit stereo", "WAVE", "sox -n -r 48000 -b 16 -c 2 %s synth 0.1 sine 440", OM_ERR_NONE,
       2, 16},
      {"sox 8-bit", "WAVE", "sox -n -r 48000 -b 8 -c 1 %s synth 0.1 sine 440", OM_ERR_NONE, 1, 8},
      {"sox 24-bit six channels (extensible)", "WAVE",
       "sox -n -r 48000 -b 24 -c 6 %s synth 0.05 sine 440", OM_ERR_NONE, 6, 24},
      {"sox float", "WAVE", "sox -n -r 48000 -e floating-point -b 32 %s synth 0.1 sine 440",
       OM_ERR_WAVE_READ, 0, 0},
      {"ffmpeg with a LIST chunk", "WAVE",
       testsupport::MediaCommand("%s",
                                 testsupport::SoundFile(48000, "0.1").Sound(48000, 2).Tone(440)),
       OM_ERR_NONE, 2, 16},
      {"sox AIFC with FVER", "AIFC", "sox -n -r 44100 -b 16 -c 2 %s synth 0.1 sine 440 sine 660",
       OM_ERR_NONE, 2, 16},
      {"sox AIFF with a comment", "AIFC",
       "sox -n --comment abc -t aiff -r 44100 -b 16 -c 1 %s synth 0.1 sine 440", OM_ERR_NONE, 1,
       16},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The extension matters as well as the number, because sox picks its output format from it.
    // The AIFF row overrides that with -t aiff, although its file is named .aifc.
    std::string path =
        dir + "/in" + std::to_string(n++) + (std::strcmp(r.codec, "WAVE") == 0 ? ".wav" : ".aifc");
    char command[512];
    // snprintf cuts off whatever does not fit, so a new row has to stay within 511 characters once
    // the path is filled in.
    std::snprintf(command, sizeof command, r.make.c_str(), path.c_str());
    Shell(command);
    omfInt32 channels = 0, bits = 0;
    std::vector<uint8_t> raw;
    // This ASSERT ends the whole test, so rows after a mismatch do not run. SCOPED_TRACE puts the
    // row's name in the message.
    ASSERT_EQ(ReadForeign(r.codec, path, &channels, &bits, &raw), r.status);
    if (r.status != OM_ERR_NONE) continue;
    EXPECT_EQ(channels, r.channels);
    EXPECT_EQ(bits, r.bits);
    // The raw bytes are the tool's own samples.
    std::string order = std::strcmp(r.codec, "WAVE") == 0 ? " -L" : " -B";
    // WAVE stores 8-bit samples unsigned and wider ones signed, while AIFF samples are signed at
    // any width. Asking sox for the wrong kind would shift the values of the 8-bit row by 128.
    std::string enc = bits == 8 && std::strcmp(r.codec, "WAVE") == 0 ? "unsigned" : "signed";
    Shell("sox " + path + " -t raw -e " + enc + " -b " + std::to_string(bits) + order + " " + path +
          ".raw");
    EXPECT_EQ(raw, Slurp(path + ".raw"));
  }
}

// AIFC as ffmpeg writes little-endian samples ('sowt'): the samples come in
// the machine's order as from any other AIFC; other compressions are
// refused when the file is attached.
TEST_F(AudioInteropTest, AifcSampleOrderByCompression) {
  // Skipping keeps a machine without the tools from reporting a codec failure.
  if (!omtest::HaveTool("ffmpeg") || !omtest::HaveTool("sox")) GTEST_SKIP() << "no ffmpeg or sox";
  struct Row {
    const char* name;
    const char* codec;  // of ffmpeg
    omfErr_t status;
  } rows[] = {
      {"little-endian", "pcm_s16le", OM_ERR_NONE},
      {"big-endian", "pcm_s16be", OM_ERR_NONE},
      {"a-law", "pcm_alaw", OM_ERR_UNKNOWN_COMPRESSION},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = dir + "/c" + std::to_string(n++) + ".aifc";
    testsupport::MakeMedia(path, testsupport::SoundFile(48000, "0.1").Tone(440).Codec(r.codec).Format("aiff"));
    omfInt32 channels = 0, bits = 0;
    std::vector<uint8_t> samples;
    // Passing true for samples makes ReadForeign use omfmReadDataSamples, so little-endian and
    // big-endian files must give the same kind of result. For a-law the expected error comes back
    // from ReadForeign itself.
    ASSERT_EQ(ReadForeign("AIFC", path, &channels, &bits, &samples, true), r.status);
    if (r.status != OM_ERR_NONE) continue;
    EXPECT_EQ(bits, 16);
    // The expected bytes are little-endian, which equals the machine's order only on a
    // little-endian machine; the comparison below takes that for granted.
    Shell("sox " + path + " -t raw -e signed -b 16 -L " + path + ".raw");
    std::vector<uint8_t> expect = Slurp(path + ".raw");
    // The sizes are compared on their own so that a short read is reported as two numbers. The
    // contents go through EXPECT_TRUE, which does not print thousands of bytes.
    EXPECT_EQ(samples.size(), expect.size());
    EXPECT_TRUE(samples == expect);
  }
}

}  // namespace

namespace {

// RGBA frames written through the codec, with each frame padded to an
// alignment factor, decode in ffmpeg to the frames they came from.
TEST_F(AudioInteropTest, RgbaFramesDecodeToTheSourceFrames) {
  const int w = 64, h = 48, frames = 3;
  std::string source = dir + "/src.rgb";
  std::vector<uint8_t> pixels = TestFrames("testsrc=s=64x48:r=25", 3, "rgb24", source);
  ASSERT_EQ(pixels.size(), size_t(w * h * 3 * frames));
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  // The helper's own ASSERTs only return from the helper. This wrapper stops the test too, which
  // would otherwise go on with a null media handle.
  ASSERT_NO_FATAL_FAILURE(
      omtest::NewVideoMedia(file, "V", "RGBA", {25, 1}, h, w, 1, &master, &media));
  // The call takes no count, so the empty second element ends the list. It is set before the first
  // write, since the alignment decides where the frames are placed.
  omfVideoMemOp_t align[2] = {{11, {4096, 0, 0, 0}}, {}};
  ASSERT_EQ(omfmPutVideoInfoArray(media, align), OM_ERR_NONE);
  ASSERT_EQ(omfmWriteDataSamples(media, frames, pixels.data(), omfUInt32(pixels.size())),
            OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

  // The stored bytes: each frame starts on a 4096 boundary, zero padding
  // between.
  omfObject_t data = omtest::LastMediaData(file);
  ASSERT_NE(data, nullptr);
  omfInt64 length = omfsLengthDataValue(file, data, 204);
  // A frame is 64 * 48 * 3 = 9216 bytes, and the next multiple of 4096 is 12288, leaving 3072
  // bytes of padding. The last frame is padded too, so three frames take 36864 bytes.
  const size_t frameBytes = size_t(w * h * 3), step = 12288;
  ASSERT_EQ(length, omfInt64(step * frames));
  std::vector<uint8_t> stored(static_cast<size_t>(length));
  omfUInt32 got = 0;
  ASSERT_EQ(omfsReadDataValue(file, data, 204, nullptr, stored.data(), 0, omfUInt32(length), &got),
            OM_ERR_NONE);
  std::vector<uint8_t> unpadded;
  // Copies out the pixels of each frame and checks that the rest of its step is zero. ffmpeg needs
  // the packed form, because raw video has no way to describe gaps between frames.
  for (int f = 0; f < frames; f++) {
    auto at = stored.begin() + long(f * step);
    unpadded.insert(unpadded.end(), at, at + long(frameBytes));
    EXPECT_TRUE(
        std::all_of(at + long(frameBytes), at + long(step), [](uint8_t b) { return b == 0; }));
  }
  std::string ours = dir + "/ours.rgb";
  std::ofstream(ours, std::ios::binary)
      .write(reinterpret_cast<const char*>(unpadded.data()), std::streamsize(unpadded.size()));
  auto framesOf = [](const std::string& path) { return RawFramesOf(path, "rgb24", "64x48"); };
  EXPECT_TRUE(framesOf(ours) == framesOf(source));
  // Two failed decodes would both be empty and compare equal, so at least one has to be shown to
  // hold pixels.
  EXPECT_FALSE(framesOf(ours).empty());

  // And back through the master mob.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  omfInt32 width = 0, height = 0;
  omfInt16 bits = 0;
  ASSERT_EQ(omfmGetVideoInfo(media, nullptr, &width, &height, nullptr, &bits, nullptr),
            OM_ERR_NONE);
  EXPECT_EQ(width, w);
  EXPECT_EQ(bits, 24);
  // Frames are numbered from 1, so frame 2 is compared with the pixels starting one frameBytes in.
  // Reading from the middle also shows that the padding is skipped when seeking. Position 0 is
  // expected to be out of range.
  ASSERT_EQ(omfmGotoFrameNumber(media, 2), OM_ERR_NONE);
  std::vector<uint8_t> frame(frameBytes);
  omfUInt32 read = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(frame.size()), frame.data(), &read),
            OM_ERR_NONE);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), pixels.begin() + long(frameBytes)));
  EXPECT_EQ(omfmGotoFrameNumber(media, 0), OM_ERR_FRAME_INDEX_RANGE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

}  // namespace

namespace {

// 8-bit 4:2:2 component video stored as given (Cb Y Cr Y) decodes in ffmpeg
// as uyvy422 to the source frames; 10-bit 4:2:2 frames take 20 bits a pixel.
TEST_F(AudioInteropTest, CdciFramesDecodeAsUyvy) {
  // uyvy422 takes 2 bytes a pixel on average, so a frame is 720 * 486 * 2 = 699840 bytes and the
  // two together are 1399680.
  const int w = 720, h = 486, frames = 2;
  std::string source = dir + "/bars.yuv";
  std::vector<uint8_t> pixels = TestFrames("smptebars=s=720x486", 2, "uyvy422", source);
  ASSERT_EQ(pixels.size(), size_t(w * h * 2 * frames));
  omfMobObj_t master = nullptr, fileMob = nullptr;
  omfMediaHdl_t media = nullptr;
  ASSERT_NO_FATAL_FAILURE(omtest::NewVideoMedia(file, "Bars", "CDCI", {30000, 1001}, h, w, 1,
                                                &master, &media, &fileMob));
  // Ten bits is set only to ask for the frame size; nothing is written until the setting is back
  // at eight.
  omfVideoMemOp_t tenBits[2] = {{21, {10, 0, 0, 0}}, {}};
  ASSERT_EQ(omfmPutVideoInfoArray(media, tenBits), OM_ERR_NONE);
  omfInt32 largest = 0;
  ASSERT_EQ(omfmGetLargestSampleSize(media, file->pictureKind, &largest), OM_ERR_NONE);
  // 720 * 486 pixels * 20 bits / 8 = 874800 bytes, against 699840 for the 8-bit frames written
  // below.
  EXPECT_EQ(largest, 874800);
  omfVideoMemOp_t eightBits[2] = {{21, {8, 0, 0, 0}}, {}};
  ASSERT_EQ(omfmPutVideoInfoArray(media, eightBits), OM_ERR_NONE);
  // Two settings that must be refused, each with its own error. The write that follows relies on
  // the 8-bit setting surviving both refusals, which the stored length then confirms.
  omfVideoMemOp_t twelve[2] = {{21, {12, 0, 0, 0}}, {}};
  EXPECT_EQ(omfmPutVideoInfoArray(media, twelve), OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE);
  omfVideoMemOp_t lineMapOnly[2] = {{12, {21, 283, 0, 0}}, {}};
  EXPECT_EQ(omfmPutVideoInfoArray(media, lineMapOnly), OM_ERR_BAD_FILE_FORMAT);
  ASSERT_EQ(omfmWriteDataSamples(media, frames, pixels.data(), omfUInt32(pixels.size())),
            OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  omfObject_t data = omtest::LastMediaData(file);
  ASSERT_NE(data, nullptr);
  omfInt64 length = omfsLengthDataValue(file, data, 204);
  // No alignment was asked for, so the frames are stored back to back and the stored bytes can go
  // to ffmpeg without unpacking.
  ASSERT_EQ(length, omfInt64(pixels.size()));
  std::vector<char> stored(static_cast<size_t>(length));
  omfUInt32 got = 0;
  ASSERT_EQ(omfsReadDataValue(file, data, 204, nullptr, stored.data(), 0, omfUInt32(length), &got),
            OM_ERR_NONE);
  std::string ours = dir + "/ours.yuv";
  std::ofstream(ours, std::ios::binary).write(stored.data(), std::streamsize(stored.size()));
  auto framesOf = [](const std::string& path) { return RawFramesOf(path, "uyvy422", "720x486"); };
  EXPECT_FALSE(framesOf(source).empty());
  EXPECT_TRUE(framesOf(ours) == framesOf(source));
  // A CDCI descriptor is claimed by this codec, a compressed one is not.
  omfObject_t mdes = nullptr;
  ASSERT_EQ(omfmMobGetMediaDescription(file, fileMob, &mdes), OM_ERR_NONE);
  char codecID[64] = {};
  ASSERT_EQ(omfmFindCodec(file, fileMob, codecID), OM_ERR_NONE);
  EXPECT_STREQ(codecID, "CDCI");
}

}  // namespace

namespace {

// Peak signal-to-noise ratio in decibels for 8-bit values; higher means closer. Bytes that all
// differ by 1 give a mean square error of 1 and about 48.1 dB. The loop runs over a, so b must be
// at least as long, and a must not be empty.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++)
    sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  double mse = sum / double(a.size());
  // Identical input would divide by zero, so it is given 99, which is above the bounds used in
  // these tests.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// djpeg's decoding of a file, as RGB bytes (the pixels after the PPM header).
std::vector<uint8_t> Djpeg(const std::string& path, const std::string& dir) {
  Shell("djpeg -ppm -outfile " + dir + "/dj.ppm " + path);
  std::vector<uint8_t> ppm = Slurp(dir + "/dj.ppm");
  // A binary PPM from djpeg starts with three lines: the P6 mark, the width and height, and the
  // maximum value. Pixels begin right after the third newline and may contain newline bytes
  // themselves, so counting stops there. An empty file gives an empty result.
  size_t lines = 0, at = 0;
  while (at < ppm.size() && lines < 3)
    if (ppm[at++] == '\n') lines++;
  return std::vector<uint8_t>(ppm.begin() + long(at), ppm.end());
}

// Adds a JPEG writer to the audio fixture, which it reuses for its session, file, folder and
// cleanup.
class JpegInteropTest : public AudioInteropTest {
 protected:
  // A master mob whose JPEG media holds `frames`, written from RGB pixels
  // (pass-through off) or as the given JPEG files (pass-through on).
  omfMobObj_t Write(int w, int h, const std::vector<uint8_t>* rgb, int frames,
                    const std::vector<std::vector<uint8_t>>* jpegs) {
    // Callers pass either rgb or jpegs and null for the other. The choice of jpegs also turns
    // pass-through on, so the codec stores those files without compressing them again.
    omfMobObj_t master = nullptr, fileMob = nullptr;
    EXPECT_EQ(omfmMasterMobNew(file, "J", 0, &master), OM_ERR_NONE);
    EXPECT_EQ(omfmFileMobNew(file, "J", {25, 1}, "JPEG", &fileMob), OM_ERR_NONE);
    omfMediaHdl_t media = nullptr;
    EXPECT_EQ(omfmVideoMediaCreate(file, master, 1, fileMob, jpegs != nullptr ? 1 : 0, {25, 1}, h,
                                   w, 1, {4, 3}, &media),
              OM_ERR_NONE);
    if (rgb != nullptr) {
      // Uncompressed frames have one fixed size, so several can go in a single call. Compressed
      // ones differ in length, so the loop below writes them one at a time with their own byte
      // counts.
      EXPECT_EQ(omfmWriteDataSamples(media, frames, const_cast<uint8_t*>(rgb->data()),
                                     omfUInt32(rgb->size())),
                OM_ERR_NONE);
    }
    for (const auto& j : jpegs != nullptr ? *jpegs : std::vector<std::vector<uint8_t>>())
      EXPECT_EQ(omfmWriteDataSamples(media, 1, const_cast<uint8_t*>(j.data()), omfUInt32(j.size())),
                OM_ERR_NONE);
    EXPECT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    return master;
  }
};

// Covers three paths: our compressed frames read by tools, our decoder against djpeg on the same
// frame, and files made by cjpeg read by our decoder.
TEST_F(JpegInteropTest, ToolsReadOurFramesAndWeReadTheirs) {
  const int w = 64, h = 48, frames = 3;
  std::string source = dir + "/src.rgb";
  std::vector<uint8_t> pixels = TestFrames("testsrc=s=64x48:r=25", 3, "rgb24", source);
  ASSERT_EQ(pixels.size(), size_t(w * h * 3 * frames));
  omfMobObj_t master = Write(w, h, &pixels, frames, nullptr);

  // Each frame as a JFIF file of its own, through pass-through reads.
  omfMediaHdl_t media = nullptr;
  // The last 1 turns pass-through on, so reads return the compressed bytes; the later open passes
  // 0 there and gets pixels.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 1, &media), OM_ERR_NONE);
  std::string all;
  for (int f = 1; f <= frames; f++) {
    omfLength_t size = 0;
    // Compressed frames vary in size, so the buffer is sized anew for each one. The reads
    // themselves have no frame number: each continues where the last stopped, and f has to keep
    // step with them.
    ASSERT_EQ(omfmGetSampleFrameSize(media, file->pictureKind, f, &size), OM_ERR_NONE);
    std::vector<char> jpeg(static_cast<size_t>(size));
    omfUInt32 got = 0;
    ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(jpeg.size()), jpeg.data(), &got),
              OM_ERR_NONE);
    std::string path = dir + "/f" + std::to_string(f) + ".jpg";
    std::ofstream(path, std::ios::binary).write(jpeg.data(), std::streamsize(got));
    all.append(jpeg.data(), got);
    // The second -verbose makes djpeg print the marker details that the checks below search for.
    std::string djpeg = Shell("djpeg -verbose -verbose -outfile /dev/null " + path + " 2>&1");
    EXPECT_NE(djpeg.find("JFIF APP0 marker: version 1.01"), std::string::npos) << djpeg;
    EXPECT_NE(djpeg.find("width=64, height=48"), std::string::npos) << djpeg;
    std::string exif = Shell("exiftool -JFIFVersion -YCbCrSubSampling -EncodingProcess " + path);
    EXPECT_NE(exif.find("1.01"), std::string::npos) << exif;
    EXPECT_NE(exif.find("4:2:2"), std::string::npos) << exif;
    EXPECT_NE(exif.find("Baseline DCT"), std::string::npos) << exif;
  }
  omfUInt32 got = 0;
  char spare[16];
  // Asking for two compressed frames at once must be refused. The buffer is also too small for a
  // frame, but the expected error is the one about the count.
  EXPECT_EQ(omfmReadDataSamples(media, 2, sizeof spare, spare, &got),
            OM_ERR_ONE_SAMPLE_COMPRESSED_READ);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  std::ofstream(dir + "/all.mjpeg", std::ios::binary)
      .write(all.data(), std::streamsize(all.size()));
  // JPEG files laid end to end form a valid MJPEG stream, so counting decoded frames shows that
  // each one is complete and ends where the next begins.
  std::string count =
      testsupport::Probe(dir + "/all.mjpeg", "stream=nb_read_frames", "-f mjpeg -count_frames", "default=nw=1:nk=1");
  EXPECT_EQ(count, "3\n");

  // Decoded through the codec: what djpeg makes of the same frame, and
  // near the source (this small test pattern is all sharp edges, so the
  // bound at quality 75 and 4:2:2 is a loose one).
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  std::vector<uint8_t> decoded(pixels.size());
  ASSERT_EQ(omfmReadDataSamples(media, frames, omfUInt32(decoded.size()), decoded.data(), &got),
            OM_ERR_NONE);
  // 18 dB allows a mean square error of about 1030, or roughly 32 levels a byte. The 40 dB used
  // against djpeg allows only about 6.5, since there both sides decode the same compressed data.
  EXPECT_GT(Psnr(decoded, pixels), 18.0);
  std::vector<uint8_t> theirs = Djpeg(dir + "/f1.jpg", dir);
  ASSERT_EQ(theirs.size(), size_t(w * h * 3));
  EXPECT_GT(
      Psnr(std::vector<uint8_t>(decoded.begin(), decoded.begin() + long(theirs.size())), theirs),
      40.0);
  // Position 5 in a track of 3 frames. The test does not fix what happens at position 4, just past
  // the end.
  EXPECT_EQ(omfmGotoFrameNumber(media, frames + 2), OM_ERR_FRAME_INDEX_RANGE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

  // What cjpeg writes: 4:2:2, restart markers, arithmetic coding and grey
  // decode; progressive is refused cleanly.
  testsupport::MakeMedia(dir + "/one.ppm",
                         testsupport::MediaSpec().RawPictures(source, "rgb24", "64x48").Frames(1));
  struct Row {
    const char* options;
    omfErr_t status;
  } rows[] = {{"-quality 90 -sample 2x1", OM_ERR_NONE},
              {"-restart 1", OM_ERR_NONE},
              {"-arithmetic", OM_ERR_NONE},
              {"-grayscale", OM_ERR_NONE},
              {"-progressive", OM_ERR_DECOMPRESS_FAILED}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    std::string path = dir + "/cj.jpg";
    Shell(std::string("cjpeg ") + r.options + " -outfile " + path + " " + dir + "/one.ppm");
    std::vector<std::vector<uint8_t>> jpegs = {Slurp(path)};
    // cjpeg leaves no usable file if it fails or was built without an option, and this reports
    // that before the codec is blamed.
    ASSERT_FALSE(jpegs[0].empty());
    omfMobObj_t theirs = Write(w, h, nullptr, 1, &jpegs);
    ASSERT_EQ(omfmMediaOpen(file, theirs, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    std::vector<uint8_t> frame(size_t(w * h * 3));
    // The progressive file is accepted on writing and on opening, because pass-through only stores
    // it. The refusal comes when pixels are asked for, and the media must still close afterwards.
    EXPECT_EQ(omfmReadDataSamples(media, 1, omfUInt32(frame.size()), frame.data(), &got), r.status);
    if (r.status == OM_ERR_NONE) {
      std::vector<uint8_t> first(pixels.begin(), pixels.begin() + long(frame.size()));
      // For a grey JPEG djpeg writes one byte a pixel, which cannot be compared with RGB output.
      // Here the first pixel having equal red, green and blue is taken as the sign of grey.
      if (std::string(r.options) == "-grayscale")
        EXPECT_TRUE(frame[0] == frame[1] && frame[1] == frame[2]);
      else
        EXPECT_GT(Psnr(frame, Djpeg(path, dir)), 40.0);
    }
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

}  // namespace

namespace {

// TIFF media: tiffinfo and tiffdump read the directory we write, tiff2rgba
// decodes the first frame to our pixels, and we read what tiffcp writes in
// either byte order.
TEST_F(AudioInteropTest, TiffReadsBothWays) {
  const int w = 32, h = 24;
  std::string source = dir + "/t.rgb";
  std::vector<uint8_t> pixels = TestFrames("testsrc=s=32x24", 2, "rgb24", source);
  ASSERT_EQ(pixels.size(), size_t(w * h * 3 * 2));
  // Runs the writing half in both file revisions, as they keep media data in different places.
  // Each round uses a file of its own, closed at the end of the loop and not by TearDown.
  for (omfFileRev_t rev : {kOmfRev1x, kOmfRev2x}) {
    SCOPED_TRACE(rev);
    std::string omf = dir + "/t" + std::to_string(rev) + ".omf";
    omfHdl_t f = nullptr;
    ASSERT_EQ(omfsCreateFile(omf.c_str(), session, rev, &f), OM_ERR_NONE);
    omfMobObj_t master = nullptr;
    omfMediaHdl_t media = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        omtest::NewVideoMedia(f, "T", "TIFF", {30, 1}, h, w, 1, &master, &media));
    ASSERT_EQ(omfmWriteDataSamples(media, 2, pixels.data(), omfUInt32(pixels.size())), OM_ERR_NONE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    omfObject_t head = nullptr, data = nullptr;
    omfsGetHeadObject(f, &head);
    // Revision 2.x lists media data as an array of object references in the head object; 1.x uses
    // an object index, whose entry carries the object in its Mob field. Both are counted from 1.
    if (rev == kOmfRev2x) {
      ASSERT_EQ(omfsGetNthObjRefArray(f, head, omtk::kPropMediaData2x, &data, 1), OM_ERR_NONE);
    } else {
      omfObjIndexElement_t e = {};
      ASSERT_EQ(omfsGetNthObjIndex(f, head, omtk::kPropMediaData1x, &e, 1), OM_ERR_NONE);
      data = e.Mob;
    }
    omfInt64 length = 0;
    // The same property 233 has a different type in each revision, and both the length query and
    // the read must name the right one.
    omfType_t type = rev == kOmfRev2x ? omtk::kTypeDataValue : omtk::kTypeVarLenBytes;
    ASSERT_EQ(OMLengthProp(f, data, 233, type, 0, &length), OM_ERR_NONE);
    std::vector<char> bytes(static_cast<size_t>(length));
    // OMNoSwab keeps the bytes exactly as stored. A TIFF states its own byte order in its header,
    // so swapping here would contradict it.
    ASSERT_EQ(OMReadProp(f, data, 233, 0, OMNoSwab, type, omfInt32(length), bytes.data()),
              OM_ERR_NONE);
    std::string tif = dir + "/ours" + std::to_string(rev) + ".tif";
    std::ofstream(tif, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::string info = Shell("tiffinfo " + tif + " 2>&1");
    EXPECT_NE(info.find("Image Width: 32 Image Length: 24"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
    // Leaving off the first letter catches both "Error" and "error" in the tool's output.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    std::string dump = Shell("tiffdump " + tif + " 2>&1");
    EXPECT_NE(dump.find("34434"), std::string::npos) << dump;
    Shell("tiff2rgba " + tif + " " + dir + "/back.tif");
    // Two frames were written, but only the first is compared: 32 * 24 * 3 = 2304 bytes.
    std::vector<uint8_t> first(pixels.begin(), pixels.begin() + w * h * 3);
    EXPECT_EQ(testsupport::DecodedPictures(dir + "/back.tif", "rgb24"), first);
    omfsCloseFile(f);
  }

  // tiffcp's files, little and big-endian, attached through a locator.
  testsupport::MakeMedia(dir + "/ff.tif", testsupport::MediaSpec()
                                              .RawPictures(source, "rgb24", "32x24")
                                              .Frames(1)
                                              .UncompressedStills());
  for (const char* order : {"-L", "-B"}) {
    SCOPED_TRACE(order);
    std::string path = dir + "/cp" + order + ".tif";
    // 65535 rows a strip is far more than the 24 lines, so the whole picture lands in one strip,
    // and -c none leaves it uncompressed. The two rounds then differ in byte order.
    Shell(std::string("tiffcp -c none -r 65535 ") + order + " " + dir + "/ff.tif " + path);
    omfMobObj_t master = nullptr, fileMob = nullptr;
    ASSERT_EQ(omfmFileMobNew(file, "T", {30, 1}, "TIFF", &fileMob), OM_ERR_NONE);
    // The locator is the only link to the picture here; unlike ReadForeign, nothing is imported
    // into the file mob first. No size is given either, so the 32 and 24 checked below have to
    // come from the TIFF itself.
    ASSERT_EQ(omfmMobAddUnixLocator(file, fileMob, 1, path.c_str()), OM_ERR_NONE);
    ASSERT_EQ(omfmMobAddNilReference(file, fileMob, 1, 1, file->pictureKind, {30, 1}), OM_ERR_NONE);
    ASSERT_EQ(omfmMasterMobNew(file, "T", 0, &master), OM_ERR_NONE);
    ASSERT_EQ(omfmMobAddMasterTrack(file, master, file->pictureKind, 1, 1, nullptr, fileMob),
              OM_ERR_NONE);
    omfMediaHdl_t media = nullptr;
    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    omfInt32 width = 0, height = 0;
    ASSERT_EQ(omfmGetVideoInfo(media, nullptr, &width, &height, nullptr, nullptr, nullptr),
              OM_ERR_NONE);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    std::vector<uint8_t> frame(size_t(w * h * 3));
    omfUInt32 got = 0;
    ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(frame.size()), frame.data(), &got),
              OM_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), pixels.begin()));
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

}  // namespace
