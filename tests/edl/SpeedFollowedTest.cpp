// A clip's speed, set through the composition editor as the speed command
// sets it (slow motion, reverse), is followed by the exported list: each
// event plays the clip's source frames over its record range, with the
// speed on its M2 line.
#include "CMXColumns.h"
#include "EdlTestSupport.h"

namespace edltest {
namespace {

class SpeedFollowed : public SequenceFixture {};

TEST_F(SpeedFollowed, SlowMotionAndReverseReachTheList) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  NLMediaObject* a = Tape("A");
  Clip(1, 1, a, 0, 5);
  SpeedClip(1, 1, a, 10, 10, 0.5f);   // frames 10..19 over 20 frames
  SpeedClip(1, 1, a, 30, 10, -1.0f);  // frames 39 down to 30 over 10
  Clip(1, 1, a, 50, 5);
  NLEDLOptions options;
  options.videoTrack = 1;
  std::vector<std::string> m2;
  const std::string dir = TempDir("speed");
  const auto events = ReadCMX(Export(options, kEdlCMXNumbers, false, dir + "/l.edl"), 30, &m2);
  ASSERT_EQ(events.size(), 4u);
  const long want[4][4] = {{0, 5, 0, 5}, {10, 20, 5, 25}, {30, 40, 25, 35}, {50, 55, 35, 40}};
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(events[i].times[k], want[i][k]) << i << " " << k;
  ASSERT_EQ(m2.size(), 2u);
  EXPECT_EQ(m2[0], "001 015.0");
  EXPECT_EQ(m2[1], "001 -30.0");
}

// The M2 speed field keeps its five columns at every speed the speed
// command allows: as many decimals as give the speed back, and a speed too
// fast or too far in reverse for the field is written as the nearest it
// holds, with a note of the speed itself, and reported.
TEST_F(SpeedFollowed, EverySpeedKeepsTheM2Columns) {
  struct Case {
    int fps;
    float speed;
    const char* field;
    bool clamped;
  };
  const Case cases[] = {
      {30, 0.5f, "015.0", false},   {30, -1.0f, "-30.0", false}, {25, 0.01f, "00.25", false},
      {30, 0.01f, "000.3", false},  {25, 0.02f, "000.5", false}, {30, 33.0f, "990.0", false},
      {30, -4.0f, "-99.9", true},   {30, 34.0f, "999.9", true},  {30, 100.0f, "999.9", true},
      {25, -4.0f, "-99.9", true},   {25, 100.0f, "999.9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " " + std::to_string(c.speed));
    NewSequence(EditRate{c.fps, 1}, 1, 0, false);
    SpeedClip(1, 1, Tape("A"), 1000, 400, c.speed);
    NLEDLOptions o;
    o.videoTrack = 1;
    o.formatKind = kEdlCMXNames;
    const std::string dir = TempDir("speed-field");
    auto writer = EDLDialogState::MakeWriter(&document, o, c.fps == 25);
    writer->ExportEDL(dir + "/l.edl");
    const std::string text = ReadFile(dir + "/l.edl");
    std::vector<std::string> m2;
    ASSERT_EQ(ReadCMX(text, c.fps, &m2).size(), 1u);
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0], std::string("A ") + c.field);
    const auto& clamped = writer->GetSpeedsClamped();
    ASSERT_EQ(clamped.size(), c.clamped ? 1u : 0u);
    char note[64];
    std::snprintf(note, sizeof note, "* SPEED %.1f FPS WRITTEN AS %s\r\n",
                  double(c.speed) * c.fps, c.field);
    EXPECT_EQ(text.find(note) != std::string::npos, c.clamped) << text;
    if (c.clamped) {
      EXPECT_EQ(clamped[0].speed, c.speed);
      EXPECT_EQ(clamped[0].written, c.field);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace edltest
