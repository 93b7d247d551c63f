// Movie files: what a movie holds survives writing its movie atom and
// reading it back; updates replace the atom; the result codes callers test;
// data references to other files, to handles and to the movie's own file.
#include <gtest/gtest.h>

#include <filesystem>

#include "MovieTestSupport.h"
#include "movie/MovieAtomDump.h"
#include "movie/TimeCodeMedia.h"
#include "toolbox/Alias.h"
#include "toolbox/ByteOrder.h"
#include "support/TestPaths.h"

using namespace movietest;

namespace {

// The trailing space is part of the code, since an OSType holds four characters.
constexpr OSType kRaw = FOUR_CHAR("raw ");

// The top-level atoms of a file: (type, offset, size).
struct TopAtom {
  OSType type;
  // Counted from the start of the file to the atom's own header, so the type field lies at offset
  // + 4.
  uint64_t offset;
  // The whole atom, header included, so offset + size is where the next atom starts. The special
  // size values 0 and 1 are already resolved here.
  uint64_t size;
};
std::vector<TopAtom> TopAtoms(const std::vector<uint8_t>& f) {
  std::vector<TopAtom> atoms;
  // pos never passes f.size(), because an atom larger than what is left ends the walk below; the
  // unsigned subtraction therefore cannot wrap. Fewer than eight bytes left cannot hold a header,
  // and the loop stops there.
  for (uint64_t pos = 0; f.size() - pos >= 8;) {
    uint64_t size = toolbox::ReadU32BE(f.data() + pos);
    if (size == 1)
      size = (uint64_t(toolbox::ReadU32BE(f.data() + pos + 8)) << 32) |
             toolbox::ReadU32BE(f.data() + pos + 12);
    // A size of 0 marks an atom that runs to the end of the file, so it becomes the last one
    // listed.
    if (size == 0) size = f.size() - pos;
    // A size under 8 could not cover its own header, and 0 would keep pos in place for good; one
    // beyond the end would carry pos past the file. Either ends the walk and leaves the atoms
    // found so far, so a damaged file shows up as missing atoms.
    if (size < 8 || size > f.size() - pos) break;
    atoms.push_back({toolbox::ReadU32BE(f.data() + pos + 4), pos, size});
    pos += size;
  }
  return atoms;
}

int Count(const std::vector<TopAtom>& atoms, OSType type) {
  int n = 0;
  for (const TopAtom& a : atoms) n += a.type == type;
  return n;
}

Movie Reopen(const FSSpec& spec, int16_t flags = 0, OSErr expect = noErr) {
  // The file is opened for reading and closed again before the movie is returned, so callers work
  // with a movie whose file reference is gone. The checks here do not stop the test: a caller
  // expecting a movie has to look for null itself, and has to dispose of what it gets.
  int16_t ref = 0;
  EXPECT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie m = nullptr;
  int16_t id = 0;
  Boolean changed = false;
  EXPECT_EQ(NewMovieFromFile(&m, ref, &id, nullptr, flags, &changed), expect);
  // This must hold for an expected error too: a movie that comes back with couldNotResolveDataRef
  // still came from the data fork.
  EXPECT_EQ(id, movieInDataForkResID);
  CloseMovieFile(ref);
  return m;
}

// Five 100-byte pictures at 30 frames a second (the third not a sync
// sample), 4800 sample frames of stereo sound, a timecode track starting
// at 01:00:00:00 that the others refer to, and user data on the movie and
// a track.
Movie BuildMovie(const FSSpec& spec, int16_t* ref) {
  Movie m = nullptr;
  EXPECT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0,
                            createMovieFileDeleteCurFile | newMovieActive, ref, &m),
            noErr);

  // The three tracks use different time scales. The pictures last 5 x 20 = 100 units of 600, the
  // timecode is one sample of 100, and the sound's 4800 units of 48000 are a tenth of a second, or
  // 60 units of 600. The movie's duration of 100 thus comes from the pictures and the timecode.
  Track video = NewMovieTrack(m, 320 << 16, 240 << 16, kNoVolume);
  Media vm = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  EXPECT_EQ(BeginMediaEdits(vm), noErr);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 320, 240);
  // One handle holds all five pictures one after another, and the offset i * 100 below picks each
  // out. The third covers media times 40 to 59, which is where the sync flag is looked up after
  // reopening.
  const std::vector<uint8_t> frames = Frames(5, 100);
  Handle data = HandleOf(frames);
  for (int i = 0; i < 5; ++i) {
    MovieTime at = -1;
    EXPECT_EQ(
        AddMediaSample(vm, data, i * 100, 100, 20, reinterpret_cast<SampleDescriptionHandle>(id), 1,
                       i == 2 ? mediaSampleNotSync : 0, &at),
        noErr);
    EXPECT_EQ(at, i * 20);
  }
  EXPECT_EQ(EndMediaEdits(vm), noErr);
  EXPECT_EQ(InsertMediaIntoTrack(video, 0, 0, 100, fixed1), noErr);

  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  SoundDescriptionHandle sd = NewSoundDescription(48000);
  Handle pcm = HandleOf(std::vector<uint8_t>(4800 * 4, 0x5A));
  // One call adds 4800 samples of one unit each, four bytes apiece, so count and duration are per
  // sample frame while the size is that of the whole block.
  EXPECT_EQ(AddMediaSample(sm, pcm, 0, 4800 * 4, 1, reinterpret_cast<SampleDescriptionHandle>(sd),
                           4800, 0, nullptr),
            noErr);
  EXPECT_EQ(InsertMediaIntoTrack(sound, 0, 0, 4800, fixed1), noErr);
  EXPECT_EQ(MediaSetSoundBalance(GetMediaHandler(sm), -20), noErr);

  Track tc = NewMovieTrack(m, 320 << 16, 20 << 16, kNoVolume);
  Media tm = NewTrackMedia(tc, TimeCodeMediaType, 600, nullptr, 0);
  // A time scale of 600 with 20 units to a frame gives 30 frames a second, the same length as one
  // picture in the video track.
  TimeCodeDescriptionHandle td = NewTimeCodeDescription(tc24HourMax, 600, 20, 30);
  UserData source = nullptr;
  NewUserData(&source);
  Handle name = HandleOf({'R', 'e', 'e', 'l', '1'});
  EXPECT_EQ(AddUserDataText(source, name, FOUR_CHAR("name"), 1, 0), noErr);
  EXPECT_EQ(TCSetSourceRef(GetMediaHandler(tm), td, source), noErr);
  // The sample holds a big-endian frame number, not a time: 108000 frames / 30 a second = 3600
  // seconds, hence 01:00:00:00. A single sample spans all 100 units, and later frames are counted
  // on from it.
  Handle frameNumber = HandleOf({0x00, 0x01, 0xA5, 0xE0});  // 108000
  EXPECT_EQ(AddMediaSample(tm, frameNumber, 0, 4, 100,
                           reinterpret_cast<SampleDescriptionHandle>(td), 1, 0, nullptr),
            noErr);
  EXPECT_EQ(InsertMediaIntoTrack(tc, 0, 0, 100, fixed1), noErr);
  // References run from the picture and sound tracks to the timecode track, not back; the reopened
  // movie is checked in both directions.
  EXPECT_EQ(AddTrackReference(video, tc, TimeCodeMediaType, nullptr), noErr);
  EXPECT_EQ(AddTrackReference(sound, tc, TimeCodeMediaType, nullptr), noErr);

  Handle day = HandleOf({'2', '0', '0', '1'});
  // The type is written as two literals because a hex escape takes in every hex digit after it: in
  // one literal the d and a of day would be read as part of the number.
  EXPECT_EQ(AddUserDataText(GetMovieUserData(m), day,
                            FOUR_CHAR("\xA9"
                                      "day"),
                            1, 0),
            noErr);
  Handle link = HandleOf({0, 0, 0, 7});
  EXPECT_EQ(AddUserData(GetTrackUserData(video), link, FOUR_CHAR("nltn")), noErr);

  // The movie may not lean on these handles from here on: they go before the caller saves it, and
  // the contents are still expected to be whole in the reopened file.
  for (Handle h : {data, pcm, frameNumber, name, day, link}) DisposeHandle(h);
  for (auto d :
       {reinterpret_cast<Handle>(id), reinterpret_cast<Handle>(sd), reinterpret_cast<Handle>(td)}) {
    DisposeHandle(d);
  }
  DisposeUserData(source);
  // The file is left open in *ref and has no movie atom yet. The caller adds one if it wants the
  // file to open as a movie, closes the file, and disposes of the movie.
  return m;
}

