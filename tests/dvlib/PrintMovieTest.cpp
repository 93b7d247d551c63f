// A movie printed through the playback component and captured back from
// the tape as the capture document captures: the captured frames are the
// movie's, with its sound, between the black leader frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "../platform/dv/PrintMovieSupport.h"
#include "CaptureRun.h"
#include "dv/DVEncode.h"

namespace {

using namespace printtest;

TEST(PrintMovie, WhatTheComponentPrintedCapturesBackAsTheMovie) {
  dvtest::Bench b;
  dv::SimDeck& deck = b.DeckWithTape(10, 2000);  // blank tape before frame 2000
  PrintBench print;
  constexpr int kFrames = 40;
  Movie m = print.NewMovieFile("source.mov");
  print.AddDVTrack(m, true, kFrames, 5);
  print.AddToneTrack(m, int64_t(kFrames) * 1920);

  deck.SetPosition(100);
  deck.PressRecord();
  ComponentInstance ci = OpenPlayback();
  ASSERT_NE(ci, nullptr);
  ASSERT_EQ(Set(ci, kDVPlaybackMovie, reinterpret_cast<intptr_t>(print.Flatten(m))), noErr);
  ASSERT_EQ(Set(ci, kDVPlaybackLeadIn, 5), noErr);
  ASSERT_EQ(Set(ci, kDVPlaybackLeadOut, 5), noErr);
  ASSERT_EQ(Print(ci), noErr);
  ASSERT_EQ(CloseComponent(ci), noErr);
  deck.PressStop();

  deck.SetPosition(40);  // far enough back that the capture runs before the print begins
  const auto run = dvtest::CaptureFrames(b, "print.mov", kDVCaptureVideo | kDVCaptureCh12, 120);
  ASSERT_EQ(run.finish, 0);
  dvtest::CapturedMovie captured(run.path);
  Media video = captured.Of(VideoMediaType);
  ASSERT_TRUE(video);
  // The captured samples are references into the raw DV the capture wrote.
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(run.path.c_str(), "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      file.insert(file.end(), buf, buf + n);
    std::fclose(f);
  }
  std::vector<std::vector<uint8_t>> frames;
  for (long i = 0; i < GetMediaSampleCount(video); ++i) {
    long offset = 0, size = 0;
    GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr, nullptr, nullptr,
                            1, nullptr, nullptr);
    ASSERT_LE(size_t(offset + size), file.size());
    frames.emplace_back(file.begin() + offset, file.begin() + offset + size);
  }
  const std::vector<uint8_t> black = dv::EncodePictures(true, true);
  const std::vector<uint8_t> first = PrintBench::DVFrame(true, 5);
  size_t at = 0;
  while (at < frames.size() && !SameVideo(frames[at].data(), first.data(), true)) ++at;
  ASSERT_GE(at, 5u);
  ASSERT_LE(at + kFrames + 5, frames.size());
  for (size_t k = at - 5; k < at; ++k)
    EXPECT_TRUE(SameVideo(frames[k].data(), black.data(), true)) << k;
  for (size_t k = at + kFrames; k < at + kFrames + 5; ++k)
    EXPECT_TRUE(SameVideo(frames[k].data(), black.data(), true)) << k;
  for (int i = 0; i < kFrames; ++i) {
    const auto& got = frames[at + size_t(i)];
    ASSERT_TRUE(SameVideo(got.data(), PrintBench::DVFrame(true, 5 + i).data(), true)) << i;
    DVAudioInfo info;
    ASSERT_EQ(GetDVAudioInfo(b.Handle(), got.data(), &info), 0) << i;
    EXPECT_EQ(info.rate, 48000);
    ASSERT_EQ(info.sampleFrames, 1920);
    for (int n = 0; n < 1920; n += 7) {
      ASSERT_EQ(RecordedSample(got, true, 0, n), Tone(0, int64_t(i) * 1920 + n)) << i << " " << n;
      ASSERT_EQ(RecordedSample(got, true, 1, n), Tone(1, int64_t(i) * 1920 + n)) << i << " " << n;
    }
  }
}

}  // namespace
