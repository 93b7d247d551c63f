#pragma once
// A composition of real movies for the tests of the composition movie and
// the sound-track utilities: source movies made by ffmpeg at test time (a
// numbered test picture in JPEG, 30 frames a second, and a square wave of a
// known loudness), clips of them on super tracks in a short notation, the
// engine's movie layer installed behind the model, and a way to read back
// which source frame a movie track shows at each frame of the composition.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/MediaEngineService.h"
#include "media/movie/MovieCalls.h"
#include "media/MovieLayerService.h"
#include "media/movie/NLQTMovie.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "support/FakeDocument.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

namespace compositiontest {

inline std::string Shell(const std::string& command, bool* ok = nullptr) {
  return testsupport::RunShell(command, ok);
}

// The source frame a movie track shows: "A12" (source A, frame 12), "-"
// for filler or a frame of no source, "?" for no media at all.
using FrameTable = std::map<std::vector<uint8_t>, std::string>;

inline std::vector<uint8_t> SampleBytesAt(Track track, MovieTime movieTime) {
  MovieTime mediaTime = TrackTimeToMediaTime(movieTime, track);
  if (mediaTime < 0) return {};
  Handle h = NewHandle(0);
  OSErr err = GetMediaSample(GetTrackMedia(track), h, 0, nullptr, mediaTime, nullptr, nullptr,
                             nullptr, nullptr, 1, nullptr, nullptr);
  std::vector<uint8_t> bytes;
  if (err == noErr) bytes.assign(*h, *h + GetHandleSize(h));
  DisposeHandle(h);
  return bytes;
}

class CompositionFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kSourceFrames = 90;  // three seconds at 30
  static constexpr int32_t kVideoScale = 600;
  static constexpr int32_t kFrame = kVideoScale / 30;

  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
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

  // A source movie file: numbered JPEG pictures and, at the loudness (0..1),
  // a square wave of 100 Hz in `channels` channels.
  NLMediaObject* Source(char name, double loudness = 0.5, int channels = 1) {
    std::string path = Path(std::string(1, name) + ".mov");
    std::ostringstream wave;
    wave << "aevalsrc=" << loudness << "*(2*lt(mod(t\\,0.01)\\,0.005)-1):s=48000:c="
         << (channels == 2 ? "stereo" : "mono");
    std::string said;
    EXPECT_TRUE(testsupport::MakeMedia(path,
                                       testsupport::MediaSpec()
                                           .Picture("testsrc")
                                           .Size("64x48")
                                           .Rate("30")
                                           .Filters(",hue=h=" + std::to_string(int(name) * 17 % 360))
                                           .Sound(48000)
                                           .SoundSource(wave.str())
                                           .Codec("pcm_s16be")
                                           .Frames(kSourceFrames)
                                           .Seconds("3")
                                           .Codec(testsupport::VideoCodec::kMjpeg)
                                           .Quality(8),
                                       &said))
        << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto movie = std::make_unique<NLQTMovie>(spec, false);
    NoteFrames(name, movie->GetMovie());
    auto media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
    media_[name] = std::move(media);
    return media_[name].get();
  }

  // A super track of the type with its media track: "A0:30 F15 T10/5 B5:20"
  // is clip A from frame 0 for 30 frames, a gap of 15, a transition of 10
  // with its cut at 5, clip B from frame 5 for 20.
  NLMediaTrack* Row(uint16_t type, const std::string& items) {
    auto track = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "T");
    track->SetType(type);
    std::istringstream in(items);
    std::string item;
    while (in >> item) track->AppendComponent(Item(type, item));
    track->UpdatePositions();
    NLMediaTrack* raw = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    return raw;
  }

  std::unique_ptr<NLComponent> Item(uint16_t type, const std::string& item) {
    EditRate rate{30, 1};
    if (item[0] == 'F')
      return std::make_unique<NLFillerClip>(rate, "Gap", std::atoi(item.c_str() + 1));
    if (item[0] == 'T') {
      auto t = std::make_unique<NLTransition>();
      t->SetEditRate(rate);
      t->SetLengthCount(std::atoi(item.c_str() + 1));
      t->SetCutPoint(std::atoi(item.c_str() + item.find('/') + 1));
      return t;
    }
    size_t colon = item.find(':');
    int32_t start = std::atoi(item.c_str() + 1);
    int32_t length = std::atoi(item.c_str() + colon + 1);
    NLMediaObject* media = media_.count(item[0]) ? media_[item[0]].get() : Source(item[0]);
    auto clip = std::make_unique<NLSourceClip>(rate, "Clip", length, start, media, 1);
    clip->SetType(type);
    return clip;
  }

  // Every composition frame of [0, frames) as the track shows it in the
  // middle of the frame (a source of another time scale may start its
  // frames a fraction of a unit away from ours).
  std::vector<std::string> Shown(Track track, int32_t frames) {
    std::vector<std::string> out;
    for (int32_t f = 0; f < frames; ++f) {
      std::vector<uint8_t> bytes = SampleBytesAt(track, f * kFrame + kFrame / 2);
      auto found = frames_.find(bytes);
      out.push_back(bytes.empty() ? "?" : found == frames_.end() ? "-" : found->second);
    }
    return out;
  }

  // The frames the sequence implies: for every composition frame the clip
  // that plays there and its source frame (the clip's first frame at its
  // edit point in: a transition shows as a cut), "?" where no clip with
  // media plays (a gap is empty time: the tracks under it show there).
  std::vector<std::string> Implied(NLMediaTrack* row, int32_t frames) {
    std::vector<std::string> out;
    for (int32_t f = 0; f < frames; ++f) {
      NLComponent* c = row->FindClipAtTime(f);
      auto* clip = dynamic_cast<NLSourceClip*>(c);
      std::string name = "?";
      if (clip) {
        int32_t s = 0, e = 0;
        clip->GetEditPointsInSequence(&s, &e);
        for (auto& [n, media] : media_)
          if (media.get() == clip->GetMediaObject())
            name = std::string(1, n) + std::to_string(clip->GetStart() + f - s);
      }
      out.push_back(name);
    }
    return out;
  }

  NLSuperTrack* Super(int32_t i) { return root_.GetSuperTrack(i); }

  testsupport::TempFolder folder_{"composition"};
  testsupport::FakeDocument doc_;
  NLNInputFilter root_;
  media::MovieLayerService layer_;
  media::MediaEngineService engine_;
  std::map<char, std::unique_ptr<NLMediaObject>> media_;

 private:
  void NoteFrames(char name, Movie movie) {
    Track video = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    ASSERT_NE(video, nullptr);
    TimeScale scale = GetMovieTimeScale(movie);
    size_t before = frames_.size();
    // The middle of each frame, whatever the movie's scale.
    for (int32_t f = 0; f < kSourceFrames; ++f)
      frames_[SampleBytesAt(video, MovieTime((2 * int64_t(f) + 1) * scale / 60))] =
          std::string(1, name) + std::to_string(f);
    ASSERT_EQ(frames_.size(), before + kSourceFrames) << "frames of " << name << " repeat";
  }
  FrameTable frames_;
};

}  // namespace compositiontest