TEST(MovieFiles, EverythingAMovieHoldsSurvivesItsFile) {
  Scratch s;
  const FSSpec spec = s.Spec("all.mov");
  int16_t ref = 0;
  Movie m = BuildMovie(spec, &ref);
  // Building the movie marks it changed, and adding its atom to the file clears the mark. Both
  // sides are checked, so a flag stuck at either value fails.
  EXPECT_TRUE(HasMovieChanged(m));
  int16_t id = 0;
  ASSERT_EQ(AddMovieResource(m, ref, &id, nullptr), noErr);
  EXPECT_EQ(id, movieInDataForkResID);
  EXPECT_FALSE(HasMovieChanged(m));
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  // The movie in memory goes before the file is opened again, so all that is checked from here on
  // was read from the file.
  DisposeMovie(m);

  m = Reopen(spec);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMovieTimeScale(m), 600);
  EXPECT_EQ(GetMovieDuration(m), 100);
  EXPECT_EQ(GetMoviePreferredVolume(m), kFullVolume);
  // A default MatrixRecord serves as the expected identity matrix.
  MatrixRecord identity, matrix;
  GetMovieMatrix(m, &matrix);
  EXPECT_EQ(std::memcmp(&matrix, &identity, sizeof matrix), 0);
  Rect box;
  GetMovieBox(m, &box);
  EXPECT_EQ(box.right, 320);
  EXPECT_EQ(box.bottom, 240);
  ASSERT_EQ(GetMovieTrackCount(m), 3);

  Track video = GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType);
  Track sound = GetMovieIndTrackType(m, 1, AudioMediaCharacteristic, movieTrackCharacteristic);
  Track tc = GetMovieIndTrackType(m, 1, TimeCodeMediaType, movieTrackMediaType);
  ASSERT_TRUE(video && sound && tc);
  // Each picture is probed at its last unit, 19, 39 and so on up to 99, so one that is a unit
  // short or shifted shows its neighbour instead.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameAt(video, i * 20 + 19), i + 1) << i;
  Media vm = GetTrackMedia(video);
  EXPECT_EQ(GetMediaSampleCount(vm), 5);
  int16_t flags = 0;
  // Time 45 falls in the third picture (40 to 59), the one added as not a sync sample. With no
  // handle for the data, only the flags are asked for.
  ASSERT_EQ(GetMediaSample(vm, nullptr, 0, nullptr, 45, nullptr, nullptr, nullptr, nullptr, 1,
                           nullptr, &flags),
            noErr);
  EXPECT_EQ(flags, mediaSampleNotSync);
  // An empty handle is enough: the fields read below are there only if the call has grown it to
  // the size of the description.
  ImageDescriptionHandle id2 = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  GetMediaSampleDescription(vm, 1, reinterpret_cast<SampleDescriptionHandle>(id2));
  EXPECT_EQ((**id2).cType, kRaw);
  EXPECT_EQ((**id2).width, 320);
  EXPECT_EQ((**id2).name.str(), "test");
  DisposeHandle(reinterpret_cast<Handle>(id2));
  long attributes = 0;
  OSType type = 0;
  ASSERT_EQ(GetMediaDataRef(vm, 1, nullptr, &type, &attributes), noErr);
  EXPECT_EQ(type, rAliasType);
  EXPECT_EQ(attributes, dataRefSelfReference);

  // Sound: the whole chunk comes back in one call.
  Media sm = GetTrackMedia(sound);
  // A sample limit of 0 leaves the count to the call, which gives the whole run of 4800 samples,
  // 4800 x 4 = 19200 bytes. No handle is passed, so only size and count come back.
  long count = 0, size = 0;
  ASSERT_EQ(GetMediaSample(sm, nullptr, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, &count,
                           nullptr),
            noErr);
  EXPECT_EQ(count, 4800);
  EXPECT_EQ(size, 4800 * 4);
  EXPECT_EQ(GetMediaTimeScale(sm), 48000);
  int16_t balance = 0;
  EXPECT_EQ(MediaGetSoundBalance(GetMediaHandler(sm), &balance), noErr);
  EXPECT_EQ(balance, -20);

  // Timecode: the frame number, its definition and the source name.
  long frame = 0;
  TimeCodeDef def;
  TimeCodeRecord rec;
  UserData source = nullptr;
  // Time 60 is 60 / 20 = 3 frames into the single timecode sample: 108000 + 3 = 108003, shown as
  // one hour and three frames. The source user data is the caller's to dispose of.
  ASSERT_EQ(
      TCGetTimeCodeAtTime(GetMediaHandler(GetTrackMedia(tc)), 60, &frame, &def, &rec, &source),
      noErr);
  EXPECT_EQ(frame, 108003);
  EXPECT_EQ(def.flags, tc24HourMax);
  EXPECT_EQ(rec.t.hours, 1);
  EXPECT_EQ(rec.t.frames, 3);
  Handle text = NewHandle(0);
  ASSERT_EQ(GetUserDataText(source, text, FOUR_CHAR("name"), 1, 0), noErr);
  EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "Reel1");
  DisposeUserData(source);
  EXPECT_EQ(GetTrackReference(video, TimeCodeMediaType, 1), tc);
  EXPECT_EQ(GetTrackReference(sound, TimeCodeMediaType, 1), tc);
  EXPECT_EQ(GetTrackReferenceCount(tc, TimeCodeMediaType), 0);

  ASSERT_EQ(GetUserDataText(GetMovieUserData(m), text,
                            FOUR_CHAR("\xA9"
                                      "day"),
                            1, 0),
            noErr);
  EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "2001");
  ASSERT_EQ(GetUserData(GetTrackUserData(video), text, FOUR_CHAR("nltn"), 1), noErr);
  EXPECT_EQ(BytesOf(text), (std::vector<uint8_t>{0, 0, 0, 7}));
  // This type was never added to the track, so the count shows that nothing beyond what was put in
  // turns up, and that an absent type counts as 0.
  EXPECT_EQ(CountUserDataType(GetTrackUserData(video), FOUR_CHAR("SUTR")), 0);
  DisposeHandle(text);
  DisposeMovie(m);
}

