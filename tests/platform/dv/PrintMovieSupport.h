/*
 * Builds movies with known pictures and sound, drives the playback component with them, and
 * compares DV frames with what was expected. A PrintBench must be alive first, since it registers
 * the codecs and the component that OpenPlayback looks up. A test makes a movie file, adds tracks,
 * flattens the movie to a handle, then uses Set and Print on the opened component. Pictures and
 * tone are functions of the frame or sample number, so expected data can be computed again instead
 * of stored.
 */
#pragma once
// Movies made to order for printing to tape, the playback component's
// calls, and reading back what a printed frame carries.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "dv/DVPlayback.h"
#include "dv/SimBus.h"
#include "movie/CompressionComponent.h"
#include "movie/ImageCompression.h"
#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"

namespace printtest {

constexpr int kRate = 48000;

// The tone the test movies carry: a function of the absolute sample, so
// what comes back can be compared sample for sample.
inline int16_t Tone(int channel, int64_t n) { return dv::Tape::Tone(channel, n, kRate); }

struct Colour {
  uint8_t r, g, b;
};

class PrintBench {
 public:
  // Clearing the registry first leaves a test with just the components registered here, whatever
  // ran before it.
  PrintBench() {
    toolbox::ComponentRegistry::Instance().Reset();
    movie::RegisterCodecComponents();
    dv::RegisterDVComponents();
  }
  // Movies and handles go before the movie toolbox and the registry are reset. The scratch folder
  // is a member, so it outlives this body and the media files are still there while their movies
  // are disposed of. The abort poll is cleared so that it can't carry over into the next test.
  ~PrintBench() {
    for (Movie m : movies_) DisposeMovie(m);
    for (Handle h : handles_) DisposeHandle(h);
    dv::SetDVPrintAbortPoll(nullptr);
    MoviesResetForTests();
    toolbox::ComponentRegistry::Instance().Reset();
  }
  // A copy would dispose of the same movies and handles a second time.
  PrintBench(const PrintBench&) = delete;
  PrintBench& operator=(const PrintBench&) = delete;

