// Movie files against outside tools: what we write is read by ffprobe,
// ffmpeg, exiftool and mediainfo (reference movies through their aliases
// too), and what ffmpeg writes is read by us frame for frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "../MovieTestSupport.h"
#include "movie/ImageCompression.h"
#include "movie/TimeCodeMedia.h"
#include "toolbox/Alias.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "toolbox/ByteOrder.h"

using namespace movietest;

namespace {

using testsupport::HaveTool;
using testsupport::DecodeComplaints;
using testsupport::Quote;
using testsupport::StreamBytes;

// Standard output and error of a shell command; *ok: it exited with 0.
std::string Shell(const std::string& cmd, bool* ok = nullptr) { return testsupport::RunShell(cmd, ok); }

// Tests slice the raw DV stream with these sizes: frame i starts at byte i times the size. A 25
// Mbit/s DV frame is 10 (NTSC) or 12 (PAL) DIF sequences of 150 blocks of 80 bytes, so 10 * 150 *
// 80 = 120000 and 12 * 150 * 80 = 144000.
constexpr size_t kNtscFrame = 120000;
constexpr size_t kPalFrame = 144000;

// Raw DV frames from ffmpeg's encoder.
std::vector<uint8_t> RawDV(const Scratch& s, bool pal, int frames) {
  // The file stays in the scratch folder after its bytes are returned, and the name matters: the
  // alias test refers to "pal.dv" there as its sample data.
  const std::string path = s.Path(pal ? "pal.dv" : "ntsc.dv");
  std::string said;
  // EXPECT, since ASSERT needs a void function. After a failure the read still goes ahead, so
  // callers check the number of bytes before they cut the result into frames.
  EXPECT_TRUE(testsupport::MakeMedia(
      path, testsupport::DVMovie(pal ? testsupport::kPAL : testsupport::kNTSC).Frames(frames).Format("dv"), &said))
      << said;
  return ReadFile(path);
}

// Describes one DV picture; the tag and the height have to change together, "dvc " with 480 lines
// and "dvcp" with 576. The caller owns the handle and disposes it once the samples that use it
// have been added.
ImageDescriptionHandle DVDescription(bool pal) {
  ImageDescriptionHandle id =
      NewImageDescription(FOUR_CHAR(pal ? "dvcp" : "dvc "), 720, pal ? 576 : 480);
  (**id).vendor = FOUR_CHAR("MNTQ");
  (**id).spatialQuality = 0x3FF;
  (**id).name = "DV";
  return id;
}

// An NTSC DV movie written the way the editor writes one: pictures and
// 48 kHz stereo sound added by data, a drop-frame timecode track at
// 01:00:00;00 that the others refer to, and a creation date.
void WriteDVMovie(const Scratch& s, const std::string& name, const std::vector<uint8_t>& dv,
                  int frames) {
  // The ASSERTs here leave just this function, so a caller carries on after a failure and meets it
  // again when a tool reads the file.
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  // With 2997 units a second and 100 units a picture the rate is 2997 / 100 = 29.97, with whole
  // numbers throughout. Fifteen pictures last 1500 units, the duration the ffprobe test looks for.
  SetMovieTimeScale(m, 2997);
  // Track sizes are 16.16 fixed point, hence the shift by 16.
  Track video = NewMovieTrack(m, 720 << 16, 480 << 16, kNoVolume);
  Media vm = NewTrackMedia(video, VideoMediaType, 2997, nullptr, 0);
  ImageDescriptionHandle id = DVDescription(false);
  Handle data = HandleOf(dv);
  BeginMediaEdits(vm);
  for (int i = 0; i < frames; ++i) {
    // The same handle holds the whole stream; the offset and size pick out one picture from it.
    // Picture 2 is bytes 240000 to 359999, stored as one sample lasting 100 units.
    ASSERT_EQ(AddMediaSample(vm, data, long(i * kNtscFrame), kNtscFrame, 100,
                             reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
              noErr);
  }
  EndMediaEdits(vm);
  // Adding samples fills the media but puts nothing on the track's time line. This insert makes
  // them play, from track time 0 and media time 0, at normal speed.
  ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, frames * 100, fixed1), noErr);

  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  // One picture lasts 48000 * 100 / 2997 = 1601.6 sample frames, rounded down here. For 15
  // pictures that gives 24015 sample frames against 24024, so the sound ends just before the
  // pictures do.
  const int sampleFrames = frames * 1601;
  // Four bytes a sample frame: two channels of 16 bits.
  std::vector<uint8_t> pcm(size_t(sampleFrames) * 4);
  // A pattern that can be worked out again: the interleaving test rebuilds it to compare the
  // sound, so a change to it or to the 1601 above has to be made there too. As 7 is odd, the bytes
  // take 256 different values before they repeat, which lets a shifted or lost piece show up.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
  Handle sdata = HandleOf(pcm);
  SoundDescriptionHandle sd = NewSoundDescription(48000);
  // One call adds the whole sound: the size counts bytes of the entire block, while the duration
  // of 1 belongs to a single sample frame, so the media runs for sampleFrames units at 48000 a
  // second.
  ASSERT_EQ(AddMediaSample(sm, sdata, 0, pcm.size(), 1,
                           reinterpret_cast<SampleDescriptionHandle>(sd), sampleFrames, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, sampleFrames, fixed1), noErr);

