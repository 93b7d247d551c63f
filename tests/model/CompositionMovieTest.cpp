// The steps that turn clips into segments of the composition movie, over a
// fake movie layer that keeps movies as records and logs what is done.
#include "ModelTestSupport.h"

#include "model/CompositionMovieSteps.h"
#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLSuperTrack.h"
#include "movie/MovieErrors.h"

using namespace modeltest;

namespace {

struct Track {
  uint32_t type = kVideoMediaType;
  int32_t duration = 0;
  int32_t mediaScale = 600;
  uint32_t rate = 0;
  bool enabled = true;
  NLSuperTrack* super = nullptr;
};

struct Movie {
  int32_t scale = 600;
  int32_t duration = 0;
  std::vector<Track*> tracks;
  bool copy = false;
};

class FakeLayer : public NLMovieLayer {
 public:
  Movie* NewMovie(int32_t duration, std::vector<Track> tracks, int32_t scale = 600) {
    movies.push_back(std::make_unique<Movie>());
    Movie* m = movies.back().get();
    m->scale = scale;
    m->duration = duration;
    for (Track& t : tracks) {
      trackStore.push_back(std::make_unique<Track>(t));
      m->tracks.push_back(trackStore.back().get());
    }
    return m;
  }
  Movie* Copy(Movie* from, int32_t duration) {
    std::vector<Track> tracks;
    for (Track* t : from->tracks) tracks.push_back(*t);
    Movie* m = NewMovie(duration, tracks, from->scale);
    m->copy = true;
    return m;
  }
  static Movie* M(NLMovieRef r) { return static_cast<Movie*>(r); }
  static Track* T(NLTrackRef r) { return static_cast<Track*>(r); }
  Track* FirstOf(Movie* m, uint32_t type) {
    for (Track* t : m->tracks)
      if (t->type == type) return t;
    return nullptr;
  }

