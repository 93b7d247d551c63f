// Damaged movie atoms: every size, count and index the reader takes from
// the bytes is checked; damage gives a result code (or a movie that reads
// only what is there), never a crash or a read outside the bytes.
#include <gtest/gtest.h>

#include <functional>

#include "MovieTestSupport.h"
#include "toolbox/ByteOrder.h"

using namespace movietest;

namespace {

// Find returns this for a missing path; Put32 writes nothing when handed it unchanged.
constexpr size_t kNone = size_t(-1);

// The offset of the atom at a path of types below the movie atom.
size_t Find(const std::vector<uint8_t>& b, std::initializer_list<const char*> path) {
  // Starts past the movie atom's own 8-byte size and type. Each level scans its siblings for the
  // first atom of the wanted type, then narrows the range to that atom's contents, so "trak" means
  // the first track, which in HandleMovie is the picture track.
  size_t start = 8, end = b.size(), found = kNone;
  for (const char* name : path) {
    const OSType want = (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
                        (uint32_t(uint8_t(name[2])) << 8) | uint8_t(name[3]);
    found = kNone;
    for (size_t pos = start; pos + 8 <= end;) {
      const uint32_t size = toolbox::ReadU32BE(b.data() + pos);
      if (toolbox::ReadU32BE(b.data() + pos + 4) == want) {
        found = pos;
        end = pos + size;
        break;
      }
      // A size below 8 could not step past its own header, and 0 would loop for ever.
      if (size < 8) break;
      pos += size;
    }
    if (found == kNone) return kNone;
    // Children are taken to begin right after the 8-byte header, so a path can descend only
    // through plain containers; stsd or dref can only be its last step.
    start = found + 8;
  }
  return found;
}

// A movie whose picture samples live in a handle, so reading them needs no
// file: three samples of different sizes, the second not a sync sample.
struct HandleMovie {
  // The data reference holds the value of store itself, so store must be made first and live as
  // long as any movie loaded from atom may read samples; hence both are freed only in the
  // destructor.
  Handle store = NewHandle(0);
  Handle dataRef = NewHandle(sizeof(Handle));
  std::vector<uint8_t> atom;

  HandleMovie() {
    std::memcpy(*dataRef, &store, sizeof store);
    Movie m = NewMovie(0);
    Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
    Track tc = NewMovieTrack(m, 0, 0, 0);
    Media md = NewTrackMedia(t, VideoMediaType, 600, dataRef, HandleDataHandlerSubType);
    Media tm = NewTrackMedia(tc, TimeCodeMediaType, 600, dataRef, HandleDataHandlerSubType);
    ImageDescriptionHandle id = NewImageDescription(FOUR_CHAR("raw "), 8, 8);
    TimeCodeDescriptionHandle td = NewTimeCodeDescription(0, 600, 20, 30);
    // Samples of 10, 11 and 12 bytes filled with 1, 2 and 3, each lasting 20 units: 60 units in
    // all, matched by the single timecode sample below.
    for (int i = 0; i < 3; ++i) {
      Handle h = HandleOf(std::vector<uint8_t>(size_t(10 + i), uint8_t(i + 1)));
      AddMediaSample(md, h, 0, GetHandleSize(h), 20, reinterpret_cast<SampleDescriptionHandle>(id),
                     1, i == 1 ? mediaSampleNotSync : 0, nullptr);
      DisposeHandle(h);
    }
    Handle frame = HandleOf({0, 0, 0, 1});
    AddMediaSample(tm, frame, 0, 4, 60, reinterpret_cast<SampleDescriptionHandle>(td), 1, 0,
                   nullptr);
    InsertMediaIntoTrack(t, 0, 0, 60, fixed1);
    InsertMediaIntoTrack(tc, 0, 0, 60, fixed1);
    AddTrackReference(t, tc, TimeCodeMediaType, nullptr);
    Handle flat = NewHandle(0);
    PutMovieIntoHandle(m, flat);
    atom = BytesOf(flat);
    for (Handle h : {frame, flat, reinterpret_cast<Handle>(id), reinterpret_cast<Handle>(td)})
      DisposeHandle(h);
    DisposeMovie(m);
  }
  ~HandleMovie() {
    DisposeHandle(store);
    DisposeHandle(dataRef);
  }
};

// Reads the whole of a movie that did load, as a caller would.
void Exercise(Movie m) {
  for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
    Track t = GetMovieIndTrack(m, i);
    Media md = GetTrackMedia(t);
    // From before the start to past the end at 60. Results are not checked, as a damaged table may
    // rightly fail; the calls only have to stay within the bytes.
    for (MovieTime time = -10; time < 80; time += 5) {
      FrameAt(t, time);
      long size = 0;
      GetMediaSampleReference(md, nullptr, &size, time, nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, nullptr);
      MovieTime next = 0;
      GetTrackNextInterestingTime(t, nextTimeSyncSample, time, fixed1, &next, nullptr);
    }
    GetTrackReference(t, TimeCodeMediaType, 1);
  }
  Handle again = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(m, again), noErr);
  Movie back = nullptr;
  EXPECT_EQ(NewMovieFromHandle(&back, again, 0, nullptr),
            noErr);  // what loads writes back loadable
  DisposeMovie(back);
  DisposeHandle(again);
}

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  if (at != kNone) toolbox::WriteU32BE(b.data() + at, v);
}

