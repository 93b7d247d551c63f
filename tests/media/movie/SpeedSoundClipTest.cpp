// A clip of real sound under a speed filter on a sound row: the row's
// answer is the clip's sound stretched by the inverse of the speed, at a
// pitch changed by the same factor.
#include "CompositionFixture.h"

#include "media/movie/MovieSoundSegments.h"
#include "model/NLAttributeFilter.h"
#include "movie/SoundHeaders.h"

using namespace compositiontest;

namespace {

class SpeedSoundClip : public CompositionFixture {};

// The frames of a sound resource and the pitch of its square wave from the
// sign changes of its first channel, away from the ends.
double Pitch(Handle sound, long* framesOut) {
  movie::SoundHeaderInfo info;
  if (movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*sound),
                                size_t(GetHandleSize(sound)), &info) != noErr ||
      info.sampleSize != 16 || info.bytesPerFrame == 0)
    return -1;
  const long frames = long(info.dataBytes / info.bytesPerFrame);
  *framesOut = frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*sound) + info.dataOffset;
  auto at = [&](long k) { return int16_t(uint16_t(bytes[k * info.bytesPerFrame] << 8 |
                                                  bytes[k * info.bytesPerFrame + 1])); };
  const long from = frames / 10, to = frames - frames / 10;
  int crossings = 0;
  for (long k = from + 1; k < to; ++k)
    if ((at(k) >= 0) != (at(k - 1) >= 0)) ++crossings;
  return crossings / 2.0 / (double(to - from) / double(info.sampleRate >> 16));
}

TEST_F(SpeedSoundClip, AClipUnderASpeedFilterPlaysItsSoundAtTheChangedRate) {
  MovieSoundSegments segments;
  SetSoundSegments(&segments);
  struct Case {
    float rate;
    double pitch;  // of the 100 Hz source
  } cases[] = {{1.0f, 100.0}, {0.5f, 50.0}, {2.0f, 200.0}};
  NLMediaTrack* row = Row(2, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto filter = std::make_unique<NLAttributeFilter>(EditRate{30, 1}, "speed");
    filter->SetInput(Item(2, "A0:60").release());
    filter->GetTrack(1)->SetType(2);
    filter->SetPlayRate(c.rate);
    NLComponent* placed = row->AppendComponent(std::move(filter));
    row->UpdatePositions();
    // Ten frames of sound data asked of the row at its start.
    int16_t kind = 5;
    intptr_t out = 0;
    TimeValue time{0, {30, 1}}, length{10, {30, 1}};
    NLRequest record;
    Super(1)->DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, &record);
    ASSERT_EQ(kind, 5);
    ASSERT_NE(out, 0);
    Handle sound = reinterpret_cast<Handle>(out);
    long frames = 0;
    EXPECT_NEAR(Pitch(sound, &frames), c.pitch, c.pitch * 0.05);
    // Ten frames of the row are a third of a second at any speed.
    EXPECT_NEAR(frames, 16000, 1700);
    DisposeHandle(sound);
    row->RemoveComponent(placed);
  }
  SetSoundSegments(nullptr);
}

}  // namespace