  NLMovieRef MovieOf(NLDigitalData& data) override { return sources[&data]; }
  NLMovieRef BlankMovie() override { return blank; }
  int32_t MovieTimeScale(NLMovieRef m) override { return M(m)->scale; }
  int32_t MovieDuration(NLMovieRef m) override { return M(m)->duration; }
  bool MovieHasTrackOfType(NLMovieRef m, uint32_t type) override { return FirstOf(M(m), type); }
  NLTrackRef FindComponentMediaTrack(NLComponent& c, NLMovieRef m) override {
    return FirstOf(M(m), c.GetType() == 2 ? kSoundMediaType : kVideoMediaType);
  }
  NLTrackRef FindTrackForSuperTrack(NLMovieRef m, NLSuperTrack* s) override {
    for (Track* t : M(m)->tracks)
      if (t->super == s) return t;
    return nullptr;
  }
  NLTrackRef FindNextTrackOfType(NLMovieRef m, uint32_t type, int32_t, int32_t* index) override {
    *index = 1;
    return FirstOf(M(m), type);
  }
  void KeepOnlyTracksOfType(NLMovieRef m, uint32_t type) override {
    std::erase_if(M(m)->tracks, [&](Track* t) { return t->type != type; });
  }
  void IsolateComponentMediaTracks(NLComponent& c, NLMovieRef m) override {
    KeepOnlyTracksOfType(m, c.GetType() == 2 ? kSoundMediaType : kVideoMediaType);
  }
  NLMovieRef CopySegment(NLDigitalData& data, int32_t, int32_t length) override {
    log.push_back("copy " + std::to_string(length));
    return Copy(M(sources[&data]), length);
  }
  NLMovieRef DuplicateMovie(NLMovieRef m) override { return Copy(M(m), M(m)->duration); }
  void SetStillImageDuration(NLMovieRef m, int32_t d) override { M(m)->duration = d; }
  void SetMovieBox(NLMovieRef, int16_t, int16_t, int16_t r, int16_t b) override {
    log.push_back("box " + std::to_string(r) + "x" + std::to_string(b));
  }
  NLTrackRef MovieIndTrack(NLMovieRef m, int32_t i) override { return M(m)->tracks[size_t(i - 1)]; }
  uint32_t TrackMediaType(NLTrackRef t) override { return T(t)->type; }
  int32_t TrackDuration(NLTrackRef t) override { return T(t)->duration; }
  int32_t MediaTimeScale(NLTrackRef t) override { return T(t)->mediaScale; }
  void SetMediaTimeScale(NLTrackRef t, int32_t s) override { T(t)->mediaScale = s; }
  long GetFirstDescriptionWord32(NLTrackRef t, uint32_t* v) override {
    *v = T(t)->rate;
    return 0;
  }
  long SetFirstDescriptionWord32(NLTrackRef t, uint32_t v) override {
    T(t)->rate = v;
    return 0;
  }
  bool TrackEnabled(NLTrackRef t) override { return T(t)->enabled; }
  void SetTrackEnabled(NLTrackRef t, bool on) override { T(t)->enabled = on; }
  void CopyTrackSettings(NLTrackRef, NLTrackRef to) override { T(to)->enabled = true; }
  void SetTrackSuperTrack(NLTrackRef t, NLSuperTrack* s) override { T(t)->super = s; }
  void InsertEmptyTrackSegment(NLTrackRef, int32_t time, int32_t length) override {
    log.push_back("empty " + std::to_string(time) + "+" + std::to_string(length));
  }
  void ScaleTrackSegment(NLTrackRef t, int32_t, int32_t from, int32_t to) override {
    log.push_back("scale " + std::to_string(from) + "->" + std::to_string(to));
    T(t)->duration = to;
  }
  void InsertTrackSegment(NLTrackRef, NLTrackRef, int32_t, int32_t length, int32_t at) override {
    log.push_back("insert " + std::to_string(at) + "+" + std::to_string(length));
  }
  NLMovieRef ConvertSoundRate(NLTrackRef, int32_t start, int32_t length, int32_t scale,
                              int32_t rate) override {
    log.push_back("convert " + std::to_string(start) + "+" + std::to_string(length) + " " +
                  std::to_string(scale) + "->" + std::to_string(rate));
    const int32_t frames = int32_t(int64_t(length) * rate / scale);
    Movie* m = NewMovie(frames, {{kSoundMediaType, frames, rate, uint32_t(rate)}}, rate);
    m->copy = true;
    return m;
  }
  void RefreshTrack(NLTrackRef) override { log.push_back("refresh"); }
  void DisposeTrack(NLTrackRef) override { log.push_back("dispose"); }
  long TakeMoviesError() override { return 0; }

  std::map<NLDigitalData*, NLMovieRef> sources;
  NLMovieRef blank = nullptr;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Movie>> movies;
  std::vector<std::unique_ptr<Track>> trackStore;
};

class CompositionMovie : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    SetMovieLayer(&layer_);
    doc_.top = &root_;
    composition_ = layer_.NewMovie(0, {});
  }
  void TearDown() override {
    doc_.top = nullptr;
    ModelTest::TearDown();
  }
  // A super track of the type in the root, with the items on its media track.
  NLMediaTrack* Row(uint16_t type, const std::string& items) {
    auto track = MakeTrack(items);
    track->SetType(type);
    NLMediaTrack* raw = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    return raw;
  }
  // A media object whose movie is `movie` in the fake layer.
  NLMediaObject* Media(Movie* movie, bool placeholder = false) {
    auto data = std::make_unique<FakeMovie>("m", placeholder);
    layer_.sources[data.get()] = movie;
    auto media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(data)));
    media_.push_back(std::move(media));
    return media_.back().get();
  }

  FakeLayer layer_;
  NLNInputFilter root_;
  Movie* composition_ = nullptr;
  std::vector<std::unique_ptr<NLMediaObject>> media_;
};

}  // namespace