  Track tc = NewMovieTrack(m, 720 << 16, 20 << 16, kNoVolume);
  Media tm = NewTrackMedia(tc, TimeCodeMediaType, 2997, nullptr, 0);
  // The clock matches the video's, 100 units of 2997 a frame, but numbers count 30 to the second.
  // The drop-frame flag makes up the difference between 29.97 and 30 by skipping numbers.
  TimeCodeDescriptionHandle td = NewTimeCodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30);
  // The reel name travels as a 'name' text in a user data list tied to the timecode description.
  // It is set before the sample is added, so that the description handed over with the sample has
  // it.
  UserData source = nullptr;
  NewUserData(&source);
  Handle reel = HandleOf({'T', 'a', 'p', 'e', '7'});
  AddUserDataText(source, reel, FOUR_CHAR("name"), 1, 0);
  TCSetSourceRef(GetMediaHandler(tm), td, source);
  // The sample is a big-endian frame count. An hour at 30 numbers a second is 108000; drop-frame
  // skips 2 numbers a minute except in each tenth minute, 54 * 2 = 108, which leaves 107892 =
  // 0x0001A574.
  Handle start = HandleOf({0x00, 0x01, 0xA5, 0x74});  // 107892: 01:00:00;00
  // A single sample spans the whole movie: it gives the number of the first frame, and later ones
  // are counted on from it.
  ASSERT_EQ(AddMediaSample(tm, start, 0, 4, frames * 100,
                           reinterpret_cast<SampleDescriptionHandle>(td), 1, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(tc, 0, 0, frames * 100, fixed1), noErr);
  AddTrackReference(video, tc, TimeCodeMediaType, nullptr);
  AddTrackReference(sound, tc, TimeCodeMediaType, nullptr);

  Handle day = HandleOf({'2', '0', '0', '1', '-', '0', '2', '-', '0', '3'});
  // The literal is split because a hex escape takes in as many hex digits as follow. Written in
  // one piece, "\xA9day" would swallow the d and the a too.
  AddUserDataText(GetMovieUserData(m), day,
                  FOUR_CHAR("\xA9"
                            "day"),
                  1, 0);
  // Saving comes after the samples, edits, track references and user data are in place, as the
  // file gets the movie as it stands at this call.
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeUserData(source);
  for (Handle h : {data, sdata, reel, start, day, reinterpret_cast<Handle>(id),
                   reinterpret_cast<Handle>(sd), reinterpret_cast<Handle>(td)}) {
    DisposeHandle(h);
  }
}

// Prints the streams in ffprobe's compact form, as key=value pairs joined by bars. The tests match
// runs of neighbouring pairs, in the order ffprobe prints them and not the order asked for here
// (codec_name comes out ahead of codec_type). An entry added to the list can therefore land inside
// an expected run and break the match.
std::string Probe(const std::string& file, const std::string& extra = "") {
  return testsupport::Probe(file,
                            "stream=codec_type,codec_name,codec_tag_string,nb_frames,time_base,duration_ts,"
                            "sample_rate,channels:stream_tags=timecode,reel_name",
                            extra, "compact");
}