TEST(DamagedMovie, DamageIsReportedAndNeverRead) {
  HandleMovie fixture;
  const Bytes& good = fixture.atom;
  {
    Movie m = nullptr;
    Handle h = HandleOf(good);
    ASSERT_EQ(NewMovieFromHandle(&m, h, 0, nullptr), noErr);
    // Time 25 falls in the second sample, which covers 20 to 40 and is filled with 2.
    EXPECT_EQ(FrameAt(GetMovieIndTrack(m, 1), 25), 2);
    Exercise(m);
    DisposeMovie(m);
    DisposeHandle(h);
  }
  const size_t stbl = Find(good, {"trak", "mdia", "minf", "stbl"});
  ASSERT_NE(stbl, kNone);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    // badPublicMovieAtom goes with broken structure, descriptions included, invalidSampleTable
    // with sample tables that do not add up, and noErr with damage the movie survives.
    OSErr expected;
  };
  const Case cases[] = {
      {"movie atom longer than the bytes", [](Bytes& b) { Put32(b, 0, uint32_t(b.size() + 100)); },
       badPublicMovieAtom},
      {"not a movie atom", [](Bytes& b) { Put32(b, 4, FOUR_CHAR("mdat")); }, badPublicMovieAtom},
      {"track longer than the movie",
       [](Bytes& b) { Put32(b, Find(b, {"trak"}), uint32_t(b.size())); }, badPublicMovieAtom},
      {"atom shorter than its header",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "tkhd"}), 4);
       },
       badPublicMovieAtom},
      {"movie header cut short", [](Bytes& b) { Put32(b, Find(b, {"mvhd"}), 20); },
       badPublicMovieAtom},
      {"movie time scale 0", [](Bytes& b) { Put32(b, Find(b, {"mvhd"}) + 20, 0); },
       badPublicMovieAtom},
      {"media time scale 0",
       [](Bytes& b) {
         // After the 8-byte header come version and flags, then two 4-byte dates, which puts the
         // time scale at 20; the movie header above is laid out alike.
         Put32(b, Find(b, {"trak", "mdia", "mdhd"}) + 20, 0);
       },
       badPublicMovieAtom},
      {"edit count past the atom",
       [](Bytes& b) {
         // The count follows the header and the version word, at 12. So many 12-byte entries would
         // need 3 GB.
         Put32(b, Find(b, {"trak", "edts", "elst"}) + 12, 0x10000000);
       },
       badPublicMovieAtom},
      {"description size past the atom",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsd"}) + 16, 0xFFFF);
       },
       badPublicMovieAtom},
      {"description too short for itself",
       [](Bytes& b) {
         // 12 is less than the 16 bytes every sample description begins with.
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsd"}) + 16, 12);
       },
       badPublicMovieAtom},
      {"more data references than entries",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "dinf", "dref"}) + 12, 5);
       },
       badPublicMovieAtom},
      {"size count past the atom",
       [](Bytes& b) {
         // At 4 bytes each these entries take exactly 2^32 bytes, which is 0 in 32-bit arithmetic,
         // so a length check done in 32 bits would let them pass.
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsz"}) + 16, 0x40000000);
       },
       invalidSampleTable},
      {"chunk offset count past the atom",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stco"}) + 12, 0x10000000);
       },
       invalidSampleTable},
      {"sync count past the atom",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stss"}) + 12, 0x10000000);
       },
       invalidSampleTable},
      {"unknown description index",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsc"}) + 24, 9);
       },
       invalidSampleTable},
      {"chunk runs not from chunk 1",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsc"}) + 16, 2);
       },
       invalidSampleTable},
      {"four billion samples of four billion units each",
       [](Bytes& b) {
         const size_t stbl = Find(b, {"trak", "mdia", "minf", "stbl"});
         const size_t stsz = Find(b, {"trak", "mdia", "minf", "stbl", "stsz"});
         const size_t stsc = Find(b, {"trak", "mdia", "minf", "stbl", "stsc"});
         const size_t stts = Find(b, {"trak", "mdia", "minf", "stbl", "stts"});
         ASSERT_NE(stbl, kNone);
         // One size for all samples needs no size table, so the huge count in the next line cannot
         // be refuted by the atom's length. One chunk and one duration run then claim all the
         // samples, and their total duration, (2^32 - 1) squared, fits no signed 64-bit number.
         Put32(b, stsz + 12, 1);
         Put32(b, stsz + 16, 0xFFFFFFFF);
         Put32(b, stsc + 20, 0xFFFFFFFF);
         Put32(b, stts + 16, 0xFFFFFFFF);
         Put32(b, stts + 20, 0xFFFFFFFF);
       },
       invalidSampleTable},
      // Damage that still describes something: the movie loads and reads
      // only what is there.
      {"chunk offset past the data",
       [](Bytes& b) {
         // Sixteen below 2^31, while all the samples together take 37 bytes.
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stco"}) + 16, 0x7FFFFFF0);
       },
       noErr},
      {"fewer durations than samples",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stts"}) + 16, 1);
       },
       noErr},
      {"handler name longer than its atom",
       [](Bytes& b) {
         // The name's length byte, after the header and six 4-byte fields.
         b[Find(b, {"trak", "mdia", "hdlr"}) + 32] = 200;
       },
       noErr},
      {"reference to a track that is not there",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "tref", "tmcd"}) + 8, 99);
       },
       noErr},
      {"edit into media that is not there",
       [](Bytes& b) {
         Put32(b, Find(b, {"trak", "edts", "elst"}) + 20, 5000);
       },
       noErr},
      {"a handle reference too short to name a handle",
       [](Bytes& b) {
         // An entry's size, type and version word take 12 bytes, so 16 leaves 4, too few for a
         // 64-bit Handle.
         Put32(b, Find(b, {"trak", "mdia", "minf", "dinf", "dref"}) + 16, 16);
       },
       noErr},
      {"one size for samples of different sizes",
       [](Bytes& b) {
         // A size other than 0 here applies to every sample, and the table of sizes is not used.
         Put32(b, Find(b, {"trak", "mdia", "minf", "stbl", "stsz"}) + 12, 1);
       },
       noErr},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps one case's damage out of the next.
    Bytes bytes = good;
    c.spoil(bytes);
    Handle h = HandleOf(bytes);
    Movie m = nullptr;
    EXPECT_EQ(NewMovieFromHandle(&m, h, 0, nullptr), c.expected) << c.name;
    if (c.expected == noErr) {
      ASSERT_NE(m, nullptr) << c.name;
      Exercise(m);
    } else {
      EXPECT_EQ(m, nullptr) << c.name;
    }
    DisposeMovie(m);
    DisposeHandle(h);
  }

  // Every cut of the atom is refused or read within its bytes.
  for (size_t n = 0; n < good.size(); n += 7) {
    Bytes cut(good.begin(), good.begin() + long(n));
    // Makes the movie atom's size agree with the cut, so that the reader gets past that check and
    // meets the inner atoms broken off. Steps of 7 put the cuts at every alignment.
    if (n >= 4) Put32(cut, 0, uint32_t(n));
    Handle h = HandleOf(cut);
    Movie m = nullptr;
    if (NewMovieFromHandle(&m, h, 0, nullptr) == noErr) Exercise(m);
    DisposeMovie(m);
    DisposeHandle(h);
  }
}

}  // namespace