TEST_F(CompositionMovie, GapsAndSpeedChangesGiveOnlyALength) {
  NLMediaTrack* row = Row(1, "F40");
  NLMovieRef movie = nullptr;
  int32_t start = 0, length = 0;
  EXPECT_FALSE(GetClipMediaSegment(row->GetNthComponent(1), composition_, &movie, &start, &length));
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(length, 800);
  length = 10;
  GetClipMediaSegment(row->GetNthComponent(1), composition_, &movie, &start, &length);
  EXPECT_EQ(length, 200);

  auto slow = std::make_unique<NLAttributeFilter>();
  slow->SetPlayRate(0.5f);
  slow->SetLengthCount(30);
  slow->AddTrackForComponent(new NLSourceClip(EditRate{30, 1}, "c", 15, 0, nullptr, 1), true, 1);
  NLComponent* wrapped = row->AppendComponent(std::move(slow));
  length = 0;
  EXPECT_FALSE(GetClipMediaSegment(wrapped, composition_, &movie, &start, &length));
  EXPECT_EQ(length, 600);
}

TEST_F(CompositionMovie, MissingMediaIsTakenInTheCompositionsTime) {
  NLMediaTrack* row = Row(1, "C40");
  auto* clip = static_cast<NLSourceClip*>(row->GetNthComponent(1));
  clip->SetMediaObject(Media(layer_.NewMovie(6000, {{kVideoMediaType, 6000}}), true));
  NLMovieRef movie = nullptr;
  int32_t start = 0, length = 0;
  EXPECT_FALSE(GetClipMediaSegment(clip, composition_, &movie, &start, &length));
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 800);
}

TEST_F(CompositionMovie, SoundIsConformedOnPrivateCopies) {
  NLMediaTrack* row = Row(2, "C40 C40 C40");
  NLSuperTrack* super = static_cast<NLSuperTrack*>(root_.GetTrack(1));
  Track* out = layer_.NewMovie(0, {{kSoundMediaType, 0, 600, 0}})->tracks[0];
  composition_->tracks.push_back(out);
  out->super = super;
  Movie* at48 =
      layer_.NewMovie(6000, {{kVideoMediaType, 6000}, {kSoundMediaType, 6000, 48000, 48000}});
  Movie* at44 = layer_.NewMovie(6000, {{kSoundMediaType, 6000, 44100, 44100}});
  for (int k = 1; k <= 3; ++k) {
    row->GetNthComponent(k)->SetType(2);
    static_cast<NLSourceClip*>(row->GetNthComponent(k))
        ->SetMediaObject(Media(k == 2 ? at44 : at48));
  }

  // The first clip on an empty track gives the track its time scale.
  NLMovieRef movie = nullptr;
  int32_t start = 0, length = 0;
  EXPECT_TRUE(GetClipMediaSegment(row->GetNthComponent(1), composition_, &movie, &start, &length));
  EXPECT_TRUE(FakeLayer::M(movie)->copy);
  EXPECT_EQ(FakeLayer::M(movie)->tracks.size(), 1u);
  EXPECT_EQ(out->mediaScale, 48000);
  out->duration = 800;
  out->rate = 48000;
  // A clip of another rate plays from a copy converted to the track's rate.
  start = length = 0;
  EXPECT_TRUE(GetClipMediaSegment(row->GetNthComponent(2), composition_, &movie, &start, &length));
  Track* copied = FakeLayer::M(movie)->tracks[0];
  EXPECT_EQ(copied->mediaScale, 48000);
  EXPECT_EQ(copied->rate, 48000u);
  EXPECT_EQ(at44->tracks[0]->rate, 44100u);  // its own movie is untouched
  // A clip of the same rate plays from its own movie.
  start = length = 0;
  EXPECT_FALSE(GetClipMediaSegment(row->GetNthComponent(3), composition_, &movie, &start, &length));
  EXPECT_EQ(movie, at48);
  EXPECT_EQ(out->super, super);
  NLTrackRef track = nullptr;
  start = length = 0;
  GetClipMediaTrack(row->GetNthComponent(3), composition_, &movie, &track, &start, &length,
                    kSoundMediaType);
  EXPECT_EQ(track, at48->tracks[1]);

  // Counted at its sound's own rate: a clip from a requested start, and a
  // clip of another rate, all its samples converted, for as long as it
  // lasts at the track's rate.
  int32_t scale = 0;
  start = 80 + 3;
  length = 0;
  EXPECT_FALSE(GetClipMediaSegment(row->GetNthComponent(3), composition_, &movie, &start, &length,
                                   &scale));
  EXPECT_EQ(scale, 48000);
  EXPECT_EQ(start, 4800);
  EXPECT_EQ(length, 64000 - 4800);
  start = length = 0;
  EXPECT_TRUE(GetClipMediaSegment(row->GetNthComponent(2), composition_, &movie, &start, &length,
                                  &scale));
  EXPECT_EQ(scale, 48000);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 64000);
  EXPECT_EQ(layer_.log.back(), "convert 0+58800 44100->48000");
  EXPECT_EQ(at44->tracks[0]->rate, 44100u);

  // A clip from the start of a captured tape (its media at 29.97 from
  // timecode frame 108012) placed in this 30 fps sequence, which counts it
  // from 108120: its sound starts at the media's first sample, not 4 ms
  // before it (a negative start that failed the whole drop).
  NLMediaObject* tape = Media(at48);
  tape->SetEditRate(EditRate{2997, 100});
  tape->NLComponent::SetPhysStart(108012);
  tape->NLComponent::SetPhysLength(200);
  auto* captured = static_cast<NLSourceClip*>(row->GetNthComponent(3));
  captured->SetMediaObject(tape);
  captured->SetStart(108120);
  start = length = 0;
  EXPECT_FALSE(GetClipMediaSegment(captured, composition_, &movie, &start, &length, &scale));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 64000);
  // Ten frames on, ten of the sequence's frames of sound on.
  captured->SetStart(108130);
  start = length = 0;
  GetClipMediaSegment(captured, composition_, &movie, &start, &length, &scale);
  EXPECT_EQ(start, 16000);
}