TEST(MovieInterop, FFprobeAndFFmpegReadTheMoviesWeWrite) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::vector<uint8_t> dv = RawDV(s, false, 15);
  // Makes sure ffmpeg delivered the full 15 frames, as WriteDVMovie cuts the buffer by frame
  // number without looking at its length.
  ASSERT_EQ(dv.size(), 15 * kNtscFrame);
  WriteDVMovie(s, "ours.mov", dv, 15);
  const std::string file = s.Path("ours.mov");

  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=dvvideo|codec_type=video|codec_tag_string=dvc "
                       "|time_base=1/2997|duration_ts=1500"
                       "|nb_frames=15"),
            std::string::npos)
      << probe;
  EXPECT_NE(probe.find("codec_name=pcm_s16be|codec_type=audio|codec_tag_string=twos|sample_rate="
                       "48000|channels=2"),
            std::string::npos)
      << probe;
  EXPECT_NE(probe.find("tag:timecode=01:00:00;00"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_tag_string=tmcd"), std::string::npos) << probe;

  bool ok = false;
  // The text and the status are checked apart: a run could fail without saying a word, or complain
  // and still finish.
  EXPECT_EQ(DecodeComplaints(file, "", &ok), "");
  EXPECT_TRUE(ok);

  // The pictures come out byte for byte.
  const std::vector<uint8_t> pictures = StreamBytes(file, "0:v", "", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pictures, dv);

  // Its last ten pictures, flattened into a file of their own.
  const FSSpec spec = s.Spec("ours.mov");
  int16_t ref = 0;
  // Opened for reading alone. The file reference can be closed as soon as the movie is made; the
  // flattening further down still gets at the samples in ours.mov, which has to stay in place for
  // it.
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie m = nullptr;
  ASSERT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
  CloseMovieFile(ref);
  // 500 units are five pictures of 100, so the movie keeps 1000 units. The probe of the flattened
  // file expects 10 frames, not 15: flattening has to leave out the samples that no edit uses
  // instead of hiding them behind an edit.
  ASSERT_EQ(DeleteMovieSegment(m, 0, 500), noErr);
  FlattenInto(m, s, "flat.mov");
  DisposeMovie(m);
  const std::string flatProbe = Probe(s.Path("flat.mov"));
  EXPECT_NE(flatProbe.find("codec_tag_string=dvc |time_base=1/2997|duration_ts=1000|nb_frames=10"),
            std::string::npos)
      << flatProbe;
  const std::vector<uint8_t> flatPictures = StreamBytes(s.Path("flat.mov"), "0:v", "", &ok);
  ASSERT_TRUE(ok);
  // The expected bytes begin at 5 * 120000 = 600000, the first picture that survived the deletion.
  EXPECT_EQ(flatPictures, std::vector<uint8_t>(dv.begin() + 5 * kNtscFrame, dv.end()));
}

TEST(MovieInterop, ExiftoolAndMediainfoShowTheAtomsAndUserData) {
  if (!HaveTool("ffmpeg") || !HaveTool("exiftool") || !HaveTool("mediainfo"))
    GTEST_SKIP() << "tools missing";
  Scratch s;
  WriteDVMovie(s, "ours.mov", RawDV(s, false, 3), 3);
  const std::string file = s.Path("ours.mov");

  // The verbose dump names the atoms as it walks them, so this looks at the structure of the file
  // and not just at the values exiftool draws from it.
  const std::string exif = Shell("exiftool -v3 " + Quote(file));
  for (const char* atom :
       {"MovieHeader", "TrackHeader", "MediaHeader", "HandlerType", "TimeCode"}) {
    // The dump is cut to 4000 characters in the message, since it can run long with sample data in
    // hex.
    EXPECT_NE(exif.find(atom), std::string::npos) << atom << "\n" << exif.substr(0, 4000);
  }
  EXPECT_NE(exif.find("2001-02-03"), std::string::npos);
  EXPECT_EQ(exif.find("Warning"), std::string::npos) << exif.substr(0, 4000);

  // The single quotes keep the shell from taking the bars in the template for pipes. mediainfo
  // fills in the fields, so three NTSC frames read as DV|3|720x480.
  const std::string info =
      Shell("mediainfo --Inform='Video;%Format%|%FrameCount%|%Width%x%Height%' " + Quote(file));
  EXPECT_NE(info.find("DV|3|720x480"), std::string::npos) << info;
  const std::string audio =
      Shell("mediainfo --Inform='Audio;%Format%|%SamplingRate%|%Channels%' " + Quote(file));
  EXPECT_NE(audio.find("PCM|48000|2"), std::string::npos) << audio;
  // The timecode is looked for in the full report, where it can turn up under any section, so no
  // template is needed.
  const std::string general = Shell("mediainfo " + Quote(file));
  EXPECT_NE(general.find("01:00:00;00"), std::string::npos) << general;
}

TEST(MovieInterop, ReferenceMoviesOpenThroughTheirAliases) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::vector<uint8_t> dv = RawDV(s, true, 10);
  ASSERT_EQ(dv.size(), 10 * kPalFrame);
  // A movie over the raw DV file, by sample references through an alias.
  const FSSpec data = s.Spec("pal.dv");
  Handle alias = nullptr;
  // The alias leads to the pal.dv that RawDV left behind. That file has to exist by now and stay
  // put until ffmpeg has read the movie.
  ASSERT_EQ(NewAliasMinimal(&data, &alias), noErr);
  Movie m = NewMovie(0);
  // At 25 units a second a PAL picture lasts one unit, which is why the sample durations below are
  // 1 and the inserted length is 10.
  SetMovieTimeScale(m, 25);
  Track t = NewMovieTrack(m, 720 << 16, 576 << 16, 0);
  // Handing the alias over as the media's data reference makes pal.dv the place where its samples
  // live; the offsets below count from the start of that file.
  Media md = NewTrackMedia(t, VideoMediaType, 25, alias, rAliasType);
  ImageDescriptionHandle id = DVDescription(true);
  for (int i = 0; i < 10; ++i) {
    // Records where a picture lies without copying it. Raw DV has its frames back to back with no
    // header, so picture 9 starts at 9 * 144000 = 1296000.
    ASSERT_EQ(AddMediaSampleReference(md, long(i * kPalFrame), kPalFrame, 1,
                                      reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
              noErr);
  }
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 10, fixed1), noErr);
  const FSSpec spec = s.Spec("ref.mov");
  int16_t ref = 0;
  // The movie was already built in memory, so just an empty file is wanted: the flag stops the
  // call from making a movie of its own, and no place for one is passed.
  ASSERT_EQ(
      CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | createMovieFileDontCreateMovie,
                      &ref, nullptr),
      noErr);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(alias);
  DisposeHandle(reinterpret_cast<Handle>(id));

  const std::string file = s.Path("ref.mov");
  // ffmpeg follows references to other files only when enable_drefs is set. Packets are counted by
  // reading them, which proves that pal.dv was reached; nb_frames could be filled from the movie's
  // tables alone.
  const std::string probe = testsupport::Probe(file, "stream=codec_name,codec_tag_string,nb_read_packets",
                                               "-enable_drefs 1 -count_packets", "compact");
  EXPECT_NE(probe.find("codec_name=dvvideo|codec_tag_string=dvcp|nb_read_packets=10"),
            std::string::npos)
      << probe;
  bool ok = false;
  const std::vector<uint8_t> pictures = StreamBytes(file, "0:v", "-enable_drefs 1", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pictures, dv);
}

