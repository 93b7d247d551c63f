// The movie utilities over files, sound and output: temporary movie files
// and their clean-up, the files behind a movie's media, sound into and out
// of movies, sound resources parsed without reading past their bytes, and
// playing a range out through the DV output component.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MovieUtilitiesFixtures.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "support/FakeDocument.h"
#include "media/NLPixMap.h"
#include "toolbox/ByteOrder.h"

using namespace movieutiltest;
namespace fs = std::filesystem;

namespace {

// Every test runs against a scratch work folder of its own, so the same file names can come back
// in other tests. A test's locals are released first, then TearDown runs, and the members are
// destroyed last; handles in store therefore outlive the movies that read them.
class MovieFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs.SetWorkFolder(folder.path());
    // The global is borrowed for the length of a test. TearDown puts the old pointer back before
    // prefs is destroyed, so it is not left pointing into a dead fixture.
    saved = gPreferences;
    gPreferences = &prefs;
  }
  void TearDown() override {
    gPreferences = saved;
    MoviesResetForTests();
  }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec;
    PathToFSSpec(folder / name, &spec);
    return spec;
  }
  // A movie file of `frames` frames of 20, frame i holding the byte first + i.
  Movie FileMovie(const std::string& name, int frames, int first) {
    const FSSpec spec = Spec(name);
    int16_t ref = 0;
    Movie m = nullptr;
    // These checks are non-fatal because gtest's ASSERT macros need a function that returns void,
    // and this one returns the movie.
    EXPECT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
              noErr);
    // A null store sends the samples into the movie's own file. They are added before
    // AddMovieResource, so the resource written there describes them.
    AddTrack(m, {VideoMediaType, frames, 20, 600, 0, true, first}, nullptr);
    EXPECT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
    CloseMovieFile(ref);
    // The file is closed here but the movie is still open; the caller must dispose it, which the
    // tests do by wrapping it in OwnedMovie.
    return m;
  }

  testsupport::TempFolder folder{"movieutil"};
  CPSPreferences prefs;
  CPSPreferences* saved = nullptr;
  Store store;
};