TEST(MovieFiles, UpdatingReplacesTheMovieAtomAndFreesTheOldOneOnlyWhenItIsStillThere) {
  Scratch s;
  const FSSpec spec = s.Spec("update.mov");
  int16_t ref = 0;
  Movie m = BuildMovie(spec, &ref);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  const std::vector<TopAtom> first = TopAtoms(ReadFile(s.Path("update.mov")));
  ASSERT_EQ(Count(first, FOUR_CHAR("moov")), 1);

  // Taking out the sound track makes the new movie atom differ from the old, so the count of two
  // tracks after reopening proves that the new one is read.
  DisposeMovieTrack(GetMovieIndTrack(m, 2));
  ASSERT_EQ(UpdateMovieResource(m, ref, movieInDataForkResID, nullptr), noErr);
  std::vector<TopAtom> second = TopAtoms(ReadFile(s.Path("update.mov")));
  // The replaced atom stays in the file under the type 'free', so nothing after it has to move,
  // and the new atom is put last. The second half of the test relies on that when it takes
  // second.back() as the movie atom.
  EXPECT_EQ(Count(second, FOUR_CHAR("moov")), 1);
  EXPECT_EQ(Count(second, FOUR_CHAR("free")), 1);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  Movie back = Reopen(spec);
  EXPECT_EQ(GetMovieTrackCount(back), 2);
  DisposeMovie(back);

  // Someone else writes over the last movie atom: its bytes are not ours
  // any more and are left alone.
  const TopAtom moov = second.back();
  ASSERT_EQ(moov.type, FOUR_CHAR("moov"));
  std::vector<uint8_t> file = ReadFile(s.Path("update.mov"));
  std::vector<uint8_t> foreign = file;
  // The foreign atom keeps the size and place of the old movie atom, and only its type and one
  // content byte change. The file still walks as a row of atoms, and an update that trusted the
  // remembered offset alone would turn 'skip' into 'free'.
  toolbox::WriteU32BE(foreign.data() + moov.offset, uint32_t(moov.size));
  toolbox::WriteU32BE(foreign.data() + moov.offset + 4, FOUR_CHAR("skip"));
  foreign[moov.offset + 20] ^= 0xFF;
  WriteFile(s.Path("update.mov"), foreign);
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdWrPerm), noErr);
  // The movie has outlived the file reference it was saved through and is now updated through a
  // new one. What it knows of its old atom must be compared with the bytes in the file before any
  // are overwritten.
  ASSERT_EQ(UpdateMovieResource(m, ref, 0, nullptr), noErr);
  CloseMovieFile(ref);
  file = ReadFile(s.Path("update.mov"));
  EXPECT_EQ(toolbox::ReadU32BE(file.data() + moov.offset + 4), FOUR_CHAR("skip"));
  EXPECT_EQ(file[moov.offset + 20], foreign[moov.offset + 20]);
  DisposeMovie(m);
}

