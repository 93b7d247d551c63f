// The test support starts tools from their words when the shell would only
// have split and unquoted them, and keeps what ffmpeg makes between tests:
// neither may change what a test sees.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/DecodeInProcess.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/MediaCache.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace testsupport {
namespace {

// The words the shell makes of a command, or none when it must run it.
TEST(ShellWords, AreTheShellsOwnOrLeftToIt) {
  const std::vector<std::string> kShell = {"<shell>"};
  const struct {
    const char* command;
    std::vector<std::string> words;
  } kCases[] = {
      {"ffmpeg -v error -i 'a b.mov' -f null -", {"ffmpeg", "-v", "error", "-i", "a b.mov", "-f", "null", "-"}},
      {"ffmpeg  -vf 'select=eq(n\\,3)'\t-x", {"ffmpeg", "-vf", "select=eq(n\\,3)", "-x"}},
      {"ffmpeg -i 'it'\\''s.mov'", {"ffmpeg", "-i", "it's.mov"}},
      {"ffmpeg -af 'pan=mono|c0=c0' ''", {"ffmpeg", "-af", "pan=mono|c0=c0", ""}},
      {"echo \"a \\\"b\\\" \\x\" c\\ d", {"echo", "a \"b\" \\x", "c d"}},
      {"ffmpeg -i sine=sample_rate=48000 x=1", {"ffmpeg", "-i", "sine=sample_rate=48000", "x=1"}},
      {"ffmpeg -i a | cat", kShell},
      {"ffmpeg -i a >/dev/null", kShell},
      {"ffmpeg -i a 2>&1", kShell},
      {"ffmpeg -i a; rm b", kShell},
      {"ffmpeg -i $HOME/a", kShell},
      {"ffmpeg -i \"$HOME\"", kShell},
      {"ffmpeg -i `x`", kShell},
      {"ffmpeg -i *.mov", kShell},
      {"ffmpeg -i ~/a", kShell},
      {"ffmpeg -i a # comment", kShell},
      {"LANG=C ffmpeg", kShell},
      {"command -v x\nls", kShell},
      {"ffmpeg -i 'open", kShell},
      {"ffmpeg -i a\\", kShell},
      {"", kShell},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words;
    if (!ShellWords(c.command, &words)) words = kShell;
    EXPECT_EQ(words, c.words) << c.command;
  }
}

// What a command prints and how it ends are the same run from its words or
// by the shell: its errors in the output of RunShell, not in ToolOutput's.
TEST(RunShell, AnswersWhatTheCommandPrintedAndHowItEnded) {
  const struct {
    const char* command;
    const char* printed;
    bool ok;
  } kCases[] = {
      {"printf '%s|' a 'b c' ''", "a|b c||", true},
      {"printf '%s|' a 'b c' '' | tr '|' ,", "a,b c,,", true},
      {"sh -c 'echo out; echo err >&2; exit 3'", "out\nerr\n", false},
      {"sh -c 'echo out; echo err >&2' >/dev/null", "", true},
      {"sh -c 'echo out >&2' 2>/dev/null", "out\n", true},
      {"false", "", false},
  };
  for (const auto& c : kCases) {
    bool ok = !c.ok;
    EXPECT_EQ(RunShell(c.command, &ok), c.printed) << c.command;
    EXPECT_EQ(ok, c.ok) << c.command;
  }
  bool ok = true;
  EXPECT_NE(RunShell("no-such-tool-anywhere --x", &ok).find("not found"), std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(HaveTool("sh"));
  EXPECT_FALSE(HaveTool("no-such-tool-anywhere"));
  const std::vector<uint8_t> out = ToolOutput("sh -c 'printf out; echo err >&2'", &ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "out");
  EXPECT_TRUE(ok);
}

// A file ffmpeg made is kept under what made it and handed out again as a
// copy of its own; other media, or media ffmpeg failed to make, is not.
class MadeMediaKept : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    const char* was = getenv("MONTAQ_TEST_MEDIA_CACHE");
    had_ = was != nullptr;
    if (had_) was_ = was;
    setenv("MONTAQ_TEST_MEDIA_CACHE", cache_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("MONTAQ_TEST_MEDIA_CACHE", was_.c_str(), 1);
    else unsetenv("MONTAQ_TEST_MEDIA_CACHE");
  }
  // The kept files' names, without their kinds.
  std::vector<std::string> Kept() const {
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(cache_.path()))
      if (entry.path().extension() == ".media") kept.push_back(entry.path().stem().string());
    std::sort(kept.begin(), kept.end());
    return kept;
  }
  TempFolder cache_{"kept"};
  TempFolder own_{"made"};
  bool had_ = false;
  std::string was_;
};