TEST(MovieInterop, SixtyFourBitOffsetsAreReadByFFprobe) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  // One DV frame near the start and one past 4 GiB, in a sparse capture
  // file with a 64-bit 'mdat'; our movie atom is appended to it.
  Scratch s;
  const std::vector<uint8_t> dv = RawDV(s, false, 2);
  const std::string path = s.Path("big.dv");
  // 5 GiB is 5368709120, beyond the 4294967296 that a 32-bit chunk offset can reach.
  const uint64_t far = uint64_t(5) << 30;
  // A size field of 1 says that the real size follows the type as 64 bits. The header is thus 16
  // bytes long, and the first frame starts at offset 16.
  std::vector<uint8_t> head = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 0};
  // The atom runs from offset 0 to the end of the second frame: 5368709120 + 120000 = 5368829120.
  // It goes in big-endian as a high word of 1 and a low word of 1073861824.
  const uint64_t mdatSize = far + kNtscFrame;
  toolbox::WriteU32BE(head.data() + 8, uint32_t(mdatSize >> 32));
  toolbox::WriteU32BE(head.data() + 12, uint32_t(mdatSize));
  head.insert(head.end(), dv.begin(), dv.begin() + kNtscFrame);
  WriteFile(path, head);
  {
    // Opening for both input and output keeps the header and first frame already written; output
    // alone would empty the file. Seeking past the end and writing there leaves the gap in
    // between.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(far));
    // The last byte written is also the last byte of the 'mdat', so what is appended next starts
    // on an atom boundary.
    f.write(reinterpret_cast<const char*>(dv.data() + kNtscFrame), std::streamsize(kNtscFrame));
  }
  const FSSpec data = s.Spec("big.dv");
  Handle alias = nullptr;
  ASSERT_EQ(NewAliasMinimal(&data, &alias), noErr);
  Movie m = NewMovie(0);
  SetMovieTimeScale(m, 2997);
  Track t = NewMovieTrack(m, 720 << 16, 480 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, 2997, alias, rAliasType);
  ImageDescriptionHandle id = DVDescription(false);
  ASSERT_EQ(AddMediaSampleReference(md, 16, kNtscFrame, 100,
                                    reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
            noErr);
  // The offset goes through a long, so this needs a platform where long has 64 bits.
  ASSERT_EQ(AddMediaSampleReference(md, long(far), kNtscFrame, 100, nullptr, 1, 0, nullptr), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 200, fixed1), noErr);
  int16_t ref = 0;
  // The movie is added to the very file its alias leads to, which therefore has to be opened for
  // writing. Samples and movie end up in one file.
  ASSERT_EQ(OpenMovieFile(&data, &ref, fsRdWrPerm), noErr);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(alias);
  DisposeHandle(reinterpret_cast<Handle>(id));

  bool ok = false;
  // No enable_drefs here, unlike for ref.mov: the samples are in the file that ffmpeg opens.
  const std::vector<uint8_t> pictures = StreamBytes(path, "0:v", "", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pictures, dv);
}

// ffmpeg's test picture, small, at 25 frames a second.
testsupport::MediaSpec SmallPicture() { return testsupport::MediaSpec().Picture("testsrc").Size("64x48").Rate("25"); }