// An NTSC clip of the project's sound rate plays as many samples as the
// programme's sound has where it lies, from its in point's own: the 12
// frames from source frame 10 are 19,219 samples of the source
// (16,016..35,235), placed at frame 64 they are 19,220 of the programme
// (102,502..121,722); a sample fewer would be filled from whatever the
// track's media holds next. A stretch of the clip likewise.
TEST_F(CompositionMovie, SoundOfTheProjectsRatePlaysAsManySamplesAsItsPlaceInTheProgramme) {
  const EditRate ntsc{2997, 100};
  root_.SetEditRate(ntsc);
  auto row = std::make_unique<NLMediaTrack>(nullptr, ntsc, "A1");
  row->SetType(2);
  row->AppendComponent(std::make_unique<NLFillerClip>(ntsc, "Gap", 64));
  auto clip = std::make_unique<NLSourceClip>(ntsc, "Clip", 12, 10, nullptr, 1);
  clip->SetType(2);
  NLSourceClip* placed = clip.get();
  row->AppendComponent(std::move(clip));
  row->UpdatePositions();
  root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), 2));
  Track* out = layer_.NewMovie(0, {{kSoundMediaType, 0, 48000, 48000}})->tracks[0];
  composition_->tracks.push_back(out);
  out->super = static_cast<NLSuperTrack*>(root_.GetTrack(1));
  out->duration = 6400;
  Movie* source = layer_.NewMovie(6000, {{kSoundMediaType, 6000, 48000, 48000}}, 2997);
  NLMediaObject* media = Media(source);
  media->SetEditRate(ntsc);
  placed->SetMediaObject(media);
  const struct {
    int32_t start, length;
    int32_t samplesFrom, samples;
  } stretches[] = {
      {0, 0, 16016, 19220},   // the whole clip
      {70, 6, 25626, 9610},   // its last six frames: 112,112..121,722 of the programme
      {66, 2, 19220, 3203},   // two frames inside it: 105,706..108,909
  };
  for (const auto& k : stretches) {
    NLMovieRef movie = nullptr;
    int32_t start = k.start, length = k.length, scale = 0;
    GetClipMediaSegment(placed, composition_, &movie, &start, &length, &scale);
    EXPECT_EQ(scale, 48000);
    EXPECT_EQ(start, k.samplesFrom) << "from frame " << k.start;
    EXPECT_EQ(length, k.samples) << "from frame " << k.start;
  }
}

