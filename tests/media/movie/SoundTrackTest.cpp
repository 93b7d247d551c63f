// The sound tracks of the composition movie: the times at which the audio
// mix changes, volumes and balances that follow the clips and super tracks,
// silent sound, and the waveform overview drawn into an off-screen world
// with its cache words.
#include "CompositionFixture.h"

#include "foundation/Failure.h"
#include "graphics/GWorld.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/SoundTrackUtilities.h"

#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"

using namespace compositiontest;

namespace {

class SoundTrackTest : public CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    ResetAudioChangeTimes();
    GetGWorld(&savedPort_, &savedDevice_);
  }
  void TearDown() override {
    ResetAudioChangeTimes();
    // The port goes back before the world it may be goes away.
    SetGWorld(savedPort_, savedDevice_);
    for (GWorldPtr world : worlds_) DisposeGWorld(world);
    CompositionFixture::TearDown();
  }
  std::unique_ptr<NLCompositionMovie> Build() {
    return std::make_unique<NLCompositionMovie>(&root_, 64, 48, kVideoScale, 48000);
  }
  Track SoundOf(NLCompositionMovie& movie, int32_t superTrack) {
    return FindTrackForSuperTrack(movie.GetMovie(), Super(superTrack));
  }
  // A white 32-bit world of the size, current, with black ink.
  void World(int16_t width, int16_t height) {
    Rect bounds{0, 0, height, width};
    ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
    worlds_.push_back(world_);
    SetGWorld(world_, nullptr);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBForeColor(&white);
    PaintRect(&bounds);
    RGBForeColor(&black);
  }
  bool Inked(int16_t h, int16_t v) {
    PixMapHandle pm = GetGWorldPixMap(world_);
    auto* row = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm);
    return row[h * 4 + 1] < 0x80;  // the green byte of a BGRA pixel
  }
  GWorldPtr world_ = nullptr;
  std::vector<GWorldPtr> worlds_;
  CGrafPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
};

TEST_F(SoundTrackTest, AudioChangeTimesAreTheAudioEditPoints) {
  BuildAudioChangeTimes();
  EXPECT_EQ(GetAudioChangeTimes(), std::vector<int32_t>({0}));  // nothing changes

  Row(1, "A0:10 A20:50");  // video edits are not audio changes
  Row(2, "A0:30 F15 B10:30");
  Row(2, "F40 A0:5");
  BuildAudioChangeTimes();
  EXPECT_EQ(GetAudioChangeTimes(), std::vector<int32_t>({0, 30, 40, 45, 76}));
  // Tracks not heard in the monitor do not change the mix.
  Super(3)->SetMonitored(false);
  BuildAudioChangeTimes();
  EXPECT_EQ(GetAudioChangeTimes(), std::vector<int32_t>({0, 30, 45, 76}));
}

TEST_F(SoundTrackTest, AtMostAThousandChangeTimesAreKept) {
  std::string many;
  for (int i = 0; i < 1200; ++i) many += "A0:1 ";
  Row(2, many);
  BuildAudioChangeTimes();
  ASSERT_EQ(GetAudioChangeTimes().size(), kMaxAudioChangeTimes);
  EXPECT_EQ(GetAudioChangeTimes()[998], 998);
  EXPECT_EQ(GetAudioChangeTimes().back(), 1000);  // 999, moved on by one
}

TEST_F(SoundTrackTest, TheMixFollowsClipsAndIsAppliedOncePerSegment) {
  NLMediaTrack* row = Row(2, "A0:30 F15 B10:30");
  auto movie = Build();
  Track sound = SoundOf(*movie, 1);
  auto* first = static_cast<NLSourceClip*>(row->GetNthComponent(1));
  auto* last = static_cast<NLSourceClip*>(row->GetNthComponent(3));
  first->SetAudioLevel(128);
  first->SetAudioPan(-60);
  last->SetAudioLevel(200);
  Super(1)->SetAudioLevel(128);
  BuildAudioChangeTimes();

  ApplyAudioMixAtTime(movie->GetMovie(), 5);
  EXPECT_EQ(GetTrackVolume(sound), 64);
  int16_t balance = 0;
  MediaGetSoundBalance(GetMediaHandler(GetTrackMedia(sound)), &balance);
  EXPECT_EQ(balance, -60);
  EXPECT_EQ(GetCurrentAudioSegment(), 0);
  // Inside the same segment nothing is looked at again.
  first->SetAudioLevel(256);
  ApplyAudioMixAtTime(movie->GetMovie(), 20);
  EXPECT_EQ(GetTrackVolume(sound), 64);
  ApplyAudioMixAtTime(movie->GetMovie(), 35);  // the gap is silent
  EXPECT_EQ(GetTrackVolume(sound), 0);
  EXPECT_EQ(GetCurrentAudioSegment(), 1);
  ApplyAudioMixAtTime(movie->GetMovie(), 74);  // the last time counts into the last segment
  EXPECT_EQ(GetTrackVolume(sound), 100);
  // A track not heard is left as it is.
  Super(1)->SetMonitored(false);
  ApplyAudioMixAtTime(movie->GetMovie(), 5);
  EXPECT_EQ(GetTrackVolume(sound), 100);

  // The movie's own time, in the movie's scale.
  Super(1)->SetMonitored(true);
  last->SetAudioLevel(256);
  SetMovieTimeValue(movie->GetMovie(), 50 * kFrame);
  ApplyAudioMixAtMovieTime(movie->GetMovie());
  EXPECT_EQ(GetTrackVolume(sound), 128);
}