// A short movie ffmpeg writes (its media say "this file" with a 'url ' self
// reference), and the bytes of its pictures as ffmpeg copies them out.
std::vector<uint8_t> FFmpegPictures(const Scratch& s, const std::string& name) {
  const std::string file = s.Path(name);
  std::string said;
  EXPECT_TRUE(testsupport::MakeMedia(file, SmallPicture().Frames(8).Codec(testsupport::VideoCodec::kMjpeg), &said)) << said;
  bool ok = false;
  // Copied out as stored, without decoding, so the bytes can be compared directly with what
  // GetMediaSample returns.
  std::vector<uint8_t> pictures = StreamBytes(file, "0:v", "", &ok);
  EXPECT_TRUE(ok);
  return pictures;
}

// Returns the movie, which the caller disposes, and reports the result through err when one is
// given. If the file cannot be opened the movie stays null. Once open, the file is closed again
// whether or not a movie could be made from it.
Movie OpenMovie(const Scratch& s, const std::string& name, OSErr* err = nullptr) {
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  OSErr e = OpenMovieFile(&spec, &ref, fsRdPerm);
  if (e == noErr) {
    e = NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr);
    CloseMovieFile(ref);
  }
  if (err) *err = e;
  return m;
}

// A reference movie made the ordinary way: a new movie file whose video
// track takes the whole of another movie's track as a segment.
void WriteReferenceMovie(const Scratch& s, const std::string& source, const std::string& name) {
  Movie src = OpenMovie(s, source);
  ASSERT_NE(src, nullptr);
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  Track from = GetMovieIndTrack(src, 1);
  Track t = NewMovieTrack(m, 64 << 16, 48 << 16, kNoVolume);
  // The new media takes over the time scale of the source, so sample durations carry across
  // without rounding.
  NewTrackMedia(t, VideoMediaType, GetMediaTimeScale(GetTrackMedia(from)), nullptr, 0);
  // No media edit session is open on the new track, so the segment is taken over as references to
  // the source's data and not as a copy. That is what makes the result a reference movie.
  ASSERT_EQ(InsertTrackSegment(from, t, 0, GetTrackDuration(from), 0), noErr);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeMovie(src);
}

// The bytes of every sample of a movie's first track, in order.
std::vector<uint8_t> SampleBytes(Movie m) {
  std::vector<uint8_t> out;
  Media md = GetTrackMedia(GetMovieIndTrack(m, 1));
  Handle h = NewHandle(0);
  // Samples are numbered from 1, but GetMediaSample finds them by time, so each number is turned
  // into its media time first. Asking for at most one sample a call keeps the pictures apart.
  for (long n = 1; n <= GetMediaSampleCount(md); ++n) {
    MovieTime at = 0;
    SampleNumToMediaTime(md, n, &at, nullptr);
    EXPECT_EQ(GetMediaSample(md, h, 0, nullptr, at, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              noErr)
        << "sample " << n;
    // The handle is dereferenced anew on each pass, since resizing it for the next sample can move
    // its block.
    out.insert(out.end(), *h, *h + GetHandleSize(h));
  }
  DisposeHandle(h);
  return out;
}

// A segment of a file another program wrote keeps leading to that file
// once saved, in a file and in a handle.
TEST(MovieInterop, ReferencesIntoAnotherProgramsFileSurviveSaving) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::vector<uint8_t> pictures = FFmpegPictures(s, "theirs.mov");
  // Without this, two empty results would compare equal below and the test would pass with nothing
  // read.
  ASSERT_FALSE(pictures.empty());
  WriteReferenceMovie(s, "theirs.mov", "ref.mov");

  OSErr err = noErr;
  Movie m = OpenMovie(s, "ref.mov", &err);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(SampleBytes(m), pictures);

  Handle h = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(m, h), noErr);
  // The first movie goes away before the handle is opened, so the second has to find theirs.mov
  // from what the handle holds.
  DisposeMovie(m);
  Movie kept = nullptr;
  EXPECT_EQ(NewMovieFromHandle(&kept, h, 0, nullptr), noErr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(SampleBytes(kept), pictures);
  DisposeMovie(kept);
  DisposeHandle(h);
}

// ffmpeg numbers data references its own way: a reference movie holds only
// the ones its samples use, so ffmpeg finds them in the referenced file.
TEST(MovieInterop, FFmpegFollowsTheDataReferencesOfReferenceMovies) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::vector<uint8_t> pictures = FFmpegPictures(s, "theirs.mov");
  WriteReferenceMovie(s, "theirs.mov", "ref.mov");
  bool ok = false;
  const std::vector<uint8_t> read = StreamBytes(s.Path("ref.mov"), "0:v", "-enable_drefs 1", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read, pictures);
}