TEST_F(MadeMediaKept, IsHandedOutAsACopyOfItsOwn) {
  const MediaSpec spec = SoundFile(8000, "0.1");
  std::string said;
  ASSERT_TRUE(MakeMedia(own_ / "a.wav", spec, &said)) << said;
  const std::vector<uint8_t> made = ReadFileBytes(own_ / "a.wav");
  ASSERT_FALSE(made.empty());
  ASSERT_EQ(Kept().size(), 1u);
  const std::string kept = cache_ / (Kept()[0] + ".media");
  EXPECT_EQ(ReadFileBytes(kept), made);
  // Made again elsewhere: the kept bytes, whatever the test did to its copy.
  std::ofstream(own_ / "a.wav", std::ios::trunc) << "changed";
  ASSERT_TRUE(MakeMedia(own_ / "b.wav", spec, &said)) << said;
  EXPECT_EQ(said, MediaCommand(own_ / "b.wav", spec) + "\n");
  EXPECT_EQ(ReadFileBytes(own_ / "b.wav"), made);
  EXPECT_EQ(ReadFileBytes(kept), made);
  // It is the kept file that is handed out (no new run of ffmpeg).
  std::ofstream(kept, std::ios::trunc) << "kept";
  ASSERT_TRUE(MakeMedia(own_ / "c.wav", spec));
  EXPECT_EQ(ReadFileText(own_ / "c.wav"), "kept");
  EXPECT_EQ(Kept().size(), 1u);
}

// What ffmpeg made while it complained (a DV stream's writer short of
// sound leaves out the last frames, and says so) is kept too, with its
// words, and they come with every copy handed out.
TEST_F(MadeMediaKept, IsKeptWithWhatTheToolSaidWhileMakingIt) {
  const MediaSpec spec =
      DVStream(kPAL).Frames(8).Sound(48000).SoundSource("aevalsrc=exprs=0.1|0.1:s=48000:d=0.2");
  std::string said;
  ASSERT_TRUE(MakeMedia(own_ / "a.dv", spec, &said)) << said;
  const std::string command = MediaCommand(own_ / "b.dv", spec) + "\n";
  ASSERT_NE(said.find("Insufficient audio"), std::string::npos) << said;
  const std::string words = said.substr(said.find('\n') + 1);
  ASSERT_EQ(Kept().size(), 1u);
  std::ofstream(cache_ / (Kept()[0] + ".media"), std::ios::trunc) << "kept";
  std::string again;
  ASSERT_TRUE(MakeMedia(own_ / "b.dv", spec, &again));
  EXPECT_EQ(ReadFileText(own_ / "b.dv"), "kept");
  EXPECT_EQ(again, command + words);
  EXPECT_EQ(Kept().size(), 1u);
  // Its words lost, it is made anew.
  std::filesystem::remove(cache_ / (Kept()[0] + ".said"));
  ASSERT_TRUE(MakeMedia(own_ / "c.dv", spec, &again));
  EXPECT_NE(ReadFileText(own_ / "c.dv"), "kept");
  EXPECT_NE(again.find("Insufficient audio"), std::string::npos) << again;
}

TEST_F(MadeMediaKept, IsKeptByEverythingItsBytesDependOn) {
  ASSERT_TRUE(MakeMedia(own_ / "a.wav", SoundFile(8000, "0.1")));
  ASSERT_EQ(Kept().size(), 1u);
  std::ofstream(cache_ / (Kept()[0] + ".media"), std::ios::trunc) << "kept";
  // Another length, another container, other pictures copied: made anew.
  ASSERT_TRUE(MakeMedia(own_ / "b.wav", SoundFile(8000, "0.2")));
  EXPECT_NE(ReadFileText(own_ / "b.wav"), "kept");
  ASSERT_TRUE(MakeMedia(own_ / "c.aiff", SoundFile(8000, "0.1").Codec("pcm_s16be")));
  ASSERT_TRUE(MakeMedia(own_ / "c.au", SoundFile(8000, "0.1").Codec("pcm_s16be")));
  EXPECT_NE(ReadFileBytes(own_ / "c.au"), ReadFileBytes(own_ / "c.aiff"));
  EXPECT_EQ(Kept().size(), 4u);
  ASSERT_TRUE(MakeMedia(own_ / "p.avi", DVMovie().Frames(2)));
  ASSERT_TRUE(MakeMedia(own_ / "q.avi", DVMovie().Frames(2).Filters(",negate")));
  ASSERT_TRUE(MakeMedia(own_ / "p.mov", CopiedPictures(own_ / "p.avi")));
  ASSERT_TRUE(MakeMedia(own_ / "q.mov", CopiedPictures(own_ / "q.avi")));
  EXPECT_EQ(StreamBytes(own_ / "q.mov"), StreamBytes(own_ / "q.avi"));
  EXPECT_NE(StreamBytes(own_ / "q.mov"), StreamBytes(own_ / "p.mov"));
  EXPECT_EQ(Kept().size(), 8u);
  // What ffmpeg fails to make is not kept.
  EXPECT_FALSE(MakeMedia(own_ / "x.wav", SoundFile(8000, "0.1").Codec("no_such_codec")));
  EXPECT_FALSE(MakeMedia(own_ / "none/x.wav", SoundFile(8000, "0.3")));
  EXPECT_EQ(Kept().size(), 8u);
  // With the folder set empty nothing is kept.
  setenv("MONTAQ_TEST_MEDIA_CACHE", "", 1);
  ASSERT_TRUE(MakeMedia(own_ / "d.wav", SoundFile(8000, "0.4")));
  EXPECT_EQ(Kept().size(), 8u);
}

