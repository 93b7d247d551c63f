// Printing a movie to tape through the playback component: what the
// simulated deck recorded is read back and compared with the movie, video
// block for video block and sample for sample.
#include "dv/DVPlayback.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PrintMovieSupport.h"
#include "SimTestSupport.h"
#include "dv/DVEncode.h"
#include "dv/MoviePrintSource.h"
#include "movie/CompressionComponent.h"
#include "movie/ImageCompression.h"
#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"

namespace {

using namespace printtest;

// What the deck recorded, in tape order, from the first frame showing
// `first` on.
std::vector<std::vector<uint8_t>> RecordedFrom(const dv::SimDeck& deck,
                                               const std::vector<uint8_t>& first, bool pal) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [pos, bytes] : deck.CurrentTape()->Recorded()) {
    if (out.empty() && !SameVideo(bytes.data(), first.data(), pal)) continue;
    out.push_back(bytes);
  }
  return out;
}

dv::SimDeck& RecordingDeck(dvsim::Bus& b, bool pal) {
  dv::SimDeckProfile profile;
  profile.pal = pal;
  dv::SimDeck& deck = b.Deck(profile);
  deck.SetPosition(3000);
  deck.PressRecord();
  EXPECT_EQ(InitDVFWDriver(), kDVFWNoErr);
  return deck;
}

// A DV movie with a tone prints as its own frames between black leader
// frames, with the tone cut frame by frame into the sound (NTSC's 1600 and
// 1602-sample frames included); the deck is never told to record.
TEST(DVPlayback, ADVMoviePrintsAsItsOwnFramesWithItsSound) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    dvsim::Bus b;
    PrintBench bench;
    dv::SimDeck& deck = RecordingDeck(b, pal);
    constexpr int kFrames = 12;
    Movie m = bench.NewMovieFile(pal ? "pal.mov" : "ntsc.mov");
    bench.AddDVTrack(m, pal, kFrames, 3);
    const int64_t samples = dv::AudioSampleStart(pal, kRate, kFrames);
    bench.AddToneTrack(m, samples);
    ComponentInstance ci = OpenPlayback();
    ASSERT_NE(ci, nullptr);
    ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(bench.Flatten(m))), noErr);
    ASSERT_EQ(Set(ci, kDVPlaybackLeadIn, 3), noErr);
    ASSERT_EQ(Set(ci, kDVPlaybackLeadOut, 2), noErr);
    deck.ClearFcpLog();
    ASSERT_EQ(Print(ci), noErr);
    EXPECT_EQ(CloseComponent(ci), noErr);
    EXPECT_TRUE(deck.FcpLog().empty());

    const std::vector<uint8_t> black = dv::EncodePictures(pal, true);
    ASSERT_EQ(black.size(), dv::FrameSize(pal));
    const auto got = RecordedFrom(deck, black, pal);
    ASSERT_GE(got.size(), size_t(3 + kFrames + 2));
    // The movie's sound is mixed over the movie's length in its own time
    // scale; samples past that are silence.
    const int64_t heard = int64_t(GetMovieDuration(m)) * kRate / GetMovieTimeScale(m);
    for (size_t k = 0; k < 3 + kFrames + 2; ++k) {
      const int64_t i = int64_t(k) - 3;
      const bool movieFrame = i >= 0 && i < kFrames;
      const std::vector<uint8_t> want = movieFrame ? PrintBench::DVFrame(pal, 3 + i) : black;
      ASSERT_TRUE(SameVideo(got[k].data(), want.data(), pal)) << k;
      if (!movieFrame) continue;
      const int64_t first = dv::AudioSampleStart(pal, kRate, i);
      for (int n = 0; n < dv::AudioSamplesInFrame(pal, kRate, i); ++n) {
        const bool inMix = first + n < std::min(heard, samples);
        ASSERT_EQ(RecordedSample(got[k], pal, 0, n), inMix ? Tone(0, first + n) : 0)
            << k << " " << n;
        ASSERT_EQ(RecordedSample(got[k], pal, 1, n), inMix ? Tone(1, first + n) : 0)
            << k << " " << n;
      }
    }
  }
}