TEST_F(MovieFiles, TempMoviesAreNumberedFromOneAndCleanedUpWithTheirFolder) {
  DeleteTempMovieFiles();  // none made: nothing happens
  const fs::path shared = fs::path(folder.path()) / "Nordix Temp Items";
  // The process id is a level of the path, so two processes that share a work folder both start at
  // number 1 without meeting.
  const fs::path temp = shared / std::to_string(long(getpid()));
  std::vector<OwnedMovie> movies;
  int16_t ref = 0;
  FSSpec spec;
  for (int i = 1; i <= 3; ++i) {
    // Only the second movie asks for a file reference number, which the block below needs to write
    // the movie resource. The vector keeps the three movies open, so their files are all in place
    // together.
    ASSERT_EQ(ErrorOf([&] { movies.emplace_back(MakeTempMovieFile(&spec, i == 2 ? &ref : nullptr)); }), 0);
    ASSERT_NE(movies.back(), nullptr);
    EXPECT_EQ(FSSpecPath(spec), (temp / ("r-tempMovie" + std::to_string(i) + ".tmp")).string());
    EXPECT_TRUE(fs::exists(FSSpecPath(spec)));
  }
  // The second keeps its data in its file and opens in other programs.
  AddTrack(movies[1].get(), {VideoMediaType, 3, 20}, nullptr);
  // Until this call the file holds samples but no description of them; the resource is what lets
  // another program find the track.
  ASSERT_EQ(AddMovieResource(movies[1].get(), ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  if (HaveTool("ffprobe")) {
    bool ok = false;
    const std::string out = testsupport::Probe((temp / "r-tempMovie2.tmp").string(), "stream=codec_type,nb_frames", "", "csv=p=0", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "video,3\n");
  }

  // The movies are released before their files are deleted, an order the later parts of this test
  // keep as well.
  movies.clear();
  DeleteTempMovieFiles();
  // Both levels must go: the folder of this process and the shared one above it, which is empty by
  // then.
  EXPECT_FALSE(fs::exists(shared));
  // Counting starts again.
  OwnedMovie again(MakeTempMovieFile(&spec));
  EXPECT_EQ(FSSpecPath(spec), (temp / "r-tempMovie1.tmp").string());
  again.reset();
  DeleteTempMovieFiles();
  EXPECT_FALSE(fs::exists(shared));

  // A file where the folder should be.
  std::ofstream(shared.string()) << "x";
  // A regular file holds the folder's name, so the folder cannot be made. The failure arrives as a
  // CTCLException, which ErrorOf turns into its number.
  EXPECT_EQ(ErrorOf([] { OwnedMovie m(MakeTempMovieFile()); }), dirNFErr);
  DeleteTempMovieFiles();
  EXPECT_TRUE(fs::is_regular_file(shared));  // nothing was made, so nothing is deleted
}

// Another process with the same work folder (here a child made before
// either has a temporary movie) makes, and deletes, its own temporary
// movies, never this one's.
TEST_F(MovieFiles, TempMoviesOfTwoProcessesInOneWorkFolderAreEachTheirOwn) {
  // The pipe orders the two processes. The child blocks in read until the parent has made its
  // movie and written one byte, so the child's deletion runs while the parent's file exists.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGALRM ends a child that is still waiting after 30 seconds. The child holds a copy of the
    // pipe's write end, so it would see no end of file if the parent left without writing.
    alarm(30);
    char c = 0;
    if (read(ready[0], &c, 1) == 1) {
      try {
        OwnedMovie theirs(MakeTempMovieFile());
        theirs.reset();
        DeleteTempMovieFiles();
      } catch (...) {
      }
    }
    // _exit skips destructors and exit handlers. An ordinary return would run the fixture's
    // clean-up in the child and remove the scratch folder the parent still uses; the catch above
    // keeps an exception from unwinding there too.
    _exit(0);
  }
  FSSpec spec;
  OwnedMovie mine(MakeTempMovieFile(&spec));
  ASSERT_EQ(write(ready[1], "x", 1), 1);
  int status = 0;
  // The parent waits until the child has finished deleting; checking for the file earlier could
  // pass before the deletion had even started.
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(fs::exists(FSSpecPath(spec)));
  mine.reset();
  DeleteTempMovieFiles();
}

TEST_F(MovieFiles, DataFilesAreCollectedOnceEach) {
  // The bytes tell the sources apart: frames of a.mov hold 1 to 5 and frames of b.mov hold 11 to
  // 15.
  OwnedMovie a(FileMovie("a.mov", 5, 1));
  OwnedMovie b(FileMovie("b.mov", 5, 11));
  // A movie in memory playing clips of both (as a composition's does).
  OwnedMovie comp(NewMovie(0));
  Track t = NewMovieTrack(comp.get(), 8 << 16, 8 << 16, 0);
  NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);
  Track other = NewMovieTrack(comp.get(), 8 << 16, 8 << 16, 0);
  NewTrackMedia(other, VideoMediaType, 600, nullptr, 0);
  Track srcA = GetMovieIndTrack(a.get(), 1), srcB = GetMovieIndTrack(b.get(), 1);
  // The arguments are source start, length and place in the target. The first track gets b's
  // frames 11 and 12 at 0 and a's frames 2 and 3 at 40; the other track gets b's frames 14 and 15
  // at 0.
  ASSERT_EQ(InsertTrackSegment(srcB, t, 0, 40, 0), noErr);
  ASSERT_EQ(InsertTrackSegment(srcA, t, 20, 40, 40), noErr);
  ASSERT_EQ(InsertTrackSegment(srcB, other, 60, 40, 0), noErr);
  EXPECT_EQ(FrameAt(comp.get(), 0), 11);
  EXPECT_EQ(FrameAt(comp.get(), 40), 2);

  NLFSSpecArray specs;
  const std::vector<std::string> files = CollectMovieDataFiles(comp.get(), &specs);
  // Three segments come from two files. b.mov is used twice but listed once, and the order is that
  // of first use: b before a.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(fs::equivalent(files[0], folder / "b.mov"));
  EXPECT_TRUE(fs::equivalent(files[1], folder / "a.mov"));
  ASSERT_EQ(specs.GetCount(), 2);
  FSSpec spec;
  // Specs count from 1 and the vector from 0, so spec 2 and files[1] are the same file.
  specs.GetSpec(2, &spec);
  EXPECT_EQ(FSSpecPath(spec), files[1]);
  // A movie whose samples are in its own file names that file; one in
  // memory names none.
  EXPECT_EQ(CollectMovieDataFiles(a.get()).size(), 1u);
  OwnedMovie memory(MakeMovie({{VideoMediaType, 2, 20}}, store));
  EXPECT_TRUE(CollectMovieDataFiles(memory.get()).empty());

  // The skip comes after the checks that need no tool, so those still run on a machine without
  // ffprobe.
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (const char* name : {"a.mov", "b.mov"}) {
    bool ok = false;
    const std::string out = testsupport::Probe(folder / name, "stream=codec_type,nb_frames", "", "csv=p=0", &ok);
    EXPECT_TRUE(ok) << name;
    // Both sources still hold their five frames after being used in the composition.
    EXPECT_EQ(out, "video,5\n") << name;
  }
}