// Every file we write opens in ffmpeg, even when a track holds no sample:
// a new movie's empty media, saved and flattened.
TEST(MovieInterop, TracksWithoutSamplesLeaveTheFileReadable) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const FSSpec emptySpec = s.Spec("empty.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(
      CreateMovieFile(&emptySpec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
      noErr);
  // The order fixes the track numbers: video 1, sound 2, timecode 3. None gets a sample, a
  // description or an edit before the movie is saved.
  for (OSType type : {VideoMediaType, SoundMediaType, TimeCodeMediaType}) {
    NewTrackMedia(NewMovieTrack(m, 64 << 16, 48 << 16, kNoVolume), type, 600, nullptr, 0);
  }
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  // The same movie is flattened after its own file was closed, which tests the second way of
  // writing with the same empty media.
  FlattenInto(m, s, "flat.mov");
  DisposeMovie(m);

  bool ok = false;
  for (const char* name : {"empty.mov", "flat.mov"}) {
    SCOPED_TRACE(name);
    const std::string probe = testsupport::Probe(s.Path(name), "stream=codec_type", "", "compact", &ok);
    EXPECT_TRUE(ok) << probe;
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    Movie back = OpenMovie(s, name);
    ASSERT_NE(back, nullptr);
    // The probe looks for the video and sound streams by type; the count makes sure that the
    // timecode track came back as well.
    EXPECT_EQ(GetMovieTrackCount(back), 3);
    DisposeMovie(back);
  }
}

// A movie saved while its tracks were empty, filled later and saved again:
// the stand-in description of the first save is gone, so ffmpeg decodes the
// pictures and the sound.
TEST(MovieInterop, TracksFilledAfterASaveKeepOnlyTheirRealDescriptions) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::vector<uint8_t> dv = RawDV(s, false, 10);
  ASSERT_EQ(dv.size(), 10 * kNtscFrame);
  const FSSpec spec = s.Spec("later.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  // Video goes in before sound, and the tracks are fetched by these positions, 1 and 2, after the
  // file is opened again.
  NewTrackMedia(NewMovieTrack(m, 720 << 16, 480 << 16, kNoVolume), VideoMediaType, 2997, nullptr,
                0);
  NewTrackMedia(NewMovieTrack(m, 0, 0, kFullVolume), SoundMediaType, 48000, nullptr, 0);
  ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);

  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdWrPerm), noErr);
  int16_t resId = 0;
  // The resource id is kept because the save at the end uses it to replace this movie in the file.
  ASSERT_EQ(NewMovieFromFile(&m, ref, &resId, nullptr, 0, nullptr), noErr);
  Track video = GetMovieIndTrack(m, 1);
  Track sound = GetMovieIndTrack(m, 2);
  ImageDescriptionHandle id = DVDescription(false);
  Handle data = HandleOf(dv);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(AddMediaSample(GetTrackMedia(video), data, long(i * kNtscFrame), kNtscFrame, 100,
                             reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr),
              noErr);
  }
  ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, 1000, fixed1), noErr);
  // One second of sound: 48000 sample frames of 4 bytes, 192000 bytes. It outlasts the ten
  // pictures, which take 1000 / 2997, about a third of a second.
  std::vector<uint8_t> pcm(48000 * 4);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
  Handle sdata = HandleOf(pcm);
  SoundDescriptionHandle sd = NewSoundDescription(48000);
  ASSERT_EQ(AddMediaSample(GetTrackMedia(sound), sdata, 0, pcm.size(), 1,
                           reinterpret_cast<SampleDescriptionHandle>(sd), 48000, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, 48000, fixed1), noErr);
  // A count of 2 would mean that the description written for the empty track had survived next to
  // the real one. It is checked here, before the second save, so a fault in loading can be told
  // from one in writing.
  EXPECT_EQ(GetMediaSampleDescriptionCount(GetTrackMedia(video)), 1);
  EXPECT_EQ(GetMediaSampleDescriptionCount(GetTrackMedia(sound)), 1);
  // Update and not Add: the file already holds the movie from the first save, and this one takes
  // its place.
  ASSERT_EQ(UpdateMovieResource(m, ref, resId, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  for (Handle h : {data, sdata, reinterpret_cast<Handle>(id), reinterpret_cast<Handle>(sd)}) {
    DisposeHandle(h);
  }

  const std::string file = s.Path("later.mov");
  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=dvvideo|codec_type=video|codec_tag_string=dvc "),
            std::string::npos)
      << probe;
  EXPECT_NE(probe.find("codec_name=pcm_s16be|codec_type=audio|codec_tag_string=twos|sample_rate="
                       "48000|channels=2"),
            std::string::npos)
      << probe;
  bool ok = false;
  // Turning a picture into rgb24 makes ffmpeg pick a decoder from the sample description, which
  // copying the stored bytes would not require.
  EXPECT_FALSE(testsupport::DecodedPictures(file, "rgb24", "", 1, "", &ok).empty());
  EXPECT_TRUE(ok);
  const std::vector<uint8_t> samples = StreamBytes(file, "0:a", "", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(samples, pcm);
}

// A flattened movie lays its tracks out in turns; ffmpeg still reads every
// picture and every sound sample, in order.
TEST(MovieInterop, FFmpegReadsInterleavedFlattenedMovies) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  // Sixty pictures last 6000 / 2997, about two seconds, which gives the flattening more than a
  // moment's worth of both streams to lay out in turns.
  const std::vector<uint8_t> dv = RawDV(s, false, 60);
  ASSERT_EQ(dv.size(), 60 * kNtscFrame);
  WriteDVMovie(s, "ours.mov", dv, 60);
  Movie m = OpenMovie(s, "ours.mov");
  ASSERT_NE(m, nullptr);
  FlattenInto(m, s, "flat.mov");
  DisposeMovie(m);
  // Rebuilds the sound that WriteDVMovie made for 60 pictures: 60 * 1601 * 4 = 384240 bytes of the
  // same pattern.
  std::vector<uint8_t> pcm(size_t(60 * 1601) * 4);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
  const std::pair<const char*, const std::vector<uint8_t>*> streams[] = {{"0:v", &dv},
                                                                         {"0:a", &pcm}};
  for (const auto& [map, expected] : streams) {
    SCOPED_TRACE(map);
    bool ok = false;
    const std::vector<uint8_t> read = StreamBytes(s.Path("flat.mov"), map, "", &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(read == *expected);
  }
}

// Fragmented files keep their samples in movie fragments, which we do not
// read: they are refused at open rather than opened with samples missing.
TEST(MovieInterop, FragmentedFilesAreRefusedAtOpen) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (testsupport::Fragments fragments :
       {testsupport::Fragments::kAtKeyFramesEmptyHeader, testsupport::Fragments::kAtKeyFrames}) {
    SCOPED_TRACE(int(fragments));
    Scratch s;
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(s.Path("frag.mov"),
                                       SmallPicture()
                                           .Frames(50)
                                           .KeyFrameEvery(10)
                                           .Codec(testsupport::VideoCodec::kMjpeg)
                                           .Fragmented(fragments),
                                       &said))
        << said;
    OSErr err = noErr;
    Movie m = OpenMovie(s, "frag.mov", &err);
    // The code matters as much as the refusal: it tells the caller that the file is of a kind not
    // handled, not that it is broken.
    EXPECT_EQ(err, featureUnsupported);
    EXPECT_EQ(m, nullptr);
    // The checks above do not stop the loop, so a movie that opened against expectation is still
    // released here.
    DisposeMovie(m);
  }
}