// A range prints only its frames, and with sound off they carry silence.
TEST(DVPlayback, ARangePrintsItsFramesAndSoundOffPrintsSilence) {
  dvsim::Bus b;
  PrintBench bench;
  dv::SimDeck& deck = RecordingDeck(b, true);
  Movie m = bench.NewMovieFile("range.mov");
  bench.AddDVTrack(m, true, 20);
  bench.AddToneTrack(m, 20 * 1920);
  ComponentInstance ci = OpenPlayback();
  ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(bench.Flatten(m))), noErr);
  // Frames 5 to 9 in the movie's time scale (600: 24 a frame).
  ASSERT_EQ(Set(ci, kDVPlaybackRangeStart, 5 * 24), noErr);
  ASSERT_EQ(Set(ci, kDVPlaybackRangeLength, 5 * 24), noErr);
  ASSERT_EQ(Set(ci, kDVPlaybackSound, 0), noErr);
  ASSERT_EQ(Print(ci), noErr);
  CloseComponent(ci);
  const auto got = RecordedFrom(deck, PrintBench::DVFrame(true, 5), true);
  ASSERT_GE(got.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(SameVideo(got[size_t(k)].data(), PrintBench::DVFrame(true, 5 + k).data(), true))
        << k;
    for (int n = 0; n < 1920; n += 97)
      EXPECT_EQ(RecordedSample(got[size_t(k)], true, 0, n), 0) << k;
  }
  // The frame after the range is not the movie's next one.
  if (got.size() > 5) {
    EXPECT_FALSE(SameVideo(got[5].data(), PrintBench::DVFrame(true, 10).data(), true));
  }
}

// Pictures of another codec are drawn, compressed to DV of the movie's
// standard and printed, each for as long as the movie shows it.
TEST(DVPlayback, PicturesOfAnotherCodecPrintAsDV) {
  dvsim::Bus b;
  PrintBench bench;
  dv::SimDeck& deck = RecordingDeck(b, true);
  Movie m = bench.NewMovieFile("colours.mov");
  const std::vector<Colour> colours = {{230, 20, 20}, {20, 230, 20}, {20, 20, 230}};
  bench.AddColourTrack(m, colours, 25, 2);  // two frames each
  ComponentInstance ci = OpenPlayback();
  ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(bench.Flatten(m))), noErr);
  ASSERT_EQ(Print(ci), noErr);
  CloseComponent(ci);

  // Read every recorded frame back as a picture and find the colours in order.
  GWorldPtr world = nullptr;
  const Rect r{0, 0, 576, 720};
  ASSERT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  Handle desc = NewHandle(0);
  MakeImageDescriptionForCodec(reinterpret_cast<ImageDescriptionHandle>(desc), kDVCPALCodecType,
                               720, 576, 24, codecNormalQuality, int32_t(dv::kPalFrameSize));
  std::vector<int> seen;  // colour index of each recorded frame, -1 for none
  for (const auto& [pos, bytes] : deck.CurrentTape()->Recorded()) {
    ASSERT_EQ(movie::DecompressImageSized(bytes.data(), bytes.size(),
                                          reinterpret_cast<ImageDescriptionHandle>(desc), pm,
                                          nullptr, &r, srcCopy, nullptr),
              noErr);
    const uint8_t* p =
        reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm)) + 288 * GetPixRowBytes(pm) + 360 * 4;
    int match = -1;
    for (size_t c = 0; c < colours.size(); ++c)
      if (std::abs(p[2] - colours[c].r) < 30 && std::abs(p[1] - colours[c].g) < 30 &&
          std::abs(p[0] - colours[c].b) < 30)
        match = int(c);
    seen.push_back(match);
  }
  DisposeHandle(desc);
  DisposeGWorld(world);
  const std::vector<int> want = {0, 0, 1, 1, 2, 2};
  auto at = std::search(seen.begin(), seen.end(), want.begin(), want.end());
  EXPECT_NE(at, seen.end());
}