// A sound resource of 16-bit mono samples: sample i is i * 7.
Handle RampSound(int frames, uint32_t rate) {
  // The header is written into an empty handle first, because only then is its length known; the
  // samples follow directly behind it. The caller disposes the handle.
  Handle h = NewHandle(0);
  int16_t headerLen = 0;
  EXPECT_EQ(SetupSndHeader(h, 1, rate << 16, 16, kSoundNotCompressed, kMiddleC,
                           (unsigned long)(frames * 2), &headerLen),
            noErr);
  // Growing a handle may move its block, so the loop below dereferences it afresh instead of
  // keeping a pointer from before.
  SetHandleSize(h, headerLen + frames * 2);
  // Samples are big-endian, two bytes each. Products above 32767 (from sample 4682 on) keep their
  // bits and would read as negative 16-bit values.
  for (int i = 0; i < frames; ++i)
    toolbox::WriteU16BE(reinterpret_cast<uint8_t*>(*h) + headerLen + 2 * i, uint16_t(i * 7));
  return h;
}

TEST_F(MovieFiles, SoundGoesIntoMoviesInParallelAndComesOutAsASoundResource) {
  OwnedMovie m(MakeMovie({{VideoMediaType, 60, 20}}, store));  // two seconds
  Handle ramp = RampSound(8000, 8000);
  // 8000 samples at 8000 a second last one second, 600 movie units. Placed at 600 they end at
  // 1200, together with the picture, so the movie does not grow.
  ImportSoundFileToMovie(ramp, m.get(), 600);
  // The resource is disposed before the sound is read back below, so the movie cannot depend on
  // this handle.
  DisposeHandle(ramp);
  EXPECT_EQ(TrackTypes(m.get()), "vide soun");
  Track sound = GetMovieIndTrack(m.get(), 2);
  EXPECT_EQ(GetTrackOffset(sound), 600);
  // The track's duration includes the empty 600 units before its sound.
  EXPECT_EQ(GetTrackDuration(sound), 1200);
  EXPECT_EQ(GetMovieDuration(m.get()), 1200);

  SoundDescription format{};
  format.numChannels = 1;
  format.sampleSize = 16;
  format.sampleRate = 8000u << 16;
  Handle out = NewHandle(0);
  ConvertMovieSound(m.get(), out, &format);
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  ASSERT_EQ(ParseSoundHeader(out, &desc, &offset, &frames, &frameSize), noErr);
  EXPECT_EQ(desc.sampleRate, 8000u << 16);
  EXPECT_EQ(desc.numChannels, 1);
  // Two seconds at 8000 frames a second: the silent first half is written out too, not skipped.
  EXPECT_EQ(frames, 16000);
  EXPECT_EQ(frameSize, 2);
  const auto* samples = reinterpret_cast<const uint8_t*>(*out) + offset;
  EXPECT_EQ(toolbox::ReadU16BE(samples + 2 * 100), 0);  // silence before the sound
  // The sound starts one second in, at frame 8000, so frame 8100 is sample 100 of the ramp: 100 *
  // 7 = 700.
  EXPECT_EQ(toolbox::ReadU16BE(samples + 2 * (8000 + 100)), 700);
  EXPECT_EQ(toolbox::ReadU16BE(samples + 2 * (8000 + 4000)), uint16_t(28000));

  // Without a format: the project's rate (48 kHz without a project), 16-bit stereo.
  ConvertMovieSound(m.get(), out, nullptr);
  ASSERT_EQ(ParseSoundHeader(out, &desc, &offset, &frames, &frameSize), noErr);
  EXPECT_EQ(desc.sampleRate, 48000u << 16);
  EXPECT_EQ(frames, 96000);
  // Two channels of two bytes each; the 96000 frames are two seconds at 48000.
  EXPECT_EQ(frameSize, 4);
  // In a project: the project's rate, which the document keeps in 16.16.
  testsupport::FakeDocument doc;
  doc.sampleRate = 44100u << 16;
  SetCurrentDocument(&doc);
  ConvertMovieSound(m.get(), out, nullptr);
  // The document is a local, so the global is cleared before the next fatal check could leave the
  // test early.
  SetCurrentDocument(nullptr);
  ASSERT_EQ(ParseSoundHeader(out, &desc, &offset, &frames, &frameSize), noErr);
  EXPECT_EQ(desc.sampleRate, 44100u << 16);
  EXPECT_EQ(frames, 88200);

  // A movie without duration leaves the handle as it was.
  OwnedMovie empty(NewMovie(0));
  // Three bytes serve as a marker: a conversion would replace them with a whole sound resource and
  // change the size.
  SetHandleSize(out, 3);
  ConvertMovieSound(empty.get(), out, &format);
  EXPECT_EQ(GetHandleSize(out), 3);
  DisposeHandle(out);

  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string wav = folder / "tone.wav";
  bool ok = false;
  testsupport::MediaSpec tone = testsupport::SoundFile(44100, "").Tone(440).SoundResampledTo(22050);
  tone.soundDuration = "0.5";
  tone.soundCodec.clear();
  ok = testsupport::MakeMedia(wav, tone);
  ASSERT_TRUE(ok);
  FSSpec spec;
  PathToFSSpec(wav, &spec);
  ImportSoundFileToMovie(spec, m.get(), 0);
  EXPECT_EQ(TrackTypes(m.get()), "vide soun soun");
  // Half a second of sound is 300 units of 600, measured from its place at 0.
  EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(m.get(), 3)), 300);
}

