#pragma once
// Two NTSC DV source movies made by ffmpeg at test time, a composition of
// them on one video track (cuts and cross dissolves), and the engine's
// movie layer installed behind the model, for the tests of the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/MediaEngineService.h"
#include "media/movie/MovieCalls.h"
#include "media/MovieLayerService.h"
#include "media/movie/NLQTMovie.h"
#include "media/render/NLQTRenderer.h"
#include "movie/ImageCompression.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "movie/DVCodecComponents.h"
#include "movie/EffectSequence.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/NumberedFrames.h"
#include "support/ReadMedia.h"
#include "support/TestPaths.h"

namespace rendertest {

inline std::string Shell(const std::string& command, bool* ok = nullptr) {
  return testsupport::RunShell(command, ok);
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

constexpr EditRate kNTSC{2997, 100};
constexpr size_t kDVFrame = 120000;

// A DV NTSC movie of `frames` frames of an ffmpeg test source.
inline bool MakeDVSource(const std::string& path, const std::string& source, int frames,
                         std::string* said = nullptr) {
  return testsupport::MakeMedia(
      path, testsupport::DVMovie().Picture(source).Frames(frames).Format("mov"), said);
}

// The raw DV frames of a movie file, as ffmpeg's demuxer gives them.
inline std::vector<std::vector<uint8_t>> RawFrames(const std::string& movie,
                                                   size_t frameSize = kDVFrame) {
  return testsupport::SplitFrames(testsupport::StreamBytes(movie, "0:v"), frameSize);
}

// Decoded 8-bit planar frames (yuv411p, as stored) of a movie.
inline std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& movie) {
  return testsupport::DecodedFrames(movie, "yuv411p", 720 * 480 * 3 / 2);
}

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    movie::RegisterDVCodecComponents();
    ASSERT_EQ(movie::RegisterHostEffects(testsupport::AppDir()), 12);
    doc_.top = &root_;
    SetCurrentDocument(&doc_);
    SetMovieLayer(&layer_);
    SetMediaEngine(&engine_);
  }
  void TearDown() override {
    doc_.top = nullptr;
    ResetModelServices();
    SetCurrentDocument(nullptr);
  }

  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  NLMediaObject* Source(char name, const std::string& lavfi, int frames) {
    const std::string path = Path(std::string(1, name) + ".mov");
    std::string said;
    EXPECT_TRUE(MakeDVSource(path, lavfi, frames, &said)) << said;
    return Adopt(name, path);
  }
  // A source of numbered frames (support/NumberedFrames.h).
  // With a `soundRate` its media has a sound track of numbered samples.
  NLMediaObject* Numbered(char name, int offset, int frames, testsupport::NumberedTimes times,
                          int soundRate = 0) {
    const std::string path = Path(std::string(1, name) + ".mov");
    std::string said;
    EXPECT_TRUE(testsupport::MakeNumberedDV(path, offset, frames, times, false, &said, soundRate)) << said;
    NLMediaObject* media = Adopt(name, path, true);
    if (soundRate > 0) media->AddTrackForComponent(new NLFillerClip, true, 2);
    return media;
  }
  // The media of a movie file; with `importedRate` it counts in the rate
  // an import gives it (the movie's own), else in the default one.
  NLMediaObject* Adopt(char name, const std::string& path, bool importedRate = false) {
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto movie = std::make_unique<NLQTMovie>(spec, false);
    auto media = std::make_unique<NLMediaObject>();
    if (importedRate) media->SetEditRate(movie->GetEditRate());
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
    media_[name] = std::move(media);
    paths_[name] = path;
    return media_[name].get();
  }

  // One video super track: "A0:300" clip A from frame 0 for 300 frames,
  // "D60" a cross dissolve of 60 frames (its cut in the middle).
  NLMediaTrack* Row(const std::string& items, uint16_t type = 1) {
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
    track->SetType(type);
    std::istringstream in(items);
    std::string item;
    std::vector<std::string> list;
    while (in >> item) list.push_back(item);
    // Clips first, then the transitions between them (which link them).
    for (const std::string& it : list) {
      if (it[0] == 'D') continue;
      const size_t colon = it.find(':');
      auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", std::atoi(it.c_str() + colon + 1),
                                                 std::atoi(it.c_str() + 1), media_[it[0]].get(), 1);
      clip->SetType(type);
      track->AppendComponent(std::move(clip));
    }
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i][0] != 'D') continue;
      const int32_t length = std::atoi(list[i].c_str() + 1);
      auto d = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"),
                                                length, nullptr, nullptr);
      d->SetEditRate(rate_);
      track->InsertComponentAt(std::move(d), int32_t(i + 1));
    }
    track->UpdatePositions();
    NLMediaTrack* raw = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    root_.SetEditRate(rate_);
    root_.SetLengthCount(raw->GetLength().count);
    return raw;
  }

  // A clip of `source`'s frames [start, start + length) behind a speed
  // filter at the end of `row`, its length in the sequence as the speed
  // command makes it.
  void AppendAtSpeed(NLMediaTrack* row, char source, int32_t start, int32_t length, float rate,
                     uint16_t type = 1) {
    auto filter = std::make_unique<NLAttributeFilter>(rate_, "Speed");
    auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", length, start, media_[source].get(), 1);
    clip->SetType(type);
    filter->SetInput(clip.release());
    filter->GetTrack(1)->SetType(type);
    filter->SetPlayRate(rate);
    filter->SetLengthCount(int32_t(std::lround(length / std::fabs(rate))));
    row->AppendComponent(std::move(filter));
  }

  // One row of source A (60 numbered frames): five plain frames, ten in
  // slow motion at half speed, ten reversed, five plain again: source
  // frames 0-4, 10-19 each twice, 39 down to 30, 50-54. With a `soundRate`
  // A has numbered sound samples too, and a sound row the same clips (A is
  // then longer: its sound may end a few frames before its last picture).
  void SpeedChangedProgramme(const testsupport::NumberedTimes& times, int soundRate = 0) {
    movie::RegisterCodecFrameDecoders();
    Numbered('A', 0, soundRate > 0 ? 95 : 60, times, soundRate);
    for (uint16_t type = 1; type <= (soundRate > 0 ? 2 : 1); ++type) {
      NLMediaTrack* row = Row("A0:5", type);
      AppendAtSpeed(row, 'A', 10, 10, 0.5f, type);
      AppendAtSpeed(row, 'A', 30, 10, -1.0f, type);
      auto last = std::make_unique<NLSourceClip>(rate_, "Clip", 5, 50, media_['A'].get(), 1);
      last->SetType(type);
      row->AppendComponent(std::move(last));
      row->UpdatePositions();
      root_.SetLengthCount(row->GetLength().count);
    }
  }

  // The rate of the rows made (25 for a PAL programme).
  EditRate rate_ = kNTSC;
  testsupport::TempFolder folder_{"render"};
  testsupport::FakeDocument doc_;
  NLNInputFilter root_;
  media::MovieLayerService layer_;
  media::MediaEngineService engine_;
  std::map<char, std::unique_ptr<NLMediaObject>> media_;
  std::map<char, std::string> paths_;
};

}  // namespace rendertest