// Settings out of range, a handle that holds no movie, a range outside the
// movie and a missing deck each answer their code; nothing is sent.
TEST(DVPlayback, BadSettingsAndMissingThingsAnswerTheirCodes) {
  dvsim::Bus b;
  PrintBench bench;
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  Movie m = bench.NewMovieFile("short.mov");
  bench.AddDVTrack(m, true, 4);  // 96 in the movie's time scale
  Handle flat = bench.Flatten(m);
  // A movie whose media file is gone by the time it is printed.
  Movie lost = bench.NewMovieFile("lost.mov");
  bench.AddDVTrack(lost, true, 4);
  Handle orphan = bench.Flatten(lost);
  std::filesystem::remove(bench.Path("lost.mov"));
  std::vector<uint8_t> junk(64, 0xA5);
  Handle garbage = nullptr;
  PtrToHand(junk.data(), &garbage, Size(junk.size()));

  struct Row {
    const char* what;
    std::vector<std::pair<int32_t, intptr_t>> settings;  // each must answer noErr but the last
    ComponentResult lastSet, run;
  };
  const Row rows[] = {
      {"no movie", {}, noErr, invalidMovie},
      {"start at the end",
       {{kDVPlaybackMovie, 0}, {kDVPlaybackRangeStart, 96}},
       noErr,
       invalidTime},
      {"past the end",
       {{kDVPlaybackMovie, 0}, {kDVPlaybackRangeStart, 50}, {kDVPlaybackRangeLength, 47}},
       noErr,
       invalidTime},
      {"empty length",
       {{kDVPlaybackMovie, 0}, {kDVPlaybackRangeLength, 0}},
       paramErr,
       dv::kDVOutDeviceGone},
      {"negative start",
       {{kDVPlaybackMovie, 0}, {kDVPlaybackRangeStart, -1}},
       paramErr,
       dv::kDVOutDeviceGone},
      {"negative lead-in", {{kDVPlaybackLeadIn, -5}}, paramErr, invalidMovie},
      {"unknown setting", {{6999, 1}}, paramErr, invalidMovie},
      {"not a movie", {{kDVPlaybackMovie, 1}}, badPublicMovieAtom, invalidMovie},
      {"null handle", {{kDVPlaybackMovie, 2}}, paramErr, invalidMovie},
      {"media file gone", {{kDVPlaybackMovie, 3}}, couldNotResolveDataRef, invalidMovie},
      {"no deck", {{kDVPlaybackMovie, 0}}, noErr, dv::kDVOutDeviceGone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ComponentInstance ci = OpenPlayback();
    ASSERT_NE(ci, nullptr);
    ComponentResult last = noErr;
    for (size_t i = 0; i < row.settings.size(); ++i) {
      auto [setting, value] = row.settings[i];
      if (setting == kDVPlaybackMovie)
        value = reinterpret_cast<intptr_t>(value == 0   ? flat
                                           : value == 1 ? garbage
                                           : value == 3 ? orphan
                                                        : nullptr);
      last = Set(ci, setting, value);
      if (i + 1 < row.settings.size()) {
        ASSERT_EQ(last, noErr) << i;
      }
    }
    EXPECT_EQ(last, row.lastSet);
    EXPECT_EQ(Print(ci), row.run);
    EXPECT_EQ(CloseComponent(ci), noErr);
  }
  DisposeHandle(garbage);
}

int gAbortAsked = 0;
bool AbortAfterTen() { return ++gAbortAsked > 10; }

// The abort key stops printing; so does the deck going away.
TEST(DVPlayback, StopsOnTheAbortKeyOrWhenTheDeckGoes) {
  dvsim::Bus b;
  PrintBench bench;
  dv::SimDeck& deck = RecordingDeck(b, true);
  Movie m = bench.NewMovieFile("long.mov");
  bench.AddDVTrack(m, true, 200);
  Handle flat = bench.Flatten(m);
  ComponentInstance ci = OpenPlayback();
  ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(flat)), noErr);
  gAbortAsked = 0;
  dv::SetDVPrintAbortPoll(AbortAfterTen);
  EXPECT_EQ(Print(ci), userCanceledErr);
  dv::SetDVPrintAbortPoll(nullptr);
  b.bus->ScheduleAt(b.clock.Now() + 2000, [&] { b.bus->Unplug(deck); });
  EXPECT_EQ(Print(ci), dv::kDVOutDeviceGone);
  EXPECT_EQ(CloseComponent(ci), noErr);
}