TEST_F(SoundTrackTest, SuperTrackLevelsAndResets) {
  Row(2, "A0:10");
  Row(2, "B0:10");
  auto movie = Build();
  doc_.compositionMovie = movie->GetMovie();
  Super(1)->SetAudioLevel(90);
  Super(2)->SetAudioLevel(300);
  ApplySuperTrackAudioLevels();
  EXPECT_EQ(GetTrackVolume(SoundOf(*movie, 1)), 90);
  EXPECT_EQ(GetTrackVolume(SoundOf(*movie, 2)), 300);

  MediaSetSoundBalance(GetMediaHandler(GetTrackMedia(SoundOf(*movie, 2))), 50);
  ResetSoundTracks(movie->GetMovie());
  for (int32_t i : {1, 2}) {
    EXPECT_EQ(GetTrackVolume(SoundOf(*movie, i)), kFullVolume);
    int16_t balance = 1;
    MediaGetSoundBalance(GetMediaHandler(GetTrackMedia(SoundOf(*movie, i))), &balance);
    EXPECT_EQ(balance, 0);
  }
}

TEST_F(SoundTrackTest, SilentSoundHoldsSilenceAfterItsHeader) {
  struct Case {
    int32_t frames;
    NLSoundFormat format;
    size_t bytes;
    uint8_t silence;
  };
  const Case cases[] = {
      {100, {44100u << 16, 16, 2}, 400, 0x00},
      {10, {22050u << 16, 8, 1}, 10, 0x80},  // 8-bit samples are offset binary
      {0, {48000u << 16, 16, 1}, 0, 0x00},
  };
  for (const Case& c : cases) {
    Handle sound = NewSilentSoundHandle(c.frames, c.format);
    movie::SoundHeaderInfo info;
    ASSERT_EQ(movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*sound),
                                        size_t(GetHandleSize(sound)), &info),
              noErr);
    EXPECT_EQ(info.numChannels, c.format.numChannels);
    EXPECT_EQ(info.sampleSize, c.format.sampleSize);
    EXPECT_EQ(info.sampleRate, c.format.sampleRate);
    ASSERT_EQ(info.dataBytes, c.bytes);
    for (size_t k = 0; k < c.bytes; ++k)
      ASSERT_EQ(uint8_t((*sound)[info.dataOffset + k]), c.silence) << k;
    DisposeHandle(sound);
  }
  EXPECT_THROW(NewSilentSoundHandle(-1, NLSoundFormat{}), CTCLException);
}

TEST_F(SoundTrackTest, ChannelAreasSplitTheRectangle) {
  const Rect rect{10, 0, 50, 100};
  NLChannelArea first, second;
  SplitChannelRects(rect, 1, &first, &second);
  EXPECT_EQ(first.area.top, 10);
  EXPECT_EQ(first.area.bottom, 50);
  EXPECT_EQ(first.middle, 30);
  SplitChannelRects(rect, 2, &first, &second);
  EXPECT_EQ(first.area.bottom, 30);
  EXPECT_EQ(first.middle, 20);
  EXPECT_EQ(second.area.top, 30);
  EXPECT_EQ(second.area.bottom, 50);
  EXPECT_EQ(second.middle, 40);
  NLChannelArea untouched = first;
  SplitChannelRects(rect, 3, &first, &second);
  EXPECT_EQ(first.middle, untouched.middle);
}

