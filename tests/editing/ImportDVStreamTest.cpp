// Raw DV stream files (.dv) in a project: a PAL and an NTSC stream with
// sound, as FFmpeg writes them, come in as master clips of their length,
// rate, timecode and sound; placed in a sequence they play from the
// composition movie with FFmpeg's pictures and their sound, and the saved
// project finds them again. A stream that is damaged or cut short before
// its first whole frame is refused with its own error and adds nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ImportProjectFixture.h"
#include "support/ReadMedia.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "movie/SoundImport.h"

namespace {

using importtest::MeanDifference;
using importtest::ReadAll;
using importtest::Shell;

struct Standard {
  const char* name;
  int width, height;
  testsupport::TVStandard standard;
  const char* seconds;   // the stream's length
  const char* timecode;  // its first frame's
  EditRate project;
  int32_t videoScale;
  int32_t frames;
  int32_t start;  // the first frame's timecode as a frame number of the rate
  bool drop;
};

const Standard kStandards[] = {
    // 01:00:10:05 at 25 frames a second.
    {"PAL", 720, 576, testsupport::kPAL, "1.2", "01:00:10:05", {600, 24}, 600, 30, (3600 + 10) * 25 + 5, false},
    // 00:01:00;02 drop-frame: the first frame of the second minute.
    {"NTSC", 720, 480, testsupport::kNTSC, "1", "00:01:00;02", {2997, 100}, 2997, 29, 1800, true},
};

class ImportDVStream : public importtest::ImportProjectFixture<> {
 protected:
  ImportDVStream() : ImportProjectFixture("import-dv") {}

