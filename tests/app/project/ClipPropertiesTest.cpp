// The property sheet's texts: the tracks page's line for each kind of
// track, sound format names, the size, and the media files listed once.
#include <gtest/gtest.h>

#include "app/project/ClipProperties.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

TEST(ClipProperties, TrackLines) {
  ui::UiTestApp::Get(testsupport::AppDir());
  TrackInfo video{FourCC("vide"), "DV - NTSC", 24, 29.97};
  TrackInfo grey{FourCC("vide"), std::string(40, 'c'), 40, 25};
  TrackInfo sound{FourCC("soun"), "", 0, 0, FourCC("twos"), 16, 48000, 2};
  TrackInfo mono{FourCC("soun"), "", 0, 0, FourCC("ima4"), 4, 32000, 1};
  TrackInfo timecode{FourCC("tmcd"), "", 0, 30};
  struct Case {
    TrackInfo track;
    std::string line;
  } cases[] = {
      {video, "Video\tDV - NTSC\t24\t29.97"},
      // Grey levels show their own depth; the name is cut at 26 characters.
      {grey, "Video\t" + std::string(26, 'c') + "\t8\t25.00"},
      {sound, "Sound\t16-bit PCM\t16\t48000 Hz, Stereo"},
      {mono, "Sound\tima4\t4\t32000 Hz, Mono"},
      {timecode, "Timecode\t\t\t30.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackLine(c.track), c.line);

  EXPECT_EQ(SoundFormatName(0), "Uncompressed");
  EXPECT_EQ(SoundFormatName(FourCC("sowt")), "16-bit PCM");
  EXPECT_EQ(SoundFormatName(0x6D730011), "IMA ADPCM");
  EXPECT_EQ(SoundFormatName(FourCC("dvca")), "DV Audio");
  EXPECT_EQ(SoundFormatName(0x01020304), "????");
  EXPECT_EQ(MediaSizeText(1023), "0 KB");
  EXPECT_EQ(MediaSizeText(5 * 1024 + 1000), "5 KB");
  EXPECT_EQ(DistinctMediaPaths({"/a.mov", "/b.mov", "/a.mov", "", std::string(300, 'x'),
                                std::string(270, 'x')}),
            (std::vector<std::string>{"/a.mov", "/b.mov", std::string(260, 'x')}));
}

}  // namespace