// Palette and grey pictures in 'raw ' and 'rle ' are fine bytes in depths we
// do not decode: they answer the code for that, not the one for damage.
TEST(MovieInterop, PaletteAndGreyPicturesAreUnsupportedNotDamaged) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // QuickTime marks grey pictures by adding 32 to the bit depth, so 8-bit grey is stored as 40,
  // while a palette picture of 8 bits stays 8.
  const struct {
    testsupport::VideoCodec codec;
    const char* pixels;
    int16_t depth;
  } cases[] = {{testsupport::VideoCodec::kRaw, "pal8", 8},
               {testsupport::VideoCodec::kRaw, "gray", 40},
               {testsupport::VideoCodec::kRunLength, "gray", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.codec)) + " " + c.pixels);
    Scratch s;
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(s.Path("grey.mov"), SmallPicture().Frames(1).Codec(c.codec).PixelFormat(c.pixels), &said)) << said;
    Movie m = OpenMovie(s, "grey.mov");
    ASSERT_NE(m, nullptr);
    Media md = GetTrackMedia(GetMovieIndTrack(m, 1));
    Handle h = NewHandle(0);
    // Starts empty; GetMediaSample fills it with the description that belongs to the sample.
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    ASSERT_EQ(GetMediaSample(md, h, 0, nullptr, 0, nullptr, nullptr,
                             reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1, nullptr,
                             nullptr),
              noErr);
    // Confirms that ffmpeg wrote the depth this case is about; otherwise the refusal below might
    // have another cause.
    EXPECT_EQ((**desc).depth, c.depth);
    GWorldPtr world = nullptr;
    // A Rect lists top, left, bottom, right, so this is 64 wide and 48 high, the size of the test
    // picture. The world is 32 bits deep, so what gets refused is the depth of the source.
    Rect r{0, 0, 48, 64};
    ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(
        movie::DecompressImageSized(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), desc,
                                    GetGWorldPixMap(world), nullptr, nullptr, srcCopy, nullptr),
        codecUnimpErr);
    DisposeGWorld(world);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeHandle(h);
    DisposeMovie(m);
  }
}