  // A new movie whose media keep their data in a file of the scratch folder.
  Movie NewMovieFile(const std::string& name) {
    FSSpec spec;
    PathToFSSpec(folder_ / name, &spec);
    int16_t ref = 0;
    Movie m = nullptr;
    // A file already there under this name is replaced. The bench keeps the movie and disposes of
    // it, so callers must not.
    EXPECT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | newMovieActive, &ref, &m),
              noErr);
    refs_.push_back(ref);
    movies_.push_back(m);
    return m;
  }

  // DV frames of the synthetic pictures (frame i is picture i + first), one
  // frame period each.
  Track AddDVTrack(Movie m, bool pal, int frames, int first = 0) {
    Track t = NewMovieTrack(m, 720 << 16, (pal ? 576 : 480) << 16, 0);
    // The time scale and the sample duration used below go together: 1001 units of 30000 a second
    // give 29.97 frames a second, and 1 unit of 25 gives PAL's 25.
    Media md = NewTrackMedia(t, VideoMediaType, pal ? 25 : 30000, nullptr, 0);
    Handle desc = NewHandle(0);
    MakeImageDescriptionForCodec(reinterpret_cast<ImageDescriptionHandle>(desc),
                                 pal ? kDVCPALCodecType : kDVCNTSCCodecType, 720, pal ? 576 : 480,
                                 24, codecNormalQuality, int32_t(dv::FrameSize(pal)));
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> f = DVFrame(pal, first + i);
      Handle h = nullptr;
      PtrToHand(f.data(), &h, Size(f.size()));
      EXPECT_EQ(AddMediaSample(md, h, 0, f.size(), pal ? 1 : 1001,
                               reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr),
                noErr);
      DisposeHandle(h);
    }
    DisposeHandle(desc);
    // The samples can't play until the media is inserted into the track: here all of it, from time
    // 0 at normal speed.
    EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(md), fixed1), noErr);
    return t;
  }

  // Flat colour pictures of 160 x 120 in JPEG, each lasting `each` of a
  // media counting `scale` a second.
  Track AddColourTrack(Movie m, const std::vector<Colour>& colours, TimeScale scale,
                       MovieTime each) {
    Track t = NewMovieTrack(m, 160 << 16, 120 << 16, 0);
    Media md = NewTrackMedia(t, VideoMediaType, scale, nullptr, 0);
    GWorldPtr world = nullptr;
    // A Rect runs top, left, bottom, right, so this is 160 wide and 120 high.
    const Rect r{0, 0, 120, 160};
    EXPECT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    Handle desc = NewHandle(0);
    // Room for one compressed picture, reused for each colour. The raw picture is 160 x 120 x 4 =
    // 76,800 bytes, far below this 1,048,576.
    std::vector<uint8_t> data(1 << 20);
    for (const Colour& c : colours) {
      auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
          // Rows are stepped by the pixmap's own row bytes, which may be more than the 640 that
          // 160 pixels fill.
          uint8_t* p = base + size_t(y) * GetPixRowBytes(pm) + size_t(x) * 4;
          p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0xFF;
        }
      size_t size = 0;
      EXPECT_EQ(movie::CompressImageAtDepth(pm, &r, codecNormalQuality, kJPEGCodecType, 0,
                                            reinterpret_cast<ImageDescriptionHandle>(desc),
                                            data.data(), data.size(), &size),
                noErr);
      Handle h = nullptr;
      // Only the size bytes the compressor reported are copied, not the whole buffer.
      PtrToHand(data.data(), &h, Size(size));
      EXPECT_EQ(AddMediaSample(md, h, 0, size, each,
                               reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr),
                noErr);
      DisposeHandle(h);
    }
    DisposeHandle(desc);
    DisposeGWorld(world);
    EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(md), fixed1), noErr);
    return t;
  }

  // The tone, 48 kHz 16-bit stereo, from sample 0 for `samples` samples.
  void AddToneTrack(Movie m, int64_t samples) {
    Track t = NewMovieTrack(m, 0, 0, kFullVolume);
    // With the sample rate as time scale, one sample lasts one unit, so the sample count below
    // also serves as the duration.
    Media md = NewTrackMedia(t, SoundMediaType, kRate, nullptr, 0);
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
    SoundDescription& d = **desc;
    d.descSize = sizeof(SoundDescription);
    d.dataFormat = FOUR_CHAR("twos");
    d.dataRefIndex = 1;
    d.numChannels = 2;
    d.sampleSize = 16;
    // The rate is 16.16 fixed point. 48000 << 16 is 3,145,728,000, too large for a signed 32-bit
    // value, hence the unsigned type.
    d.sampleRate = UnsignedFixed(kRate) << 16;
    std::vector<uint8_t> bytes;
    for (int64_t n = 0; n < samples; ++n)
      for (int ch = 0; ch < 2; ++ch) {
        // The twos format is big-endian: a sample of -2 is 0xFFFE and is stored as FF, then FE.
        const uint16_t v = uint16_t(Tone(ch, n));
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
      }
    Handle h = nullptr;
    PtrToHand(bytes.data(), &h, Size(bytes.size()));
    EXPECT_EQ(
        AddMediaSample(md, h, 0, bytes.size(), 1, reinterpret_cast<SampleDescriptionHandle>(desc),
                       long(samples), 0, nullptr),
        noErr);
    DisposeHandle(h);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, MovieTime(samples), fixed1), noErr);
  }

  // The movie as the component receives it.
  Handle Flatten(Movie m) {
    Handle flat = NewHandle(0);
    EXPECT_EQ(PutMovieIntoHandle(m, flat), noErr);
    // The bench owns the handle and disposes of it at the end, so it must not be used after the
    // bench is gone.
    handles_.push_back(flat);
    return flat;
  }

  std::string Path(const std::string& name) const { return folder_ / name; }

  static std::vector<uint8_t> DVFrame(bool pal, int64_t i) {
    std::vector<uint8_t> f(dv::FrameSize(pal));
    dv::SyntheticSource(pal)->Frame(i, f.data());
    return f;
  }

 private:
  testsupport::TempFolder folder_{"print"};
  std::vector<int16_t> refs_;
  std::vector<Movie> movies_;
  std::vector<Handle> handles_;
};

// Gives null when the component isn't registered, so callers should check the result before using
// it.
inline ComponentInstance OpenPlayback() {
  ComponentDescription d;
  d.componentType = kDVPlaybackComponentType;
  d.componentSubType = kDVPlaybackSubType;
  d.componentManufacturer = kDVPlaybackManufacturer;
  Component c = FindNextComponent(nullptr, &d);
  return c ? OpenComponent(c) : nullptr;
}

inline ComponentResult Set(ComponentInstance ci, int32_t setting, intptr_t value) {
  return CallComponent(ci, kDVPlaybackSetSelect, {setting, value});
}

inline ComponentResult Print(ComponentInstance ci) {
  return CallComponent(ci, kDVPlaybackRunSelect, {});
}

// Video blocks only: the deck writes its own subcode and VAUX, and the
// print its own sound.
inline bool SameVideo(const uint8_t* a, const uint8_t* b, bool pal) {
  for (int s = 0; s < dv::SequenceCount(pal); ++s)
    for (int block = 6; block < 150; ++block) {
      // From block 6 on, each run of 16 blocks is one audio block and then 15 video blocks. Audio
      // thus sits at 6, 22, 38 and so on up to 134, which leaves 135 video blocks to compare in
      // each sequence.
      if ((block - 6) % 16 == 0) continue;  // an audio block
      const size_t at = size_t(s) * dv::kSequenceSize + size_t(block) * dv::kBlockSize;
      if (std::memcmp(a + at, b + at, dv::kBlockSize) != 0) return false;
    }
  return true;
}

// Reads 16-bit sound only, high byte first: FF, FE comes back as -2. The frame must be a whole DV
// frame of the given standard, and n counts from the start of that frame, not of the tape.
inline int16_t RecordedSample(const std::vector<uint8_t>& frame, bool pal, int channel, int n) {
  const uint32_t at = dv::AudioSampleOffset16(pal, channel, n);
  return int16_t(uint16_t(frame[at] << 8 | frame[at + 1]));
}

}  // namespace printtest