// Pictures as "gray" and two channels of sound decoded in the process are
// the tool's bytes; a read the process cannot make as the tool does (mono
// sound) is left to it, and the readers still answer the tool's bytes.
TEST(ReadInProcess, GivesTheToolsBytesOrLeavesTheReadToIt) {
  const TempFolder folder("in-process");
  const struct {
    const char* name;
    MediaSpec spec;
    int height;
    bool soundInProcess;
  } kCases[] = {
      {"ntsc.dv", DVStream(kNTSC).Frames(6), 480, true},
      {"pal.mov", DVMovie(kPAL).Frames(5).Sound(48000, 2), 576, true},
      {"mono.mov", DVMovie(kNTSC).Frames(4).Sound(48000, 1), 480, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    std::string said;
    ASSERT_TRUE(MakeMedia(path, c.spec, &said)) << said;
    const size_t frameSize = size_t(720) * size_t(c.height);
    bool ok = false;
    const std::vector<uint8_t> pictures =
        ToolOutput("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:v -pix_fmt gray -f rawvideo -", &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> sound =
        ToolOutput("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -ac 2 -f s16le -", &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> decoded;
    const InProcessRead read = DecodeInProcess(
        path, frameSize, [&](const std::vector<uint8_t>& luma) { decoded.insert(decoded.end(), luma.begin(), luma.end()); },
        c.soundInProcess);
    ASSERT_TRUE(read.handled);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.said, "");
    EXPECT_EQ(decoded.size(), pictures.size());
    EXPECT_TRUE(decoded == pictures) << "the pictures differ from the tool's";
    if (c.soundInProcess) {
      EXPECT_EQ(read.samples.size() * 2, sound.size());
      EXPECT_TRUE(std::equal(sound.begin(), sound.end(), reinterpret_cast<const uint8_t*>(read.samples.data())))
          << "the sound differs from the tool's";
    } else {
      EXPECT_FALSE(DecodeInProcess(path, 0, nullptr, true).handled);
    }
    // The readers, whoever reads.
    const std::vector<int16_t> samples = DecodedSamples(path, "-ac 2");
    EXPECT_EQ(samples.size() * 2, sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), reinterpret_cast<const uint8_t*>(samples.data())));
    const FramesAndSamples both = DecodedFramesAndSamples(path, "gray", frameSize, "-ac 2");
    EXPECT_TRUE(both.ok) << both.said;
    EXPECT_EQ(both.frames.size() * frameSize, pictures.size());
    EXPECT_EQ(both.samples, samples);
  }
}

// The look at a file's streams made in the process shows what ffprobe
// shows, stream by stream; a file the libraries complain of is left to
// the tool, and Probe still answers the tool's words.
TEST(ReadInProcess, ShowsTheStreamsAsTheToolDoes) {
  const TempFolder folder("in-process-probe");
  const std::string entries = "stream=codec_type,avg_frame_rate,sample_rate,channels";
  const struct {
    const char* name;
    MediaSpec spec;
  } kCases[] = {
      {"ntsc.dv", DVStream(kNTSC).Frames(6)},
      {"pal.mov", DVMovie(kPAL).Frames(3).Sound(32000, 2)},
      {"quad.mov", DVMovie(kNTSC).Frames(3).Sound(48000, 4)},
      {"timecode.mov", DVMovie(kNTSC).Frames(3).Sound(48000, 2).Timecode("00:00:01;00")},
      {"mono.wav", SoundFile(44100, "0.1").Sound(44100, 1)},
      {"stereo.aiff", SoundFile(48000, "0.1").Codec("pcm_s16be")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    std::string said;
    ASSERT_TRUE(MakeMedia(path, c.spec, &said)) << said;
    bool ok = false;
    const std::string tool =
        RunShell("ffprobe -v error -show_entries " + entries + " -of default=nw=1 " + Quote(path), &ok);
    ASSERT_TRUE(ok) << tool;
    const InProcessProbe probe = StreamsInProcess(path);
    ASSERT_TRUE(probe.handled);
    EXPECT_EQ(probe.shown, tool);
    EXPECT_EQ(Probe(path, entries, "", "default=nw=1"), tool);
  }
  // Files the libraries cannot read: the tool's words, and its failure.
  const std::string torn = folder / "torn.dv";
  ASSERT_TRUE(MakeMedia(torn, DVStream(kNTSC).Frames(1)));
  std::filesystem::resize_file(torn, 60000);
  const std::string nothing = folder / "nothing.mov";
  std::ofstream(nothing) << "not a movie";
  for (const std::string& path : {torn, nothing}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(StreamsInProcess(path).handled);
    bool ok = true;
    const std::string shown = Probe(path, entries, "", "default=nw=1", &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(shown.find(path + ": Invalid data"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace testsupport