TEST(MovieFiles, ResultCodesCallersTestFor) {
  Scratch s;
  const FSSpec missing = s.Spec("missing.mov");
  const FSSpec empty = s.Spec("empty.mov");
  // Two atoms of eight bytes each, 'free' and 'mdat', both without contents: a well-formed file
  // that holds no movie, so opening it works and asking for its movie gives resNotFound.
  WriteFile(s.Path("empty.mov"), {0, 0, 0, 8, 'f', 'r', 'e', 'e', 0, 0, 0, 8, 'm', 'd', 'a', 't'});
  int16_t ref = 0;
  Movie m = nullptr;

  EXPECT_EQ(OpenMovieFile(&missing, &ref, fsRdPerm), fnfErr);
  EXPECT_EQ(DeleteMovieFile(&missing), fnfErr);
  // Without createMovieFileDeleteCurFile an existing file is refused rather than replaced, and m
  // stays null. The same code must also be left for GetMoviesError.
  EXPECT_EQ(CreateMovieFile(&empty, 0, 0, 0, &ref, &m), dupFNErr);
  EXPECT_EQ(GetMoviesError(), dupFNErr);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(CloseMovieFile(77), rfNumErr);
  EXPECT_EQ(NewMovieFromFile(&m, 77, nullptr, nullptr, 0, nullptr), rfNumErr);

  ASSERT_EQ(OpenMovieFile(&empty, &ref, fsRdPerm), noErr);
  EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), resNotFound);
  int16_t other = 5;
  EXPECT_EQ(NewMovieFromFile(&m, ref, &other, nullptr, 0, nullptr), resNotFound);
  Movie fresh = NewMovie(0);
  EXPECT_EQ(AddMovieResource(fresh, ref, nullptr, nullptr), -61);  // opened for reading only
  CloseMovieFile(ref);

  // Disposed objects are refused, never used.
  Track t = NewMovieTrack(fresh, 0, 0, 0);
  DisposeMovie(fresh);
  EXPECT_EQ(GetMovieDuration(fresh), 0);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  EXPECT_EQ(GetTrackDuration(t), 0);
  EXPECT_EQ(GetMoviesError(), invalidTrack);

  // A movie made in memory has no file for sample data.
  Movie mem = NewMovie(0);
  Media md = NewTrackMedia(NewMovieTrack(mem, 0, 0, 0), VideoMediaType, 600, nullptr, 0);
  Handle data = HandleOf({1, 2, 3});
  ImageDescriptionHandle id = NewImageDescription(kRaw, 1, 1);
  EXPECT_EQ(AddMediaSample(md, data, 0, 3, 1, reinterpret_cast<SampleDescriptionHandle>(id), 1, 0,
                           nullptr),
            noDefaultDataRef);
  // Offset 1 plus 3 bytes runs past the 3-byte handle. The media has no place for data in this
  // call either, so paramErr shows that the range is checked before the data reference. Neither
  // failed call may leave a sample behind.
  EXPECT_EQ(AddMediaSample(md, data, 1, 3, 1, reinterpret_cast<SampleDescriptionHandle>(id), 1, 0,
                           nullptr),
            paramErr);
  EXPECT_EQ(GetMediaSampleCount(md), 0);
  DisposeHandle(data);
  DisposeHandle(reinterpret_cast<Handle>(id));
  DisposeMovie(mem);
}

// A movie over frames that another file holds, as capture makes one: the
// data reference is an alias of that file.
Movie MovieOverFrames(const Scratch& s, const std::string& dataName, int frames, Handle* alias) {
  // The data file is bare frames of 64 bytes with no atoms round them, so frame i lies at i * 64
  // and lasts 20 units. The samples are added by reference, so these bytes are not written
  // anywhere else.
  WriteFile(s.Path(dataName), Frames(frames, 64));
  const FSSpec data = s.Spec(dataName);
  // The alias is handed to the caller, who disposes of it. The movie can do without it: callers
  // let go of it while they still use the movie.
  EXPECT_EQ(NewAliasMinimal(&data, alias), noErr);
  Movie m = NewMovie(0);
  Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, 600, *alias, rAliasType);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 8, 8);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(AddMediaSampleReference(md, i * 64, 64, 20,
                                      reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
              noErr);
  }
  EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, frames * 20, fixed1), noErr);
  DisposeHandle(reinterpret_cast<Handle>(id));
  return m;
}

TEST(MovieFiles, DataReferencesFollowTheirFilesAndReportWhatTheyCannotFind) {
  Scratch s;
  // Both files sit in one directory, so a single rename moves them together: their full paths
  // change while the path from one to the other stays the same.
  std::filesystem::create_directories(s.Path("a"));
  Handle alias = nullptr;
  Movie m = MovieOverFrames(s, "a/frames.dv", 3, &alias);
  const FSSpec spec = s.Spec("a/ref.mov");
  int16_t ref = 0;
  ASSERT_EQ(
      CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | createMovieFileDontCreateMovie,
                      &ref, nullptr),
      noErr);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(alias);

  // Moved together: found through the relative path, and the alias is
  // brought up to date.
  std::filesystem::rename(s.Path("a"), s.Path("b"));
  const FSSpec moved = s.Spec("b/ref.mov");
  ASSERT_EQ(OpenMovieFile(&moved, &ref, fsRdPerm), noErr);
  Boolean changed = false;
  ASSERT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, &changed), noErr);
  CloseMovieFile(ref);
  EXPECT_TRUE(changed);
  // Time 45 lies in the third frame (40 to 59), whose bytes hold 3, so the frames are really read
  // from the new place.
  EXPECT_EQ(FrameAt(GetMovieIndTrack(m, 1), 45), 3);
  DisposeMovie(m);

  // Gone: the movie still comes, with the reference marked unresolved; not
  // looking for it is no error.
  std::filesystem::remove(s.Path("b/frames.dv"));
  // An error code and a usable movie come back together here, so callers must not take every error
  // to mean that there is no movie.
  m = Reopen(moved, 0, couldNotResolveDataRef);
  ASSERT_NE(m, nullptr);
  long attributes = 0;
  ASSERT_EQ(
      GetMediaDataRef(GetTrackMedia(GetMovieIndTrack(m, 1)), 1, nullptr, nullptr, &attributes),
      noErr);
  // Only this bit is tested, as other attributes may be set beside it.
  EXPECT_EQ(attributes & dataRefWasNotResolved, dataRefWasNotResolved);
  // FrameAt gives -1 when the sample cannot be read, and the failed read leaves its reason for
  // GetMoviesError. The order of these two lines matters.
  EXPECT_EQ(FrameAt(GetMovieIndTrack(m, 1), 0), -1);
  EXPECT_EQ(GetMoviesError(), couldNotResolveDataRef);
  DisposeMovie(m);
  m = Reopen(moved, newMovieDontResolveDataRefs, noErr);
  DisposeMovie(m);
}