// A movie ffmpeg writes: DV pictures, big-endian PCM and a timecode.
struct FFmpegMovie {
  bool pal;
  // Handed to ffmpeg and later compared as text with what we read, so the separator counts: a
  // semicolon before the frames stands for drop-frame, a colon for plain counting.
  const char* timecode;
  size_t frameSize;
};

TEST(MovieInterop, MoviesFFmpegWritesAreReadFrameForFrame) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const FFmpegMovie cases[] = {{false, "01:00:00;00", kNtscFrame},
                               {true, "10:20:30:12", kPalFrame}};
  for (const FFmpegMovie& c : cases) {
    SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
    Scratch s;
    const std::string file = s.Path("theirs.mov");
    bool ok = false;
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(file,
                                       testsupport::DVMovie(c.pal ? testsupport::kPAL : testsupport::kNTSC)
                                           .Sound(48000, 2)
                                           .Tone(440)
                                           .Seconds("1")
                                           .Timecode(c.timecode),
                                       &said))
        << said;
    // Both streams copied out in one run of ffmpeg.
    const auto streams = testsupport::ReadStreams(
        {file}, {testsupport::StoredBytesOf("0:v"), testsupport::StoredBytesOf("0:a")}, "", &said,
        &ok);
    ASSERT_TRUE(ok) << said;
    const std::vector<uint8_t>& video = streams[0];
    const std::vector<uint8_t>& audio = streams[1];
    // A stream that is not a whole number of frames would make the frame count and the offsets
    // below meaningless.
    ASSERT_EQ(video.size() % c.frameSize, 0u);

    const FSSpec spec = s.Spec("theirs.mov");
    int16_t ref = 0;
    ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
    Movie m = nullptr;
    ASSERT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
    CloseMovieFile(ref);

    // Tracks are looked up by media type, as their order in the file is up to ffmpeg.
    Media vm = GetTrackMedia(GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType));
    ASSERT_NE(vm, nullptr);
    const long frames = GetMediaSampleCount(vm);
    EXPECT_EQ(size_t(frames), video.size() / c.frameSize);
    Handle h = NewHandle(0);
    for (long n = 1; n <= frames; ++n) {
      MovieTime at = 0;
      SampleNumToMediaTime(vm, n, &at, nullptr);
      ASSERT_EQ(GetMediaSample(vm, h, 0, nullptr, at, nullptr, nullptr, nullptr, nullptr, 1,
                               nullptr, nullptr),
                noErr);
      // Stops the test on a wrong size before the comparison, which reads frameSize bytes from the
      // handle.
      ASSERT_EQ(GetHandleSize(h), Size(c.frameSize));
      // Sample numbers start at 1 and offsets at 0: NTSC sample 3 is compared with the bytes from
      // 2 * 120000 = 240000.
      ASSERT_EQ(std::memcmp(*h, video.data() + (n - 1) * c.frameSize, c.frameSize), 0)
          << "frame " << n;
    }
    ImageDescriptionHandle id = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(vm, 1, reinterpret_cast<SampleDescriptionHandle>(id));
    EXPECT_EQ((**id).cType, FOUR_CHAR(c.pal ? "dvcp" : "dvc "));
    EXPECT_EQ((**id).height, c.pal ? 576 : 480);
    DisposeHandle(reinterpret_cast<Handle>(id));

    // The sound, chunk by chunk, is the stream ffmpeg copies out.
    Media sm = GetTrackMedia(GetMovieIndTrackType(m, 1, SoundMediaType, movieTrackMediaType));
    ASSERT_NE(sm, nullptr);
    std::vector<uint8_t> pcm;
    // A maximum of 0 leaves it to the library how many samples a call returns. A sample frame
    // lasts one unit of the media's time, so the count returned is also the step to the next
    // unread one.
    for (MovieTime at = 0; at < GetMediaDuration(sm);) {
      long count = 0;
      ASSERT_EQ(GetMediaSample(sm, h, 0, nullptr, at, nullptr, nullptr, nullptr, nullptr, 0, &count,
                               nullptr),
                noErr);
      pcm.insert(pcm.end(), *h, *h + GetHandleSize(h));
      at += MovieTime(count);
    }
    EXPECT_EQ(pcm, audio);
    DisposeHandle(h);

    // The timecode track.
    Media tm = GetTrackMedia(GetMovieIndTrackType(m, 1, TimeCodeMediaType, movieTrackMediaType));
    ASSERT_NE(tm, nullptr);
    TimeCodeRecord rec;
    TimeCodeDef def;
    // Asks for the first frame. The definition is needed along with the record, because the
    // drop-frame flag that chooses the separator is kept there.
    ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(tm), 0, nullptr, &def, &rec, nullptr), noErr);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", rec.t.hours, rec.t.minutes,
                  rec.t.seconds, (def.flags & tcDropFrame) ? ';' : ':', rec.t.frames);
    EXPECT_STREQ(text, c.timecode);
    DisposeMovie(m);
  }
}

}  // namespace