// A sound resource made by the platform's header writer, its samples
// numBytes bytes of 0x55, then cut to `keep` bytes (all when negative).
std::vector<uint8_t> SoundResource(int16_t channels, int16_t bits, OSType format, uint32_t rate,
                                   unsigned long numBytes, long keep = -1) {
  Handle h = NewHandle(0);
  int16_t headerLen = 0;
  EXPECT_EQ(SetupSndHeader(h, channels, rate << 16, bits, format, kMiddleC, numBytes, &headerLen),
            noErr);
  // The header is copied out and the samples are appended as filler, so the resource has its full
  // length before any cut.
  std::vector<uint8_t> bytes(*h, *h + headerLen);
  bytes.resize(headerLen + numBytes, 0x55);
  DisposeHandle(h);
  // The cut may fall inside the samples or inside the header itself; both are used below.
  if (keep >= 0) bytes.resize(size_t(keep));
  return bytes;
}

TEST(SoundHeaders, AreParsedWithinTheirBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    OSErr err;
    OSType format;
    int16_t channels, bits;
    long offset, frames, frameSize;
  };
  std::vector<uint8_t> unknownForm = SoundResource(1, 8, kSoundNotCompressed, 22050, 100);
  // The sound header starts at byte 20 of the resource, and the byte changed here tells the
  // header's form. The value 1 is a form the parser must refuse.
  unknownForm[20 + 20] = 0x01;
  std::vector<uint8_t> badOffset = SoundResource(1, 8, kSoundNotCompressed, 22050, 100);
  // These four bytes hold the header's position. The resource is 42 + 100 = 142 bytes long, so
  // 5000 points well outside it.
  toolbox::WriteU32BE(badOffset.data() + 16, 5000);  // the header lies past the end
  // The expected frames follow from the bytes that are there. Stereo of 16 bits takes 4 bytes a
  // frame, so 400 bytes give 100 frames; ten bytes give two, and the last two bytes are dropped.
  // An ima4 packet is 34 bytes a channel, so a stereo frame is 68. Cutting at 60 lands inside the
  // 84-byte extended header, which is an error rather than a short sound.
  const Case cases[] = {
      {"standard", SoundResource(1, 8, kSoundNotCompressed, 22050, 100), noErr,
       k8BitOffsetBinaryFormat, 1, 8, 42, 100, 1},
      {"extended stereo", SoundResource(2, 16, kSoundNotCompressed, 44100, 400), noErr,
       k16BitBigEndianFormat, 2, 16, 84, 100, 4},
      {"compressed", SoundResource(2, 16, FOUR_CHAR("ima4"), 44100, 34 * 2 * 3), noErr,
       FOUR_CHAR("ima4"), 2, 16, 84, 3, 68},
      // The header says 100 frames; only 10 bytes follow it.
      {"short samples", SoundResource(1, 8, kSoundNotCompressed, 22050, 100, 52), noErr,
       k8BitOffsetBinaryFormat, 1, 8, 42, 10, 1},
      {"short stereo samples", SoundResource(2, 16, kSoundNotCompressed, 44100, 400, 84 + 10),
       noErr, k16BitBigEndianFormat, 2, 16, 84, 2, 4},
      {"unknown form", unknownForm, paramErr, 0, 0, 0, 0, 0, 0},
      {"short extended header", SoundResource(2, 16, kSoundNotCompressed, 44100, 400, 60),
       badFormat, 0, 0, 0, 0, 0, 0},
      {"unknown compression", SoundResource(1, 16, FOUR_CHAR("abcd"), 8000, 64), badFormat, 0, 0,
       0, 0, 0, 0},
      {"header past the end", badOffset, badFormat, 0, 0, 0, 0, 0, 0},
      {"one byte", {0}, badFormat, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundDescription desc;
    // Starting at -1 shows that a failing parse writes the 0 frames checked below instead of
    // leaving the variable alone.
    long offset = -1, frames = -1, frameSize = -1;
    const OSErr err =
        ParseSoundHeader(c.bytes.data(), c.bytes.size(), &desc, &offset, &frames, &frameSize);
    EXPECT_EQ(err, c.err);
    // The description has its size set even when parsing fails.
    EXPECT_EQ(desc.descSize, 36);
    if (err != noErr) {
      EXPECT_EQ(frames, 0);
      continue;
    }
    EXPECT_EQ(desc.dataFormat, c.format);
    EXPECT_EQ(desc.numChannels, c.channels);
    EXPECT_EQ(desc.sampleSize, c.bits);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(frameSize, c.frameSize);
    // This is the rule behind the table: the sound a successful parse reports ends within the
    // bytes it was given.
    EXPECT_LE(size_t(offset + frames * frameSize), c.bytes.size());
  }
  // Neither form of the call may touch its result pointers here, since they are all null.
  EXPECT_EQ(ParseSoundHeader(nullptr, 0, nullptr, nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(ParseSoundHeader(Handle(nullptr), nullptr, nullptr, nullptr, nullptr), paramErr);
}

// ------------------------------------------------------------------ DV output

// A stand-in for the DV playback component: it keeps what it was told and
// answers as the test says.
struct FakePlayback {
  // The component entry is a plain function, so the test and the component meet in one static
  // object. It outlives a case and has to be reset for the next.
  static FakePlayback& State() {
    static FakePlayback s;
    return s;
  }
  bool refuseOpen = false;
  int32_t runResult = 0;
  std::vector<std::string> log;
  std::string movie;  // the handed movie: its tracks and duration

  // Calls arrive as a selector with parameters. Setting, running and closing are logged in order;
  // opening is not, so a refused open leaves the log empty.
  static int32_t Entry(MQComponentCall* call, void* storage) {
    FakePlayback& p = State();
    switch (call->selector) {
      case kMQOpen:
        // A refusal returns before an instance is stored through the first parameter.
        if (p.refuseOpen) return -1;
        *reinterpret_cast<void**>(call->params[0]) = &p;
        return 0;
      case kMQClose:
        p.log.push_back("close");
        return 0;
      // The first parameter names the setting and the second is its value. For 7000 the value is a
      // handle, which differs from run to run, so the log says "movie" instead.
      case 0x0A: {
        p.log.push_back("set " + std::to_string(call->params[0]) + "=" +
                        (call->params[0] == 7000 ? std::string("movie")
                                                 : std::to_string(call->params[1])));
        if (call->params[0] == 7000) {
          Movie m = nullptr;
          if (NewMovieFromHandle(&m, reinterpret_cast<Handle>(call->params[1]), 0, nullptr) ==
              noErr) {
            // The movie is summed up as text at once, for example "vide soun 200 6": track types,
            // duration and the first frame's byte. Nothing of it is needed after the call.
            p.movie = TrackTypes(m) + " " + std::to_string(GetMovieDuration(m)) + " " +
                      std::to_string(FrameAt(m, 0));
            DisposeMovie(m);
          }
        }
        return 0;
      }
      case 0x06:
        p.log.push_back("run");
        return p.runResult;
      default:
        return kMQBadSelector;
    }
  }
  static void Register() {
    toolbox::ComponentResource r;
    // The first character, 0xB6, lies outside ASCII, so the type is put together from bytes rather
    // than from a character literal.
    r.type = OSType(0xB6u) << 24 | OSType('P') << 16 | OSType('l') << 8 | OSType('y');
    r.subtype = FOUR_CHAR("ver1");
    r.manufacturer = FOUR_CHAR("Noxs");
    r.name = "test playback";
    toolbox::ComponentRegistry::Instance().Register(r, &Entry);
  }
};

TEST_F(MovieFiles, ARangeIsPlayedOutToTheDeckAndEveryFailureIsReported) {
  FakePlayback::Register();
  // Picture, a disabled picture track and sound; thirty frames of 20.
  OwnedMovie m(MakeMovie({{VideoMediaType, 30, 20},
                          {VideoMediaType, 30, 20, 600, 0, false, 100},
                          {SoundMediaType, 1, 600}},
                         store));
  // Lead-in 5, lead-out 6 and the sound switch travel as settings 7003 to 7005, and mode 1 leaves
  // those three out. The component is closed after a failed or stopped run as well. Result -28
  // becomes the output error, while -128, the user's stop, becomes 1. The movie lasts 600, so a
  // start of 601 is refused, as is a length of 0, with nothing logged.
  struct Case {
    const char* name;
    MovieTime start, length;
    int16_t mode;
    bool refuseOpen;
    int32_t runResult;
    long error;
    std::vector<std::string> log;
  } cases[] = {
      {"plays", 100, 200, 0, false, 0, 0,
       {"set 7000=movie", "set 7003=5", "set 7004=6", "set 7005=0", "run", "close"}},
      {"mode 1 sends only the movie", 0, 600, 1, false, 0, 0,
       {"set 7000=movie", "run", "close"}},
      // The deck failing is an error the user sees, not a silent cancel.
      {"output fails", 0, 600, 0, false, -28, kErrDVOutputFailed,
       {"set 7000=movie", "set 7003=5", "set 7004=6", "set 7005=0", "run", "close"}},
      {"user stops it", 0, 600, 0, false, -128, 1,
       {"set 7000=movie", "set 7003=5", "set 7004=6", "set 7005=0", "run", "close"}},
      {"component refuses", 0, 600, 0, true, 0, kErrDVOutputMissing, {}},
      {"start past the end", 601, 10, 0, false, 0, paramErr, {}},
      {"empty range", 0, 0, 0, false, 0, paramErr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlayback& p = FakePlayback::State();
    // A fresh object clears the log, the summary and the answers left by the case before.
    p = FakePlayback{};
    p.refuseOpen = c.refuseOpen;
    p.runResult = c.runResult;
    DVOutputOptions options;
    options.mode = c.mode;
    options.leadIn = 5;
    options.leadOut = 6;
    options.withSound = false;
    EXPECT_EQ(ErrorOf([&] { OutputMovieToDV(m.get(), c.start, c.length, options); }), c.error);
    EXPECT_EQ(p.log, c.log);
    // The range starts at 100, and 100 / 20 = 5 frames come before it, so its first picture is
    // frame 6. A leftover disabled track would add a second "vide" to the summary.
    if (!c.log.empty() && c.start == 100) {
      // The range alone, without the disabled track.
      EXPECT_EQ(p.movie, "vide soun 200 6");
    }
  }
}

}  // namespace

namespace {

TEST_F(MovieFiles, APixelMapBecomesAFrameKeptInMemoryThatFlattensIntoAFile) {
  NLPixMap picture(64, 48, 32);
  picture.BeginDrawing();
  // Colour channels have 16 bits here; 0xFFFF, 0x8000 and 0 come back as about 255, 128 and 0 in
  // the 8-bit check at the end.
  picture.DrawPictureInRect(picture.GetBounds(), RGBColor{0xFFFF, 0x8000, 0});
  picture.EndDrawing();
  OwnedMovie m(NewMovie(0));
  Track t = AddPixMapFrameToMovie(m.get(), picture, kJPEGCodecType, codecNormalQuality, 1200);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetMovieDuration(m.get()), 1200);
  Fixed w = 0, h = 0;
  GetTrackDimensions(t, &w, &h);
  EXPECT_EQ(w, 64 << 16);
  EXPECT_EQ(h, 48 << 16);
  Media md = GetTrackMedia(t);
  EXPECT_EQ(GetMediaSampleCount(md), 1);
  OSType refType = 0;
  Handle ref = nullptr;
  // The call hands out a new reference handle that the caller disposes. Its type says that the
  // frame's data is in memory, not in a file.
  ASSERT_EQ(GetMediaDataRef(md, 1, &ref, &refType, nullptr), noErr);
  DisposeHandle(ref);
  EXPECT_EQ(refType, HandleDataHandlerSubType);
  EXPECT_EQ(FrameAt(m.get(), 1199), 0xFF);  // a JPEG frame starts with its marker

  // A copy (through a flattened handle) still reads the frame.
  OwnedMovie copy(DuplicateMovie(m.get()));
  // The original goes first, so the copy has to read the frame without it.
  m.reset();
  EXPECT_EQ(FrameAt(copy.get(), 0), 0xFF);

  const FSSpec file = Spec("still.mov");
  Movie flat = FlattenMovieData(copy.get(), flattenAddMovieToDataFork, &file, FOUR_CHAR("MNTQ"), 0,
                                createMovieFileDeleteCurFile);
  ASSERT_NE(flat, nullptr);
  // The movie returned for the new file is disposed before other programs open that file.
  DisposeMovie(flat);
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  bool ok = false;
  const std::string out =
      testsupport::Probe(FSSpecPath(file), "stream=codec_name,width,height,nb_frames", "", "csv=p=0", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "mjpeg,64,48,1\n");
  // The picture decodes to the colour it was drawn in.
  const std::vector<uint8_t> rgb = testsupport::DecodedPictures(FSSpecPath(file), "rgb24", "crop=2:2:32:24", 1);
  // Four pixels from the middle of the picture are decoded. The tolerance of 8 allows for what
  // JPEG and the colour conversion lose.
  ASSERT_GE(rgb.size(), 3u);
  EXPECT_NEAR(rgb[0], 255, 8);
  EXPECT_NEAR(rgb[1], 128, 8);
  EXPECT_NEAR(rgb[2], 0, 8);
}

}  // namespace