TEST_F(CompositionMovie, StillsAreExtendedOnACopy) {
  NLMediaTrack* row = Row(1, "");
  Movie* still = layer_.NewMovie(20, {{kVideoMediaType, 20}});
  auto picture = std::make_unique<NLPictClip>(EditRate{30, 1}, "p", 40, 0, Media(still), 1);
  NLComponent* placed = row->AppendComponent(std::move(picture));
  NLMovieRef movie = nullptr;
  int32_t start = 0, length = 0;
  EXPECT_TRUE(GetClipMediaSegment(placed, composition_, &movie, &start, &length));
  EXPECT_NE(movie, still);
  EXPECT_EQ(FakeLayer::M(movie)->duration, 800);
  EXPECT_EQ(still->duration, 20);
}

TEST_F(CompositionMovie, GapsOfTheMovieTracks) {
  Track sound{kSoundMediaType, 100};
  AddTrackOfSameType(&sound, 100, 30);
  EXPECT_TRUE(layer_.log.empty());
  AddTrackOfSameType(&sound, 50, 30);
  EXPECT_EQ(layer_.log, std::vector<std::string>({"empty 50+30"}));
  layer_.log.clear();
  layer_.blank = layer_.NewMovie(10, {{kVideoMediaType, 10}});
  Track video{kVideoMediaType, 0};
  AddTrackOfSameType(&video, 40, 30);
  // A picture track's gap is empty time too, so that the tracks under it
  // show there; it is made even past the track's end.
  EXPECT_EQ(layer_.log, std::vector<std::string>({"empty 40+30"}));
}

TEST_F(CompositionMovie, RefreshesAndNoticesReachTheRenderer) {
  Row(1, "C10");
  auto* super = static_cast<NLSuperTrack*>(root_.GetTrack(1));
  RefreshCompositionTrack(super);  // no composition movie yet
  EXPECT_TRUE(layer_.log.empty());
  doc_.compositionMovie = composition_;
  composition_->tracks.push_back(layer_.NewMovie(0, {{kVideoMediaType, 0}})->tracks[0]);
  composition_->tracks[0]->super = super;
  RefreshCompositionTrack(super);
  BroadcastRenderNotice(nullptr);
  DisposeCompositionTrack(super);
  DisposeCompositionTrack(nullptr);  // no track of its own: nothing
  EXPECT_EQ(layer_.log, std::vector<std::string>({"refresh", "dispose"}));
  EXPECT_EQ(doc_.notices, std::vector<long>({kNoticeTrackRefreshed, kNoticeRenderArgument,
                                             kNoticeTrackRefreshed}));
}

// Before the media engine installs its layer no data is a movie, and the
// steps that need one fail with the model's error instead of reaching a
// layer that is not there.
TEST_F(CompositionMovie, WithoutAMovieLayerTheStepsFail) {
  SetMovieLayer(nullptr);
  NLMediaTrack* row = Row(2, "F40");
  NLComponent* gap = row->GetNthComponent(1);
  Track track{kSoundMediaType, 100};
  NLMovieRef movie = nullptr;
  NLTrackRef found = nullptr;
  int32_t start = 0, length = 0;
  const std::function<void()> steps[] = {
      [&] { GetClipMediaSegment(gap, composition_, &movie, &start, &length); },
      [&] {
        GetClipMediaTrack(gap, composition_, &movie, &found, &start, &length, kSoundMediaType);
      },
      [&] { TracksHaveSameSampleRate(&track, &track); },
      [&] { AddTrackOfSameType(&track, 0, 30); },
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(ErrorOf(steps[i]), cantFindHandler) << "step " << i;

  NLMediaTrack* clips = Row(2, "C40");
  auto* clip = static_cast<NLSourceClip*>(clips->GetNthComponent(1));
  clip->SetMediaObject(Media(layer_.NewMovie(6000, {{kSoundMediaType, 6000}})));
  EXPECT_FALSE(GetClipMediaSegment(clip, composition_, &movie, &start, &length));
  EXPECT_EQ(movie, nullptr);  // its media is no movie: it gives a length only

  doc_.compositionMovie = composition_;
  auto* super = static_cast<NLSuperTrack*>(root_.GetTrack(1));
  EXPECT_EQ(ErrorOf([&] { RefreshCompositionTrack(super); }), 0);  // no track is known
  EXPECT_TRUE(layer_.log.empty());
}