// A media keeps every data reference, in its order, through a save and a
// reopen, used or not: callers pair references with what they know of
// each by position. Both tracks hold a reference to the movie's own file
// and one to another file's frames; the first track's first description
// names the other file, the second track never uses its own file.
TEST(MovieFiles, DataReferencesKeepTheirNumbersThroughASave) {
  Scratch s;
  Handle alias = nullptr;
  Movie other = MovieOverFrames(s, "frames.dv", 3, &alias);
  DisposeHandle(alias);
  const FSSpec spec = s.Spec("main.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  for (int n = 0; n < 2; ++n) {
    Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
    // With no data reference given, the movie's own file becomes reference 1. Inserting the other
    // movie's segment then adds the frames' file as reference 2, the order that is checked after
    // the save.
    NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);
    ASSERT_EQ(InsertTrackSegment(GetMovieIndTrack(other, 1), t, 0, 60, 0), noErr);
  }
  Track mixed = GetMovieIndTrack(m, 1);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 8, 16);
  Handle own = HandleOf(std::vector<uint8_t>(2 * 128, 0x42));
  // Two more samples of 128 bytes go into the movie's own file. The three inserted frames fill
  // media times 0 to 59, so these begin at 60, which is why the insertion below takes media time
  // 60 for 2 x 20 = 40 units. Their 8 x 16 description differs from that of the frames.
  ASSERT_EQ(AddMediaSample(GetTrackMedia(mixed), own, 0, 256, 20,
                           reinterpret_cast<SampleDescriptionHandle>(id), 2, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(mixed, 60, 60, 40, fixed1), noErr);
  DisposeHandle(own);
  DisposeHandle(reinterpret_cast<Handle>(id));
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeMovie(other);

  Movie back = Reopen(spec);
  ASSERT_NE(back, nullptr);
  for (long n = 1; n <= 2; ++n) {
    Track t = GetMovieIndTrack(back, n);
    Media bm = GetTrackMedia(t);
    int16_t count = 0;
    ASSERT_EQ(GetMediaDataRefCount(bm, &count), noErr);
    ASSERT_EQ(count, 2) << "track " << n;
    const char* names[] = {"main.mov", "frames.dv"};
    for (int16_t i = 1; i <= 2; ++i) {
      SCOPED_TRACE(testing::Message() << "track " << n << " reference " << i);
      Handle data = nullptr;
      OSType type = 0;
      long attributes = 0;
      ASSERT_EQ(GetMediaDataRef(bm, i, &data, &type, &attributes), noErr);
      EXPECT_EQ(type, rAliasType);
      // The file's own reference must come first in both tracks, including the second, where no
      // sample uses it. A writer that dropped unused references would move frames.dv to number 1.
      EXPECT_EQ((attributes & dataRefSelfReference) != 0, i == 1);
      AliasRecordInfo info;
      ASSERT_EQ(ReadAliasHandle(reinterpret_cast<AliasHandle>(data), &info), noErr);
      EXPECT_EQ(info.fileName, names[i - 1]);
      DisposeHandle(data);
    }
    EXPECT_EQ(FrameAt(t, 10), 1);
    EXPECT_EQ(FrameAt(t, 50), 3);
  }
  // Track time 70 lies in the first of the two pictures added from the handle (60 to 79), so
  // samples from both files play in one track.
  EXPECT_EQ(FrameAt(GetMovieIndTrack(back, 1), 70), 0x42);
  DisposeMovie(back);
}

TEST(MovieFiles, AMovieAtomAppendedToFramesWrittenElsewhereReadsThemInPlace) {
  // Frames written by someone else behind a free atom and an 'mdat'; the
  // movie refers to them and its atom is appended to the same file, where
  // its data reference becomes the file's own. Offsets past 4 GiB take
  // 64-bit chunk offsets.
  Scratch s;
  const std::string path = s.Path("capture.dv");
  // 5 x 2^30 bytes is beyond what an unsigned 32-bit offset can hold, so the last frame cannot be
  // reached through a 32-bit chunk offset.
  const uint64_t far = (uint64_t(5) << 30);
  std::vector<uint8_t> head = {0,   0,   0,   8,   'f', 'r', 'e', 'e', 0, 0, 0, 1,
                               'm', 'd', 'a', 't', 0,   0,   0,   0,   0, 0, 0, 0};
  // The 'mdat' starts at byte 8, after the free atom, and ends with the last frame at far + 64, so
  // its size is far + 64 - 8. Its 32-bit size field holds 1, which puts the real size in the eight
  // bytes at 16 to 23, high half first, and the data at 24.
  const uint64_t mdatSize = far + 64 - 8;
  toolbox::WriteU32BE(head.data() + 16, uint32_t(mdatSize >> 32));
  toolbox::WriteU32BE(head.data() + 20, uint32_t(mdatSize));
  std::vector<uint8_t> frames = Frames(4, 64);
  head.insert(head.end(), frames.begin(), frames.end());
  WriteFile(path, head);
  {
    // Opening for both reading and writing keeps the head just written. Seeking past the end and
    // writing there stretches the file, so the gap never has to be written out or held in memory.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(far));
    const std::vector<uint8_t> last(64, 0xEE);
    f.write(reinterpret_cast<const char*>(last.data()), 64);
  }
  FSSpec data = s.Spec("capture.dv");
  Handle alias = nullptr;
  ASSERT_EQ(NewAliasMinimal(&data, &alias), noErr);
  Movie m = NewMovie(0);
  SetMovieTimeScale(m, 2997);
  Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, 2997, alias, rAliasType);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 8, 8);
  // One call covers four frames: the size is that of all four together, while the duration of 100
  // is for each. With the far frame added next, the media is 500 long.
  ASSERT_EQ(AddMediaSampleReference(md, 24, 4 * 64, 100,
                                    reinterpret_cast<SampleDescriptionHandle>(id), 4, 0, nullptr),
            noErr);
  ASSERT_EQ(AddMediaSampleReference(md, long(far), 64, 100, nullptr, 1, 0, nullptr), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 500, fixed1), noErr);
  int16_t ref = 0;
  // The frames' own file is opened for writing and takes the movie atom, which makes the alias the
  // movie was built with point at the file it is saved in.
  ASSERT_EQ(OpenMovieFile(&data, &ref, fsRdWrPerm), noErr);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(alias);
  DisposeHandle(reinterpret_cast<Handle>(id));

  m = Reopen(data);
  ASSERT_NE(m, nullptr);
  Track back = GetMovieIndTrack(m, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FrameAt(back, i * 100), i + 1);
  EXPECT_EQ(FrameAt(back, 450), 0xEE);
  long attributes = 0;
  GetMediaDataRef(GetTrackMedia(back), 1, nullptr, nullptr, &attributes);
  // An exact comparison: the reference must have become the file's own and carry no other mark,
  // such as being unresolved.
  EXPECT_EQ(attributes, dataRefSelfReference);
  DisposeMovie(m);
}