// Two columns a frame: the loud clip, the gap and the quieter clip each
// leave their excursions in the picture and in the cache.
TEST_F(SoundTrackTest, TheWaveformShowsEachClipsLoudness) {
  Source('A', 0.5);
  Source('B', 0.25);
  Row(2, "A0:30 F15 B10:30");
  auto movie = Build();
  Track sound = SoundOf(*movie, 1);
  SetTrackVolume(sound, 30);
  World(150, 40);
  const Rect rect{0, 0, 40, 150};
  Handle cache = NewHandle(0);
  BuildTrackWaveform(sound, 0, 75, rect, cache, 0);

  ASSERT_EQ(size_t(GetHandleSize(cache)), 150 * 4 + kWaveformCacheSlack);
  NLWaveformCacheHeader header;
  std::memcpy(&header, *cache, sizeof header);
  EXPECT_EQ(header.columns, 150);
  EXPECT_EQ(header.start, 0);
  EXPECT_EQ(header.end, 75);
  // 0.5 of full scale is 64 of 128 steps: 10 of the 20 pixels above and
  // below the middle line (a pixel more where the resampled edges ring);
  // mono columns mark the second channel unused.
  auto expect = [&](int32_t column, int excursion, int second) {
    uint32_t w = WaveformCacheWord(cache, column);
    uint8_t b[4];
    std::memcpy(b, &w, 4);
    EXPECT_NEAR(b[0], excursion, 1) << column;
    EXPECT_NEAR(b[1], excursion, 1) << column;
    EXPECT_EQ(b[2], second) << column;
    EXPECT_EQ(b[3], second) << column;
  };
  for (int32_t column : {4, 30, 55}) expect(column, 10, 255);
  for (int32_t column : {64, 80}) expect(column, 0, 0);
  for (int32_t column : {95, 140}) expect(column, 5, 255);
  EXPECT_TRUE(Inked(30, 11));
  EXPECT_FALSE(Inked(30, 9));
  EXPECT_FALSE(Inked(80, 20));
  EXPECT_TRUE(Inked(120, 24));
  EXPECT_FALSE(Inked(120, 26));
  // What the drawing changed is put back.
  EXPECT_EQ(GetTrackVolume(sound), 30);
  DisposeHandle(cache);
}

TEST_F(SoundTrackTest, StereoWaveformsAndFlatMarks) {
  Source('S', 0.5, 2);
  Row(2, "S0:20 F10 S20:10");
  auto movie = Build();
  Track sound = SoundOf(*movie, 1);
  World(80, 40);
  Handle cache = NewHandle(0);
  BuildTrackWaveform(sound, 0, 40, Rect{0, 0, 40, 80}, cache, 1);
  uint32_t w = WaveformCacheWord(cache, 10);
  uint8_t b[4];
  std::memcpy(b, &w, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(b[k], 5, 1) << k;
  EXPECT_TRUE(Inked(10, 5));   // upper area, middle 10
  EXPECT_TRUE(Inked(10, 25));  // lower area, middle 30

  // Flat marks: a dot per column on the middle line, a tick where a clip starts.
  World(80, 40);
  Handle untouched = NewHandle(0);
  BuildTrackWaveform(sound, 0, 40, Rect{0, 0, 40, 80}, untouched, kWaveformFlatMode);
  EXPECT_EQ(GetHandleSize(untouched), 0);
  EXPECT_TRUE(Inked(10, 20));
  EXPECT_FALSE(Inked(10, 18));
  EXPECT_TRUE(Inked(0, 18));
  EXPECT_TRUE(Inked(60, 22));
  EXPECT_FALSE(Inked(50, 20));  // the gap

  // A disabled track and an inverted range draw nothing.
  World(80, 40);
  BuildTrackWaveform(sound, 40, 0, Rect{0, 0, 40, 80}, nullptr, 0);
  SetTrackEnabled(sound, false);
  BuildTrackWaveform(sound, 0, 40, Rect{0, 0, 40, 80}, nullptr, 0);
  EXPECT_FALSE(GetTrackEnabled(sound));
  for (int16_t h = 0; h < 80; ++h) ASSERT_FALSE(Inked(h, 20)) << h;
  DisposeHandle(cache);
  DisposeHandle(untouched);
}

TEST_F(SoundTrackTest, TheSoundExporterOpens) {
  ComponentInstance exporter = OpenSoundExporter();
  ASSERT_NE(exporter, nullptr);
  CloseComponent(exporter);
}

}  // namespace