  // A project of the standard's rate with one sequence of a video and a
  // sound track.
  void NewProject(const Standard& s) { ImportProjectFixture::NewProject(s.project, s.width, s.height); }
};

TEST_F(ImportDVStream, StreamsOfBothStandardsComeInPlaySaveAndOpenAgain) {
  for (const Standard& s : kStandards) {
    SCOPED_TRACE(s.name);
    const std::string dv = folder / (std::string(s.name) + "-tape.dv");
    if (!testsupport::MakeMedia(dv, testsupport::DVStream(s.standard).Tone(440).Seconds(s.seconds).Timecode(s.timecode)))
      GTEST_SKIP() << "no ffmpeg";
    const std::string bytes = ReadAll(dv);
    services.errors.clear();
    NewProject(s);
    projectEditor->ImportDroppedFiles({dv}, 1, nullptr, false);
    EXPECT_EQ(services.errors, std::vector<long>{});
    NLMediaObject* clip = Clip(std::string(s.name) + "-tape");
    ASSERT_NE(clip, nullptr);
    // In the bin: its pictures and its sound, at the project's rate, from
    // the timecode its first frame carries, as long as its frames.
    EXPECT_EQ(clip->CountTracksOfType(1), 1);
    EXPECT_EQ(clip->CountTracksOfType(2), 1);
    EXPECT_EQ(clip->GetEditRate().numerator, s.project.numerator);
    EXPECT_EQ(clip->GetEditRate().denominator, s.project.denominator);
    EXPECT_EQ(clip->GetPhysStart(), s.start);
    EXPECT_EQ(clip->GetPhysLength(), s.frames);
    EXPECT_EQ(clip->IsDropFrame(), s.drop);

    // Placed at the start of the sequence, with its sound.
    Place(clip, 1, 0);
    EXPECT_EQ(edittest::Describe(*composition),
              "V: C" + std::to_string(s.frames) + " | A: C" + std::to_string(s.frames));

    // Played from the composition movie: FFmpeg's picture, and the tone.
    {
      NLCompositionMovie movie(composition, s.width, s.height, s.videoScale, 48000);
      Rect bounds{0, 0, int16_t(s.height), int16_t(s.width)};
      GWorldPtr world = nullptr;
      ASSERT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
      PixMapHandle map = GetGWorldPixMap(world);
      EXPECT_EQ(movie.DrawFrame(TimeValue{7, s.project}, map), 0);
      const std::vector<uint8_t> drawn = importtest::PixelsOf(map, s.width, s.height);
      DisposeGWorld(world);
      bool ok = false;
      const std::vector<uint8_t> expected = testsupport::DecodedPictures(dv, "bgra", "select=eq(n\\,7)", 1, "", &ok);
      ASSERT_TRUE(ok);
      EXPECT_LT(MeanDifference(drawn, expected), 1.0);

      // The sequence's sound is the sound the stream's frames carry, sample
      // for sample as FFmpeg decodes it.
      Handle sound = NewHandle(0);
      SoundDescription format{};
      format.descSize = int32_t(sizeof format);
      format.numChannels = 2;
      format.sampleSize = 16;
      format.sampleRate = 48000u << 16;
      ASSERT_NO_THROW(ConvertMovieSound(movie.GetMovie(), sound, &format));
      movie::DecodedSound mixed;
      ASSERT_EQ(movie::DecodeSoundResource(reinterpret_cast<uint8_t*>(*sound),
                                           size_t(GetHandleSize(sound)), &mixed),
                noErr);
      DisposeHandle(sound);
      // FFmpeg's decoding of the stream's sound: 16-bit big-endian stereo.
      const std::vector<uint8_t> pcm = testsupport::DecodedSound(dv, "0:a", "s16be", "-f dv");
      ASSERT_EQ(mixed.channels, 2);
      ASSERT_EQ(mixed.samples.size(), pcm.size() / 2);
      size_t off = 0;
      for (size_t i = 0; i < mixed.samples.size(); ++i)
        off += mixed.samples[i] != int16_t(uint8_t(pcm[2 * i]) << 8 | uint8_t(pcm[2 * i + 1]));
      EXPECT_EQ(off, 0u) << "of " << mixed.samples.size();
    }

    // Saved and read back, the clip finds its stream again.
    NLOMFFile file;
    file.SetFileName(folder / "project.mtq");
    ASSERT_NO_THROW(file.Save(header.get()));
    testsupport::FakeDocument reopened;
    reopened.path = folder / "project.mtq";
    SetCurrentDocument(&reopened);
    NLOMFFile again;
    again.SetFileName(folder / "project.mtq");
    std::unique_ptr<NLHeader> loaded;
    ASSERT_NO_THROW(loaded = again.Load(&reopened));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFileList().Count(), 1);
    auto* media = static_cast<NLMediaObject*>(loaded->GetFileList().Get(1));
    EXPECT_FALSE(media->IsDummy()) << "the stream did not open again";
    EXPECT_EQ(media->GetPhysLength(), s.frames);
    loaded.reset();
    SetCurrentDocument(&doc);

    EXPECT_EQ(ReadAll(dv), bytes) << "the stream is only read";
  }
}

TEST_F(ImportDVStream, ADamagedStreamIsRefusedWithItsErrorAndAddsNothing) {
  const std::string good = folder / "good.dv";
  if (!testsupport::MakeMedia(good, testsupport::DVStream().Seconds("0.2")))
    GTEST_SKIP() << "no ffmpeg";
  const std::string bytes = ReadAll(good);
  std::string noise(250000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 7919 >> 5);
  const std::pair<const char*, std::string> files[] = {
      {"cut.dv", bytes.substr(0, 70000)},  // cut short in its first frame
      {"noise.dv", noise},
  };
  NewProject(kStandards[1]);
  const int32_t items = header->GetBinList().Get(1)->Count();
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << content;
    services.errors.clear();
    projectEditor->ImportDroppedFiles({path}, 1, nullptr, false);
    EXPECT_EQ(services.errors, std::vector<long>{dvStreamDamagedErr});
    EXPECT_EQ(header->GetBinList().Get(1)->Count(), items);
    EXPECT_EQ(header->GetFileList().Count(), 0);
    EXPECT_EQ(header->GetTapeList().Count(), 0);
    EXPECT_EQ(ReadAll(path), content);
  }
}

}  // namespace