TEST(MovieFiles, MoviesGoIntoHandlesAndComeBackWithTheirDataReferences) {
  Scratch s;
  const FSSpec spec = s.Spec("h.mov");
  int16_t ref = 0;
  Movie m = BuildMovie(spec, &ref);
  // No movie atom was added, so the file holds only sample data. The movie in memory goes on using
  // it, and the atom put into a handle later has to name this file.
  CloseMovieFile(ref);

  // Samples kept in a handle, as a one-frame movie keeps its picture.
  Handle store = NewHandle(0);
  Handle dataRef = NewHandle(sizeof(Handle));
  // The data reference holds the value of the handle, not the bytes it leads to, so the store can
  // grow and move without the reference going stale.
  std::memcpy(*dataRef, &store, sizeof store);
  Track still = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  Media stillMedia = NewTrackMedia(still, VideoMediaType, 600, dataRef, HandleDataHandlerSubType);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 8, 8);
  Handle picture = HandleOf(std::vector<uint8_t>(64, 0x42));
  ASSERT_EQ(AddMediaSample(stillMedia, picture, 0, 64, 100,
                           reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
            noErr);
  EXPECT_EQ(GetHandleSize(store), 64);
  // A sample whose bytes are the store's own (which moves as it grows, a
  // megabyte at a time so that it has to) is added as it was.
  constexpr Size kMB = 1 << 20;
  SetHandleSize(store, kMB);
  for (Size i = 64; i < kMB; ++i) (*store)[i] = char(i * 7);
  // The expected bytes are copied out first, as the call below grows the very handle it reads
  // from. A pointer into the store taken before it grows would then point at freed memory.
  const std::vector<uint8_t> own(reinterpret_cast<uint8_t*>(*store) + 64,
                                 reinterpret_cast<uint8_t*>(*store) + kMB);
  ASSERT_EQ(AddMediaSample(stillMedia, store, 64, kMB - 64, 100,
                           reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
            noErr);
  // The store was one megabyte, and the new sample of a megabyte less 64 bytes goes at its end,
  // which gives 2 MB - 64. The sample therefore starts at kMB, where the next line compares it.
  ASSERT_EQ(GetHandleSize(store), 2 * kMB - 64);
  EXPECT_TRUE(std::equal(own.begin(), own.end(), reinterpret_cast<uint8_t*>(*store) + kMB));
  ASSERT_EQ(InsertMediaIntoTrack(still, 0, 0, 100, fixed1), noErr);

  Handle flat = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(m, flat), noErr);
  EXPECT_EQ(toolbox::ReadU32BE(reinterpret_cast<uint8_t*>(*flat) + 4), FOUR_CHAR("moov"));
  Movie copy = nullptr;
  Boolean changed = true;
  ASSERT_EQ(NewMovieFromHandle(&copy, flat, 0, &changed), noErr);
  // Set to true beforehand, so the call has to write false for this to pass.
  EXPECT_FALSE(changed);
  // BuildMovie's three tracks and the still. Time 70 below is in the fourth picture (60 to 79).
  EXPECT_EQ(GetMovieTrackCount(copy), 4);
  EXPECT_EQ(FrameAt(GetMovieIndTrack(copy, 1), 70), 4);  // the file's own data, now by name
  EXPECT_EQ(FrameAt(GetMovieIndTrack(copy, 4), 0), 0x42);
  DisposeMovie(copy);

  // A handle reference that names no live handle is refused, not followed;
  // a damaged atom is refused.
  std::vector<uint8_t> bytes = BytesOf(flat);
  const uint8_t* p = bytes.data();
  // The reference's type and four zero bytes come just before the stored handle value, so that
  // value starts 8 bytes into the match. Overwriting it makes a reference to a handle that does
  // not exist.
  const std::vector<uint8_t> needle = {'h', 'n', 'd', 'l', 0, 0, 0, 0};
  auto at = std::search(bytes.begin() + 0, bytes.end(), needle.begin(), needle.end());
  ASSERT_NE(at, bytes.end());
  std::memset(&*(at + 8), 0x77, sizeof(Handle));
  Handle bad = HandleOf(bytes);
  // A dead handle does not stop the movie from opening; it shows only when the frame is read, as
  // -1 with invalidDataRef.
  ASSERT_EQ(NewMovieFromHandle(&copy, bad, 0, nullptr), noErr);
  EXPECT_EQ(FrameAt(GetMovieIndTrack(copy, 4), 0), -1);
  EXPECT_EQ(GetMoviesError(), invalidDataRef);
  DisposeMovie(copy);
  (void)p;
  // A size of 7 is less than the eight bytes of an atom's header. The call must also set copy to
  // null, since it still holds the movie disposed of above.
  toolbox::WriteU32BE(reinterpret_cast<uint8_t*>(*bad), 7);
  EXPECT_EQ(NewMovieFromHandle(&copy, bad, 0, nullptr), badPublicMovieAtom);
  EXPECT_EQ(copy, nullptr);

  for (Handle h : {store, dataRef, picture, flat, bad, reinterpret_cast<Handle>(id)})
    DisposeHandle(h);
  DisposeMovie(m);
}