// While DV output is on with the DV output option set, drawing the movie's
// DV pictures presents them to the live output too; it must not put a
// second stream on the deck while printing, and carries on afterwards.
TEST(DVPlayback, LiveOutputKeepsOffTheDeckWhilePrinting) {
  dvsim::Bus b;
  PrintBench bench;
  RecordingDeck(b, true);
  dv::DVOutputService live;
  movie::SetDVOutputPort(&live);
  ComponentInstance codec = OpenDefaultComponent(kImageCodecComponentType, kDVCPALCodecType);
  ASSERT_NE(codec, nullptr);
  ASSERT_EQ(CallComponent(codec, kDVOutputOnSelect, {0}), noErr);
  uint32_t settings[4];
  movie::GetDVCodecSettings(settings);
  settings[2] |= kDVDecodeOutputOption;
  movie::SetDVCodecSettings(settings);
  const auto watched = PrintBench::DVFrame(true, 40);
  ASSERT_EQ(live.Present(watched.data(), watched.size()), noErr);
  ASSERT_EQ(live.FramesSent(), 1u);

  // DV under a small title: every frame is drawn, decoding the DV.
  Movie m = bench.NewMovieFile("titled.mov");
  bench.AddDVTrack(m, true, 30);
  bench.AddColourTrack(m, {{230, 230, 20}}, 25, 30);
  ComponentInstance ci = OpenPlayback();
  ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(bench.Flatten(m))), noErr);
  EXPECT_EQ(Print(ci), noErr);
  CloseComponent(ci);
  EXPECT_EQ(live.FramesSent(), 1u);
  EXPECT_TRUE(live.Wanted());
  ASSERT_EQ(live.Present(watched.data(), watched.size()), noErr);
  EXPECT_EQ(live.FramesSent(), 2u);

  CallComponent(codec, kDVOutputOffSelect, {0});
  CloseComponent(codec);
  movie::ResetDVCodecState();
}