// A movie made in memory over segments of others (as the composition's
// movie is) and kept in a handle comes back whole: its media refer only to
// the files their segments play, so nothing reads as missing.
TEST(MovieFiles, AMovieMadeInMemoryComesBackFromItsHandleWithoutMissingMedia) {
  Scratch s;
  Handle alias = nullptr;
  Movie source = MovieOverFrames(s, "frames.dv", 3, &alias);
  Movie made = NewMovie(0);
  Track t = NewMovieTrack(made, 8 << 16, 8 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);
  ASSERT_NE(md, nullptr);
  int16_t count = -1;
  ASSERT_EQ(GetMediaDataRefCount(md, &count), noErr);
  // A movie in memory has no file of its own, so a media made without a data reference starts with
  // none. A placeholder here would be saved and then read back as missing.
  EXPECT_EQ(count, 0);
  // Track times 20 to 59 are frames 2 and 3. The insertion brings their file along as the media's
  // one data reference, and the attributes of 0 below mean it is neither the movie's own file nor
  // unresolved.
  ASSERT_EQ(InsertTrackSegment(GetMovieIndTrack(source, 1), t, 20, 40, 0), noErr);

  Handle flat = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(made, flat), noErr);
  Movie back = nullptr;
  Boolean changed = true;
  ASSERT_EQ(NewMovieFromHandle(&back, flat, 0, &changed), noErr);
  EXPECT_FALSE(changed);
  Media backMedia = GetTrackMedia(GetMovieIndTrack(back, 1));
  ASSERT_EQ(GetMediaDataRefCount(backMedia, &count), noErr);
  ASSERT_EQ(count, 1);
  long attributes = -1;
  ASSERT_EQ(GetMediaDataRef(backMedia, 1, nullptr, nullptr, &attributes), noErr);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(FrameAt(GetMovieIndTrack(back, 1), 0), 2);
  EXPECT_EQ(FrameAt(GetMovieIndTrack(back, 1), 39), 3);
  for (Movie m : {back, made, source}) DisposeMovie(m);
  DisposeHandle(flat);
  DisposeHandle(alias);
}

OSErr CancelOnProgress(Movie, int16_t message, int16_t op, Fixed, long refcon) {
  // The refcon is the address of the caller's log, so the log has to outlive the calls. The
  // opening message is let through, and the first percentage message cancels the work.
  reinterpret_cast<std::vector<int>*>(refcon)->push_back(message);
  EXPECT_EQ(op, progressOpFlatten);
  return message == movieProgressUpdatePercent ? userCanceledErr : noErr;
}

OSErr Record(Movie, int16_t message, int16_t, Fixed, long refcon) {
  reinterpret_cast<std::vector<int>*>(refcon)->push_back(message);
  return noErr;
}

TEST(MovieFiles, FlatteningCopiesOnlyWhatThePlayingTracksShow) {
  Scratch s;
  Handle alias = nullptr;
  Movie m = MovieOverFrames(s, "frames.dv", 10, &alias);
  DisposeHandle(alias);
  Track t = GetMovieIndTrack(m, 1);
  // Frames 3, 4 and 8 to 10 play; a second track is disabled.
  ASSERT_EQ(DeleteTrackSegment(t, 0, 40), noErr);
  // This start is counted in the track as the first deletion left it. Frames 3 to 10 now fill 0 to
  // 159, so 40 to 99 takes out frames 5, 6 and 7, and five frames of 20 units remain.
  ASSERT_EQ(DeleteTrackSegment(t, 40, 60), noErr);
  Track off = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  NewTrackMedia(off, VideoMediaType, 600, nullptr, 0);
  // The disabled track has a real segment to play, so it is left out for being disabled and not
  // for being empty.
  ASSERT_EQ(InsertTrackSegment(t, off, 0, 20, 0), noErr);
  SetTrackEnabled(off, false);
  std::vector<int> log;
  SetMovieProgressProc(m, Record, reinterpret_cast<long>(&log));

  const FSSpec spec = s.Spec("flat.mov");
  Movie flat = FlattenMovieData(m, flattenAddMovieToDataFork | flattenActiveTracksOnly, &spec,
                                FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile);
  ASSERT_NE(flat, nullptr);
  ASSERT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(log.front(), movieProgressOpen);
  EXPECT_EQ(log.back(), movieProgressClose);
  EXPECT_EQ(GetMovieTrackCount(flat), 1);
  // Of the ten frames in the source media, only the five that play are copied.
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(flat, 1))), 5);
  DisposeMovie(flat);
  std::filesystem::remove(s.Path("frames.dv"));  // self-contained: the source may go

  Movie back = Reopen(spec);
  Track bt = GetMovieIndTrack(back, 1);
  EXPECT_EQ(GetTrackDuration(bt), 100);
  const int expected[] = {3, 4, 8, 9, 10};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameAt(bt, i * 20 + 10), expected[i]) << i;
  // The pictures take 5 x 64 = 320 bytes, which leaves just under 2000 for all else in the file.
  EXPECT_LT(ReadFile(s.Path("flat.mov")).size(), 5 * 64 + 2000u);
  DisposeMovie(back);

  // Cancelled on the way: an error, and no file.
  Handle alias2 = nullptr;
  Movie big = MovieOverFrames(s, "many.dv", 400, &alias2);
  DisposeHandle(alias2);
  log.clear();
  // The callback can only cancel when a percentage message arrives, so the flattening has to
  // report progress at least once before it finishes.
  SetMovieProgressProc(big, CancelOnProgress, reinterpret_cast<long>(&log));
  const FSSpec cancelled = s.Spec("cancelled.mov");
  EXPECT_EQ(FlattenMovieData(big, flattenAddMovieToDataFork, &cancelled, 0, 0,
                             createMovieFileDeleteCurFile),
            nullptr);
  EXPECT_EQ(GetMoviesError(), userCanceledErr);
  EXPECT_FALSE(std::filesystem::exists(s.Path("cancelled.mov")));
  DisposeMovie(big);
  DisposeMovie(m);
}

// Flattening lays the tracks out in turns of half a second each unless
// asked not to, so what plays together lies together: two seconds of
// pictures and sound, in the order their bytes lie in the file, change
// track at every half second.
TEST(MovieFiles, FlatteningInterleavesTheTracksInHalfSeconds) {
  Scratch s;
  const FSSpec spec = s.Spec("source.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  // The file is closed before any sample is added, so the media reach it by themselves and not
  // through ref.
  CloseMovieFile(ref);
  Track video = NewMovieTrack(m, 8 << 16, 8 << 16, kNoVolume);
  Media vm = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  ImageDescriptionHandle id = NewImageDescription(kRaw, 8, 8);
  Handle frames = HandleOf(Frames(60, 64));
  // 60 pictures of 20 units make 1200 at 600, two seconds, the same as the sound's 96000 samples
  // at 48000.
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(AddMediaSample(vm, frames, i * 64, 64, 20,
                             reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
              noErr);
  }
  ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, 1200, fixed1), noErr);
  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  SoundDescriptionHandle sd = NewSoundDescription(48000);
  Handle pcm = HandleOf(std::vector<uint8_t>(96000 * 4, 0x5A));
  ASSERT_EQ(AddMediaSample(sm, pcm, 0, 96000 * 4, 1, reinterpret_cast<SampleDescriptionHandle>(sd),
                           96000, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, 96000, fixed1), noErr);
  for (Handle h : {frames, pcm, reinterpret_cast<Handle>(id), reinterpret_cast<Handle>(sd)})
    DisposeHandle(h);

  struct Case {
    long flags;
    // Two seconds in half-second turns are four for each track, 8 in all; without interleaving
    // each track lies in one stretch, which gives 2.
    int turns;  // stretches of one track's bytes, in file order
  } cases[] = {{0, 8}, {flattenDontInterleaveFlatten, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const FSSpec flatSpec = s.Spec("flat.mov");
    Movie flat = FlattenMovieData(m, flattenAddMovieToDataFork | c.flags, &flatSpec,
                                  FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile);
    ASSERT_NE(flat, nullptr);
    DisposeMovie(flat);
    Movie back = Reopen(flatSpec);
    ASSERT_NE(back, nullptr);
    std::vector<std::pair<long, long>> pieces;  // (offset, track)
    for (long n = 1; n <= 2; ++n) {
      Media md = GetTrackMedia(GetMovieIndTrack(back, n));
      // Each call reports one run of samples: its offset in the file, its start, the length of one
      // sample and their number. The next time follows from these, so a run of 24000 one-unit
      // samples at 0 moves t to 24000. The sample limit is set far above what either track holds.
      for (MovieTime t = 0; t < GetMediaDuration(md);) {
        long offset = 0, count = 0;
        MovieTime at = 0, duration = 0;
        ASSERT_EQ(GetMediaSampleReference(md, &offset, nullptr, t, &at, &duration, nullptr, nullptr,
                                          1 << 30, &count, nullptr),
                  noErr);
        pieces.emplace_back(offset, n);
        t = at + MovieTime(count) * duration;
      }
    }
    // The runs were gathered track by track; sorting by offset puts them in file order. A turn is
    // then counted for the first run and wherever the track differs from the run before, so
    // several runs of one track in a row count once.
    std::sort(pieces.begin(), pieces.end());
    int turns = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
      turns += i == 0 || pieces[i].second != pieces[i - 1].second;
    EXPECT_EQ(turns, c.turns);
    // Every picture and sample is still there.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(FrameAt(GetMovieIndTrack(back, 1), i * 20), i + 1);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(back, 2))), 96000);
    DisposeMovie(back);
  }
  DisposeMovie(m);
}

// What the writer makes, as the atom listing shows it, against the listings
// kept beside the tests: a change of format shows as a readable diff. Run
// with MONTAQ_UPDATE_GOLDEN=1 to write the listings anew after a change
// that is meant.
void ExpectListing(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path =
      std::string(testsupport::SourceDir()) + "/tests/platform/movie/golden/" + name + ".txt";
  const std::string listing = movie::DumpMovieAtoms(bytes.data(), bytes.size());
  // Any value of the variable turns this on, as only its presence is tested. The new listing is
  // written first and then read back as the kept one, so such a run compares the listing with
  // itself.
  if (std::getenv("MONTAQ_UPDATE_GOLDEN"))
    WriteFile(path, std::vector<uint8_t>(listing.begin(), listing.end()));
  const std::vector<uint8_t> kept = ReadFile(path);
  EXPECT_EQ(listing, std::string(kept.begin(), kept.end())) << name;
}

TEST(MovieFiles, WrittenMoviesMatchTheirKeptListings) {
  Scratch s;
  // A movie file of pictures, sound and timecode.
  const FSSpec spec = s.Spec("movie.mov");
  int16_t ref = 0;
  Movie m = BuildMovie(spec, &ref);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  ExpectListing(ReadFile(s.Path("movie.mov")), "movie-file");

  // Its edited cut, flattened, beside a track without samples.
  ASSERT_EQ(DeleteMovieSegment(m, 20, 40), noErr);
  NewTrackMedia(NewMovieTrack(m, 320 << 16, 240 << 16, kNoVolume), VideoMediaType, 600, nullptr, 0);
  FlattenInto(m, s, "flat.mov");
  DisposeMovie(m);
  ExpectListing(ReadFile(s.Path("flat.mov")), "flattened-cut");

  // A movie over another file's frames, kept in a handle.
  Handle alias = nullptr;
  Movie over = MovieOverFrames(s, "frames.dv", 4, &alias);
  Handle h = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(over, h), noErr);
  // No file of its own is involved here, so this listing covers a movie whose samples all lie
  // behind an alias.
  ExpectListing(BytesOf(h), "reference-handle");
  DisposeHandle(h);
  DisposeHandle(alias);
  DisposeMovie(over);
}

}  // namespace