// Which frames go as their DV sample and which are drawn: only a picture
// that is one DV sample of the standard over the whole movie is sent as it
// is; the rest are drawn, and every frame comes out as DV of the standard.
TEST(MoviePrintSource, SendsADVSampleAsItIsOnlyWhenItIsTheWholePicture) {
  PrintBench bench;
  struct Row {
    const char* what;
    bool pal;  // the standard printed
    int64_t taken, drawn;
    void (*build)(PrintBench&, Movie);
  };
  const Row rows[] = {
      {"DV alone", true, 6, 0, [](PrintBench& b, Movie m) { b.AddDVTrack(m, true, 6); }},
      {"another track over it", true, 0, 6,
       [](PrintBench& b, Movie m) {
         b.AddDVTrack(m, true, 6);
         b.AddColourTrack(m, {{200, 10, 10}}, 25, 6);
       }},
      {"a disabled track beside it", true, 6, 0,
       [](PrintBench& b, Movie m) {
         b.AddDVTrack(m, true, 6);
         SetTrackEnabled(b.AddColourTrack(m, {{200, 10, 10}}, 25, 6), false);
       }},
      // Six NTSC frames last five PAL ones.
      {"DV of the other standard", true, 0, 5,
       [](PrintBench& b, Movie m) { b.AddDVTrack(m, false, 6); }},
      {"DV scaled", true, 0, 6,
       [](PrintBench& b, Movie m) {
         MatrixRecord half;
         half.matrix[0][0] = half.matrix[1][1] = fixed1 / 2;
         SetTrackMatrix(b.AddDVTrack(m, true, 6), &half);
       }},
      {"empty time before it", true, 4, 2,
       [](PrintBench& b, Movie m) {
         Track t = b.AddDVTrack(m, true, 4);
         SetTrackOffset(t, 2 * 24);
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Movie m = bench.NewMovieFile("source" + std::to_string(n++) + ".mov");
    row.build(bench, m);
    dv::MoviePrintSource source(m, 0, GetMovieDuration(m), row.pal, false);
    ASSERT_EQ(source.FrameCount(), row.taken + row.drawn);
    std::vector<uint8_t> frame(dv::FrameSize(row.pal));
    for (int64_t i = 0; i < source.FrameCount(); ++i) {
      ASSERT_TRUE(source.Frame(i, frame.data())) << i << ": " << source.LastError();
      EXPECT_EQ((frame[3] & 0x80) != 0, row.pal) << i;
    }
    EXPECT_EQ(source.FramesTaken(), row.taken);
    EXPECT_EQ(source.FramesDrawn(), row.drawn);
  }
}

// A still (one sample over several frames) is drawn and compressed once,
// and a picture drawn the same as the one before is compressed once: the
// frames after it are that frame's bytes, so a print keeps up with the
// deck through a still however busy the machine is.
TEST(MoviePrintSource, APictureLikeTheOneBeforeIsCompressedOnce) {
  PrintBench bench;
  Movie m = bench.NewMovieFile("stills.mov");
  // Samples of two frames each: red, red again, blue.
  bench.AddColourTrack(m, {{200, 10, 10}, {200, 10, 10}, {10, 10, 200}}, 25, 2);
  dv::MoviePrintSource source(m, 0, GetMovieDuration(m), true, false);
  ASSERT_EQ(source.FrameCount(), 6);
  std::vector<std::vector<uint8_t>> frames(6, std::vector<uint8_t>(dv::kPalFrameSize));
  for (int64_t i = 0; i < 6; ++i)
    ASSERT_TRUE(source.Frame(i, frames[size_t(i)].data())) << i << ": " << source.LastError();
  EXPECT_EQ(source.FramesDrawn(), 6);
  EXPECT_EQ(source.FramesReused(), 4);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(frames[i] == frames[i - 1], i != 4) << i;
  // The frame sent again is the one compressed afresh.
  std::vector<uint8_t> again(dv::kPalFrameSize);
  dv::MoviePrintSource fresh(m, 0, GetMovieDuration(m), true, false);
  ASSERT_TRUE(fresh.Frame(5, again.data()));
  EXPECT_EQ(again, frames[5]);
  EXPECT_EQ(fresh.FramesReused(), 0);
}

// The standard a movie prints as.
TEST(MoviePrintSource, TheStandardFollowsTheDVPicturesElseTheFrameRate) {
  PrintBench bench;
  struct Row {
    const char* what;
    bool pal;
    void (*build)(PrintBench&, Movie);
  };
  const Row rows[] = {
      {"PAL DV", true, [](PrintBench& b, Movie m) { b.AddDVTrack(m, true, 2); }},
      {"NTSC DV", false, [](PrintBench& b, Movie m) { b.AddDVTrack(m, false, 2); }},
      {"NTSC DV after a 25 fps title", false,
       [](PrintBench& b, Movie m) {
         b.AddColourTrack(m, {{1, 2, 3}}, 25, 1);
         b.AddDVTrack(m, false, 2);
       }},
      {"25 fps", true,
       [](PrintBench& b, Movie m) {
         b.AddColourTrack(m, {{1, 2, 3}}, 25, 1);
       }},
      {"29.97 fps", false,
       [](PrintBench& b, Movie m) {
         b.AddColourTrack(m, {{1, 2, 3}}, 2997, 100);
       }},
      {"24 fps", true,
       [](PrintBench& b, Movie m) {
         b.AddColourTrack(m, {{1, 2, 3}}, 24, 1);
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    Movie m = bench.NewMovieFile("standard" + std::to_string(n++) + ".mov");
    row.build(bench, m);
    EXPECT_EQ(dv::MovieIsPal(m), row.pal) << row.what;
  }
}

}  // namespace
