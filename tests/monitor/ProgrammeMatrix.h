#pragma once
// Programmes made over a table of dimensions (the kind, standard, sound rate
// and channels of a source; the in point and speed of its clip; dissolves,
// gaps and an upper track; the way the programme leaves the program; and
// whether it is laid in the model directly or made as a user makes it,
// with the import, the timeline drop, the trim drag, the speed command and
// a dissolve dragged from the effects, centred and given its length), and
// an oracle that says, from the programme's description alone, which source
// frame every programme frame shows and which source sample every
// programme sample plays. Each case builds its programme, takes it out by
// one path (playback, an export, a render then an export, a part of it,
// print to tape) and reads what came out with ffmpeg: a frame or sample
// early, late, missing, doubled, swapped or at the wrong rate is told by
// the first one wrong.
//
// The sources show their frame number in bars (support/NumberedFrames.h)
// and their sound counts its samples, so what is read names where it came
// from. A case's name is its row of the table ("NTSC_MovieLE_SameStd_...").
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QGuiApplication>

#include "../editing/EditingTestSupport.h"
#include "../edl/EdlTestSupport.h"
#include "../media/render/RenderFixture.h"
#include "../platform/dv/SimTestSupport.h"
#include "capture/NLRecordDocDV.h"
#include "dv/SimBus.h"
#include "dvlib/DVTimecodes.h"
#include "app/toolkit/DragPlugin.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "foundation/Failure.h"
#include "edl/EDLDialogState.h"
#include "edl/NLEDL.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "model/NLProjectPreferences.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "dv/DVEncode.h"
#include "dv/DVOutput.h"
#include "dv/DifLayout.h"
#include "dv/MoviePrintSource.h"
#include "editing/ProjectImportSound.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MovieExport.h"
#include "movie/DVCodecComponents.h"
#include "movie/MovieController.h"
#include "sequencer/SequencerDialogCommits.h"
#include "sequencer/TransitionSettings.h"

namespace programmematrix {

// ---- the table ----

enum Dim : int { kProject, kSource, kSourceStd, kRate, kChannels, kIn, kSpeed, kDissolve, kLayout, kPath, kSound, kEdits, kBits, kDims };
enum SourceKind : int { kDVStream, kMovieBE, kMovieLE, kWave, kAiff, kCaptured, kMovieTimecode };
enum Dissolve : int { kCutsOnly, kDissolveFirst, kDissolveLast };
enum Layout : int { kPlain, kStartGap, kMiddleGap, kUpperTrack, kTitleGap, kTitleOver, kThirdTrack, kSolidGap };
enum Way : int {
  kPlay, kExportDV, kExportMovie, kExportWave, kExportAiff, kRenderThenExport, kPartRange, kTape, kEdl,
  // A part of the programme exported each way, from inside a dissolve or
  // to inside a reversed clip (PartOf).
  kDVPart, kMoviePart, kWavePart, kAiffPart
};

struct Dimension {
  const char* name;
  std::vector<const char*> values;
};
inline const std::vector<Dimension>& Table() {
  static const std::vector<Dimension> table = {
      {"project", {"NTSC", "PAL"}},
      {"source", {"DVStream", "MovieBE", "MovieLE", "Wave", "Aiff", "Captured", "MovieTC"}},
      {"standard", {"SameStd", "OtherStd"}},
      {"rate", {"48k", "44k", "32k"}},
      {"channels", {"Stereo", "Mono", "Quad"}},
      {"in", {"In0", "In7", "In120"}},
      {"speed", {"S100", "S50", "S25", "S200", "Rev", "S33", "S150", "S300", "Rev50"}},
      {"dissolve", {"Cuts", "DslvFirst", "DslvLast"}},
      {"layout", {"Plain", "StartGap", "MidGap", "V2", "Title", "TitleV2", "V3", "Solid"}},
      {"path", {"Play", "ExportDV", "ExportMovie", "ExportWave", "ExportAiff", "RenderExport", "PartRange", "Tape", "Edl",
                "DVPart", "MoviePart", "WavePart", "AiffPart"}},
      {"project sound", {"P48", "P32", "P44"}},
      {"edits", {"Model", "Commands"}},
      {"sample size", {"16bit", "8bit", "24bit"}},
  };
  return table;
}
constexpr int kRates[] = {48000, 44100, 32000};
constexpr int kChannelCounts[] = {2, 1, 4};
constexpr int kIns[] = {0, 7, 120};
constexpr double kSpeeds[] = {1, 0.5, 0.25, 2, -1, 0.33, 1.5, 3, -0.5};
constexpr int kProjectRates[] = {48000, 32000, 44100};
constexpr int kSampleBits[] = {16, 8, 24};

// Values the pairs leave to the whole table (the benchmark) and to a few
// rows of their own (ExtraRows), so that the rows the tests run stay few:
// the speeds past the first five, 44.1 kHz projects, the parts of the
// programme exported each way, sources of 8- and 24-bit samples, a third
// picture track and a solid colour.
inline bool InPairs(int d, int v) {
  return !(d == kSpeed && v >= 5) && !(d == kSound && v >= 2) && !(d == kPath && v >= kDVPart) &&
         !(d == kBits && v >= 1) && !(d == kLayout && v >= kThirdTrack);
}

// A row of the table; -1 for a dimension not chosen yet.
using Case = std::array<int, kDims>;

// Whether the (partly chosen) row can be made: a DV stream carries 48 kHz
// stereo only; the import takes WAVE and AIFF files of one or two channels
// (it refuses more); a gap before the last clip leaves no cut to dissolve.
// A clip captured from tape is of the project's standard, 48 kHz stereo.
inline bool Valid(const Case& c) {
  if ((c[kSource] == kDVStream || c[kSource] == kCaptured) && (c[kRate] > 0 || c[kChannels] > 0)) return false;
  if (c[kSource] == kCaptured && c[kSourceStd] > 0) return false;
  if ((c[kSource] == kWave || c[kSource] == kAiff) && c[kChannels] == 2) return false;
  if (c[kDissolve] == kDissolveLast && (c[kLayout] == kMiddleGap || c[kLayout] == kSolidGap)) return false;
  // A title's rows are a small set of their own (TitleRows), not pairs;
  // so are a timecoded movie's (TimecodeRows).
  if (c[kLayout] == kTitleGap || c[kLayout] == kTitleOver) return false;
  if (c[kSource] == kMovieTimecode) return false;
  // Samples of 8 or 24 bits: a movie's or a sound file's own; the import
  // takes WAVE and AIFF files of 8 or 16 bits (it refuses others as
  // unreadable).
  if (c[kBits] > 0 && (c[kSource] == kDVStream || c[kSource] == kCaptured)) return false;
  if (c[kBits] == 2 && (c[kSource] == kWave || c[kSource] == kAiff)) return false;
  return true;
}

// A title over the gap before the last clip, taken out every way but as a
// list (which holds no effects), in both standards, laid in the model and
// with the commands; rendered both ways. A title on V2 over the last clip,
// rendered and exported, in both standards, laid both ways.
inline std::vector<Case> TitleRows() {
  std::vector<Case> rows;
  const Way ways[] = {kPlay, kExportDV, kExportMovie, kRenderThenExport, kPartRange, kTape, kRenderThenExport};
  for (int k = 0; k < int(std::size(ways)); ++k) {
    Case c{};
    c[kProject] = k / 2 % 2;
    c[kSource] = k % 3 == 2 ? kMovieLE : kDVStream;
    c[kIn] = 1;
    c[kLayout] = kTitleGap;
    c[kPath] = ways[k];
    c[kEdits] = k % 2;
    rows.push_back(c);
  }
  for (int k = 0; k < 4; ++k) {
    Case c{};
    c[kProject] = k / 2;
    c[kSource] = k == 1 ? kMovieLE : kDVStream;
    c[kIn] = 1;
    c[kLayout] = kTitleOver;
    c[kPath] = kRenderThenExport;
    c[kEdits] = k % 2;
    rows.push_back(c);
  }
  return rows;
}

// A movie whose first frame is at 01:00:00;00 (NTSC, drop-frame) or
// 01:00:00:00 (PAL), its clips placed by their in points: listed (with a
// dissolve into the clip whose in point is the nearest the movie's start),
// exported and played, in both standards, laid in the model and with the
// commands.
inline std::vector<Case> TimecodeRows() {
  std::vector<Case> rows;
  const Way ways[] = {kEdl, kEdl, kExportDV, kPlay};
  for (int project = 0; project < 2; ++project)
    for (int k = 0; k < int(std::size(ways)); ++k) {
      Case c{};
      c[kProject] = project;
      c[kSource] = kMovieTimecode;
      c[kIn] = k == 1 ? 2 : 1;
      c[kDissolve] = k == 1 ? kDissolveLast : kCutsOnly;
      c[kPath] = ways[k];
      c[kEdits] = (k + project) % 2;
      rows.push_back(c);
    }
  return rows;
}

// A row laid in the model directly is named without its way of editing, as
// before the editor's commands made rows too.
inline std::string CaseId(const Case& c) {
  std::string id;
  for (int d = 0; d < kDims; ++d)
    if ((d != kEdits && d != kBits) || c[size_t(d)] != 0)
      id += (d ? "_" : "") + std::string(Table()[size_t(d)].values[size_t(c[size_t(d)])]);
  return id;
}

// Every valid row.
inline std::vector<Case> AllCases() {
  std::vector<Case> all;
  Case c{};
  std::function<void(int)> fill = [&](int d) {
    if (d == kDims) {
      if (Valid(c)) all.push_back(c);
      return;
    }
    for (int v = 0; v < int(Table()[size_t(d)].values.size()); ++v) {
      c[size_t(d)] = v;
      fill(d + 1);
    }
  };
  fill(0);
  const std::vector<Case> titles = TitleRows(), timecodes = TimecodeRows();
  all.insert(all.end(), titles.begin(), titles.end());
  all.insert(all.end(), timecodes.begin(), timecodes.end());
  return all;
}

// Rows that hold every valid pair of values of any two dimensions at least
// once, made greedily: each row starts from the first pair not yet held
// and takes, dimension by dimension, the value that holds the most pairs
// not yet held with the values chosen so far. A clip captured with handles
// is taken out every way in both standards: those rows are made first.
inline std::vector<Case> Pairwise() {
  using Pair = std::array<int, 4>;  // dimension, value, later dimension, value
  auto pair = [](int d, int v, int e, int w) { return d < e ? Pair{d, v, e, w} : Pair{e, w, d, v}; };
  std::set<Pair> open;
  for (int d = 0; d < kDims; ++d)
    for (int e = d + 1; e < kDims; ++e)
      for (int v = 0; v < int(Table()[size_t(d)].values.size()); ++v)
        for (int w = 0; w < int(Table()[size_t(e)].values.size()); ++w) {
          Case c;
          c.fill(-1);
          c[size_t(d)] = v;
          c[size_t(e)] = w;
          if (Valid(c) && InPairs(d, v) && InPairs(e, w)) open.insert(Pair{d, v, e, w});
        }
  std::vector<Case> seeds;
  for (int project = 0; project < 2; ++project)
    for (int way = 0; way < int(Table()[kPath].values.size()); ++way) {
      if (!InPairs(kPath, way)) continue;
      Case c;
      c.fill(-1);
      c[kProject] = project;
      c[kSource] = kCaptured;
      c[kPath] = way;
      seeds.push_back(c);
    }
  std::vector<Case> rows;
  while (!open.empty()) {
    Case c;
    if (rows.size() < seeds.size()) {
      c = seeds[rows.size()];
    } else {
      const Pair first = *open.begin();
      c.fill(-1);
      c[size_t(first[0])] = first[1];
      c[size_t(first[2])] = first[3];
    }
    for (int d = 0; d < kDims; ++d) {
      if (c[size_t(d)] >= 0) continue;
      int best = -1, bestGain = -1;
      for (int v = 0; v < int(Table()[size_t(d)].values.size()); ++v) {
        c[size_t(d)] = v;
        if (!Valid(c)) continue;
        int gain = 0;
        for (int e = 0; e < kDims; ++e)
          if (e != d && c[size_t(e)] >= 0) gain += int(open.count(pair(d, v, e, c[size_t(e)])));
        if (gain > bestGain) best = v, bestGain = gain;
      }
      c[size_t(d)] = best;
    }
    for (int d = 0; d < kDims; ++d)
      for (int e = d + 1; e < kDims; ++e) open.erase(Pair{d, c[size_t(d)], e, c[size_t(e)]});
    rows.push_back(c);
  }
  return rows;
}

// ---- the programme ----

inline double Fps(bool pal) { return pal ? 25.0 : 30000.0 / 1001.0; }

// The sample a frame starts at: the nearest to its time, a half rounded up.
inline int64_t SampleAt(int64_t frame, bool pal, int rate) {
  return pal ? (frame * rate * 2 + 25) / 50 : (frame * 1001 * int64_t(rate) + 15000) / 30000;
}

// A source file: numbered pictures (none for a sound file), counting sound
// (none when its rate is 0), the first picture showing `offset` and the
// first sample counting from offset x 16 (or from `count`).
//
// A captured source is a clip logged on a tape and captured with handles:
// its frame 0 is the tape frame at the logged In. The tape holds a
// numbered DV stream from its recording's first frame on (numbered from
// kTapeNumber, its sound counting from kTapeNumber x 16), the In lying
// kTapeIn frames into the recording. The captured file starts kHandles
// frames before the In, its sound at the tape's sample of that frame's
// time, and counts its samples from there.
struct SourceDesc {
  char name;
  int kind;
  bool pal;
  int frames;
  int soundRate;
  int channels;
  int offset;
  int count = -1;
  const char* timecode = nullptr;  // a movie's first frame's timecode, none when null
  // Frames of the file before the source's frame 0 (a captured clip's
  // handles): its sound's samples are counted from the file's first, which
  // counts from `count`.
  int lead = 0;
  // Its samples' size. Of 8 bits its sound counts in steps of 256 (the
  // least an 8-bit sample holds), from 0 to 63 and again.
  int bits = 16;
  double CountAtStart() const { return count >= 0 ? count : offset * 16; }
  int CountStep() const { return bits == 8 ? 256 : 1; }
  // Each channel counts from its own start, so that channels swapped show.
  static int ChannelStep() { return 4099; }
};

constexpr int kTapeNumber = 2000;
constexpr int kHandles = 3;
inline int TapeIn(bool pal) { return pal ? 50 : 60; }  // two seconds in: whole sound cadences

// A clip: on picture row 1 (V1) or 2 (V2), its pictures from one source
// and its sound (on the sound row) from another or none; from programme
// frame `at`, the source's [in, in + length) counted in the programme's
// frames, played at `speed` (negative: reversed).
struct ClipDesc {
  int track;
  char picture;
  char sound;
  int at;
  int in, length;
  double speed = 1;
  int Frames() const { return int(std::lround(length / std::fabs(speed))); }
};

// A dissolve on V1 over the cut at programme frame `at`, centred on it:
// it starts length / 2 frames (rounded down) before the cut.
struct DissolveDesc {
  int at;
  int length;
  int First() const { return at - length / 2; }
};

// A title (the standard white "Title" over what is beneath) from programme
// frame `at`: on V1's effect row over a gap, or on V2's over V1's clip; or
// in its place the standard solid colour (blue) over a gap.
struct TitleDesc {
  int at;
  int length;
  int track = 1;
  bool solid = false;
};

struct Programme {
  bool pal = false;
  int soundRate = 48000;  // the project's
  std::vector<SourceDesc> sources;
  std::vector<ClipDesc> clips;
  std::vector<DissolveDesc> dissolves;
  std::vector<TitleDesc> titles;
  int length = 0;
  const SourceDesc& Of(char name) const {
    for (const SourceDesc& s : sources)
      if (s.name == name) return s;
    return sources.front();
  }
};

// The case's programme: on V1 (and the sound row) a clip of the subject
// source S at the case's in point and speed, a clip of a DV stream R of the
// project's standard, and S again from frame 5; a start gap, a gap before
// the last clip or a short clip of R on V2 over a gap; a dissolve at the
// first or the last cut. A sound file's clips take their pictures from a
// numbered movie P of the same frames.
inline Programme Describe(const Case& c) {
  Programme p;
  p.pal = c[kProject] == 1;
  p.soundRate = kProjectRates[c[kSound]];
  const bool srcPal = c[kSourceStd] == 0 ? p.pal : !p.pal;
  const int kind = c[kSource];
  const bool soundFile = kind == kWave || kind == kAiff;
  const int in = kIns[c[kIn]];
  const double speed = kSpeeds[c[kSpeed]];
  constexpr int kLength = 16;
  const int needed = std::max(in + kLength, 17) + 10;
  const int frames = int(std::ceil(needed * Fps(srcPal) / Fps(p.pal))) + 2;
  if (kind == kCaptured) {
    const int tapeIn = TapeIn(p.pal);
    p.sources.push_back({'S', kind, p.pal, needed, 48000, 2, kTapeNumber + tapeIn,
                         int((kTapeNumber * 16 + SampleAt(tapeIn - kHandles, p.pal, 48000)) % 16384)});
    p.sources.back().lead = kHandles;
  } else {
    p.sources.push_back({'S', kind, srcPal, soundFile ? 0 : frames, kRates[c[kRate]], kChannelCounts[c[kChannels]], 100});
    p.sources.back().bits = kSampleBits[c[kBits]];
    if (kind == kMovieTimecode) p.sources.back().timecode = srcPal ? "01:00:00:00" : "01:00:00;00";
  }
  if (soundFile) p.sources.push_back({'P', kMovieBE, srcPal, frames, 0, 0, 100});
  p.sources.push_back({'R', kDVStream, p.pal, 60, 48000, 2, 1000});
  const char pictures = soundFile ? 'P' : 'S';
  int at = c[kLayout] == kStartGap ? 4 : 0;
  const ClipDesc first{1, pictures, 'S', at, in, kLength, speed};
  at += first.Frames();
  const ClipDesc second{1, 'R', 'R', at, 10, 12};
  at += 12;
  if (c[kLayout] == kMiddleGap || c[kLayout] == kTitleGap || c[kLayout] == kSolidGap) at += 5;
  const ClipDesc third{1, pictures, 'S', at, 5, 12};
  at += 12;
  p.clips = {first, second, third};
  p.length = at;
  if (c[kDissolve] == kDissolveFirst) p.dissolves.push_back({second.at, 5});
  if (c[kDissolve] == kDissolveLast) p.dissolves.push_back({third.at, 7});
  if (c[kLayout] == kUpperTrack) p.clips.push_back({2, 'R', 0, 2, 40, 4});
  if (c[kLayout] == kThirdTrack) {
    // A clip of R on V2, and one on V3 over its middle and past its end.
    p.clips.push_back({2, 'R', 0, 2, 40, 5});
    p.clips.push_back({3, 'R', 0, 4, 50, 5});
  }
  if (c[kLayout] == kTitleGap) p.titles.push_back({third.at - 5, 5});
  if (c[kLayout] == kSolidGap) p.titles.push_back({third.at - 5, 5, 1, true});
  if (c[kLayout] == kTitleOver) p.titles.push_back({third.at + 3, 5, 2});
  return p;
}

// The part of the programme a part's export takes: from inside its first
// dissolve (two frames before its cut), or to inside its first clip when
// that plays backwards (four frames before its end); else [3, end - 2).
inline void PartOf(const Programme& p, int* from, int* to) {
  *from = 3;
  *to = p.length - 2;
  const ClipDesc& first = p.clips.front();
  if (first.speed < 0)
    *to = first.at + first.Frames() - 4;
  else if (!p.dissolves.empty())
    *from = p.dissolves.front().at - 2;
}

// ---- the oracle ----

// What a programme frame may show: the numbers it may read as (0 black,
// -1 a mix of two pictures, kTitle a title over black, a number with
// kLettered a title's letters over that number's picture); `dissolve` inside
// a dissolve's reach.
constexpr int kTitle = -3;
constexpr int kSolid = -4;  // a picture of one colour, neither black nor white
constexpr int kLettered = 1 << 20;
struct PictureWant {
  std::vector<int> numbers;
  bool dissolve = false;
};

// The number(s) frame j of the clip shows: at another speed the clip's
// frame (in the programme's frames) at j x speed, whole; then the source
// frame at that frame's time (a source of the other standard plays in real
// time: the frame under the time, or the next that starts within the
// frame).
inline void Shows(const Programme& p, const ClipDesc& c, int j, std::vector<int>* numbers) {
  const SourceDesc& s = p.Of(c.picture);
  const double step = std::floor(j * std::fabs(c.speed) + 1e-9);
  const double at = c.speed > 0 ? c.in + step : c.in + c.length - 1 - step;
  const double x = at * Fps(s.pal) / Fps(p.pal);
  const int lo = int(std::floor(x + 1e-6)), hi = int(std::ceil(x - 1e-6));
  if (lo >= 0 && lo < s.frames) numbers->push_back(s.offset + lo);
  if (s.pal != p.pal && hi != lo && hi >= 0 && hi < s.frames) numbers->push_back(s.offset + hi);
}

inline std::vector<PictureWant> ExpectedPictures(const Programme& p) {
  std::vector<PictureWant> want(size_t(p.length));
  for (int f = 0; f < p.length; ++f) {
    const ClipDesc* top = nullptr;
    for (const ClipDesc& c : p.clips)
      if (c.picture && f >= c.at && f < c.at + c.Frames() && (!top || c.track > top->track)) top = &c;
    PictureWant& w = want[size_t(f)];
    if (!top) {
      w.numbers = {0};
      // A title shows once rendered; until then what is beneath it does.
      for (const TitleDesc& t : p.titles)
        if (f >= t.at && f < t.at + t.length) w.numbers = {t.solid ? kSolid : kTitle, 0};
      continue;
    }
    Shows(p, *top, f - top->at, &w.numbers);
    // A title over the clip: its letters once rendered, the clip alone
    // until then.
    for (const TitleDesc& t : p.titles)
      if (t.track > top->track && f >= t.at && f < t.at + t.length) {
        const std::vector<int> plain = w.numbers;
        w.numbers.clear();
        for (int n : plain)
          if (n > 0) w.numbers.push_back(n | kLettered);
        w.numbers.insert(w.numbers.end(), plain.begin(), plain.end());
      }
    if (top->track != 1) continue;
    for (const DissolveDesc& d : p.dissolves) {
      if (f < d.at - d.length || f >= d.at + d.length) continue;
      w.dissolve = true;
      w.numbers.push_back(-1);
      for (const ClipDesc& c : p.clips)
        if (c.track == 1 && (c.at == d.at || c.at + c.Frames() == d.at)) Shows(p, c, f - c.at, &w.numbers);
    }
  }
  return want;
}

// What a programme sample (at `rate`, on one side) must be.
struct SoundWant {
  enum Kind { kSilence, kExact, kNear, kAny } kind = kSilence;
  double value = 0;  // the counting value
  int clip = -1;     // the clip it comes from (its place in the description)
  int step = 1;      // the least step of its source's count (SourceDesc::CountStep)
};

constexpr int kSoundRate = 48000;  // a project's unless it says

// How far a resampled sample may lie from the line through its source's
// samples: a count, and the filter's own error on a ramp beyond it. (The
// resampler's phase at a run's start is not followed sample by sample:
// within a count is as near as the line says.)
constexpr double kFilterSlack = 1.02;
// How far a clip's resampled sound may lie from its line on average, in
// the source's samples: what rounding to whole counts leaves (a quarter
// of a count at 150 % and 25 %, three eighths at -50 %), well short of a
// sample. Each sample passes within kFilterSlack; the whole clip shifted a
// sample does not.
constexpr double kLeanSlack = 0.5;

// Programme sample k (counted from the programme's first sample) on one
// side: the count of the clip's source at the time the clip plays there,
// each channel counting from its own start (SourceDesc::ChannelCount).
// Where the source plays its own samples at the project's rate (its rate
// the programme's, at its own speed: a source of the other standard plays
// in real time, its samples too) the sample is exactly the one its place
// in the clip says: the clip's first sample is its in point's own, at the
// sample of its first frame. Otherwise the count is
// within kFilterSlack of where the line through the source's samples
// passes at the sample's time: the resampling runs from the in point's
// sample (backwards from the one before the out point's) at the clip's
// speed, or at its own speed the rate that takes the clip's source samples
// onto its programme samples (its own rate when within a thousandth). A
// resampling filter rings where the count wraps from 16383 to 0 and at a
// clip's ends: anything goes there.
inline SoundWant ExpectedSample(const Programme& p, int64_t k, int side, int rate = kSoundRate) {
  SoundWant w;
  for (int index = 0; index < int(p.clips.size()); ++index) {
    const ClipDesc& c = p.clips[size_t(index)];
    if (!c.sound) continue;
    const int64_t start = SampleAt(c.at, p.pal, rate), end = SampleAt(c.at + c.Frames(), p.pal, rate);
    const SourceDesc& s = p.Of(c.sound);
    // (Sound taken out at another rate than the project's, as print to
    // tape does, has passed through the project's rate: near, not exact.)
    const bool exact = s.soundRate == rate && rate == p.soundRate && c.speed == 1;
    const int64_t margin = exact ? 0 : 96;
    if (k < start - margin || k >= end + margin) continue;
    if (k < start + margin || k >= end - margin) return {SoundWant::kAny, 0, index};
    const double count0 = s.CountAtStart() + std::min(side, s.channels - 1) * SourceDesc::ChannelStep();
    const int64_t in = SampleAt(c.in + s.lead, p.pal, s.soundRate), out = SampleAt(c.in + c.length + s.lead, p.pal, s.soundRate);
    // The count at a source sample (a fraction of one between two), in the
    // steps the source counts in, wrapping at 16384.
    const int unit = s.CountStep();
    const double counts = 16384.0 / unit;
    auto countAt = [&](double sample) { return std::fmod(sample + count0 + counts * 64, counts) * unit; };
    if (exact) return {SoundWant::kExact, countAt(double(in + (k - start))), index, unit};
    // At another speed the source plays at that speed, whatever the clip's
    // length was rounded to in frames.
    double ratio = c.speed != 1 ? std::fabs(c.speed) * s.soundRate : double(std::llround(double(out - in) * rate / double(end - start)));
    if (std::fabs(ratio - s.soundRate) <= std::max(1, s.soundRate / 1000)) ratio = s.soundRate;
    ratio /= rate;
    const double step = double(k - start) * ratio;
    const double at = c.speed > 0 ? double(in) + step : double(out) - step - 1;
    const double value = countAt(at);
    if (value < 96 * unit * std::max(1.0, ratio) || value > 16384 - 96 * unit * std::max(1.0, ratio))
      return {SoundWant::kAny, 0, index};
    return {SoundWant::kNear, value, index, unit};
  }
  return w;
}

// Whether a sample's value is the one wanted: its distance from it (the
// count wraps), and whether that passes.
inline double SoundDistance(const SoundWant& w, int got) {
  double diff = std::fabs(got - w.value);
  if (w.kind != SoundWant::kSilence) diff = std::min(diff, 16384 - diff);
  return diff;
}
inline bool SoundPasses(const SoundWant& w, int got) {
  const double diff = SoundDistance(w, got);
  return w.kind == SoundWant::kAny || (w.kind == SoundWant::kNear ? diff <= kFilterSlack * w.step : diff == 0);
}

// ---- what came out ----

// The rate of DV frames' sound made of a project's: its own at 32 or
// 48 kHz, else 48 kHz, the rates decks record (a 44.1 kHz project's sound
// is resampled to 48 kHz).
inline int DVSoundRate(int projectRate) { return projectRate == 32000 ? 32000 : 48000; }

// Pictures read by their numbers and stereo sound (at `rate`, or the
// project's when 0), of programme frames [from, from + count).
struct Output {
  std::string what;
  int from = 0;
  bool hasPictures = false;
  std::vector<int> numbers;
  bool hasSound = false;
  std::vector<int16_t> stereo;
  int rate = 0;
  std::string soundFormat;  // "rate,channels" as the file says, when a file
  bool dv = false;          // DV frames, whose sound is 32 or 48 kHz (DVSoundRate)
  double pictureRate = 0;   // pictures a second as the file says, when a file
  // Each picture's bars' brightness (BarLevels), where the weights of a
  // dissolve's mix are read.
  std::vector<std::array<float, testsupport::kNumberedBars>> levels;
};

// Each bar's mean brightness in the rows the number is read from.
inline std::array<float, testsupport::kNumberedBars> BarLevels(const std::vector<uint8_t>& luma) {
  constexpr size_t width = testsupport::kNumberedWidth, bar = testsupport::kNumberedBarWidth;
  const size_t rows = luma.size() / width;
  std::array<float, testsupport::kNumberedBars> levels{};
  for (size_t bit = 0; bit < levels.size(); ++bit) {
    int sum = 0, count = 0;
    for (size_t y = rows / 4 | 1; y < rows * 3 / 4; y += 8)
      for (size_t x = bit * bar + 12; x < (bit + 1) * bar - 12; x += 4) {
        sum += luma[y * width + x];
        ++count;
      }
    levels[bit] = count ? float(sum) / float(count) : 0.0f;
  }
  return levels;
}

// The number the bars show in the picture's top rows (from a sixteenth of
// its height to a fifth, the lower field's), above a line of text across
// its middle; -1 when a bar there is neither bright nor dark.
inline int ReadNumberAtTop(const std::vector<uint8_t>& luma) {
  constexpr size_t width = testsupport::kNumberedWidth, bar = testsupport::kNumberedBarWidth;
  const size_t rows = luma.size() / width;
  int number = 0;
  for (size_t bit = 0; bit < size_t(testsupport::kNumberedBars); ++bit) {
    int sum = 0, count = 0;
    for (size_t y = rows / 16 | 1; y < rows / 5; y += 4)
      for (size_t x = bit * bar + 12; x < (bit + 1) * bar - 12; x += 2) {
        sum += luma[y * width + x];
        ++count;
      }
    const int mean = count ? sum / count : 0;
    if (mean > 190) number |= 1 << bit;
    else if (mean > 60) return -1;
  }
  return number;
}

// Whether white letters lie across the picture's middle (its middle fifth,
// the lower field's rows: the field the number is read from) over the bars
// of `number` that are dark.
inline bool LetteredOver(const std::vector<uint8_t>& luma, int number) {
  constexpr size_t width = testsupport::kNumberedWidth, bar = testsupport::kNumberedBarWidth;
  const size_t rows = luma.size() / width;
  int bright = 0;
  for (size_t bit = 0; bit < size_t(testsupport::kNumberedBars); ++bit) {
    if (number >> bit & 1) continue;
    for (size_t y = rows * 2 / 5 | 1; y < rows * 3 / 5; y += 2)
      for (size_t x = bit * bar + 10; x < (bit + 1) * bar - 10; ++x) bright += luma[y * width + x] > 150;
  }
  return bright > 100;
}

// A picture's number (support/NumberedFrames.h); the number read from its
// top rows with kLettered when a title's white letters lie over its dark
// bars; kTitle for black with a title's white letters across its middle:
// bright pixels there, none in the top and bottom fifths.
inline int ReadPicture(const std::vector<uint8_t>& luma) {
  const size_t rows = luma.size() / testsupport::kNumberedWidth;
  if (rows >= 10) {
    const int top = ReadNumberAtTop(luma);
    if (top > 0 && LetteredOver(luma, top)) return top | kLettered;
  }
  const int number = testsupport::ReadFrameNumber(luma);
  if (number != 0 || rows < 10) return number;
  // One colour over the whole picture, darker than the bars' bright and
  // brighter than black.
  uint8_t least = 255, most = 0;
  for (size_t i = 0; i < luma.size(); i += 7) least = std::min(least, luma[i]), most = std::max(most, luma[i]);
  if (least > 24 && most < 150 && most - least < 16) return kSolid;
  int middle = 0, edges = 0;
  for (size_t y = 0; y < rows; ++y)
    for (size_t x = 0; x < size_t(testsupport::kNumberedWidth); x += 2) {
      if (luma[y * testsupport::kNumberedWidth + x] < 150) continue;
      if (y > rows * 2 / 5 && y < rows * 3 / 5) ++middle;
      if (y < rows / 5 || y > rows * 4 / 5) ++edges;
    }
  return middle > 200 && edges == 0 ? kTitle : number;
}

inline std::vector<int> NumbersOf(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<int> numbers;
  for (const auto& f : frames) numbers.push_back(ReadPicture(f));
  return numbers;
}

inline std::string Numbers(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers)
    s += (s.empty() ? "" : ",") + (n == 0         ? std::string("black")
                                   : n == kTitle ? std::string("title")
                                   : n == kSolid ? std::string("solid colour")
                                   : n < 0       ? std::string("mix")
                                   : n & kLettered ? std::to_string(n & ~kLettered) + "+title"
                                                   : std::to_string(n));
  return s;
}

// Which clip a programme frame's picture comes from (its place in the
// description), -1 in a gap.
inline int PictureClipAt(const Programme& p, int f) {
  int top = -1;
  for (int i = 0; i < int(p.clips.size()); ++i) {
    const ClipDesc& c = p.clips[size_t(i)];
    if (c.picture && f >= c.at && f < c.at + c.Frames() && (top < 0 || c.track > p.clips[size_t(top)].track)) top = i;
  }
  return top;
}

inline std::string ClipName(const Programme& p, int index, bool sound) {
  if (index < 0) return "gap";
  const ClipDesc& c = p.clips[size_t(index)];
  return "clip " + std::to_string(index + 1) + " (" + std::string(1, sound ? c.sound : c.picture) + ")";
}

// The weight of picture b in a mix of pictures a and b, read from the bars
// where the two numbers differ (a bar bright in one, dark in the other);
// -1 when they differ in none.
inline double MixWeight(const std::array<float, testsupport::kNumberedBars>& levels, int a, int b) {
  // Dark and bright as the bars both pictures agree on show them (a
  // decoder may stretch the levels), else the full range.
  double dark = 0, bright = 0;
  int darks = 0, brights = 0;
  for (int bit = 0; bit < testsupport::kNumberedBars; ++bit) {
    const bool ba = a >> bit & 1, bb = b >> bit & 1;
    if (ba != bb) continue;
    (ba ? bright : dark) += levels[size_t(bit)];
    ++(ba ? brights : darks);
  }
  dark = darks ? dark / darks : 0;
  bright = brights ? bright / brights : 255;
  double sum = 0;
  int count = 0;
  for (int bit = 0; bit < testsupport::kNumberedBars; ++bit) {
    const bool ba = a >> bit & 1, bb = b >> bit & 1;
    if (ba == bb) continue;
    const double level = (levels[size_t(bit)] - dark) / (bright - dark);  // 0 dark, 1 bright
    sum += bb ? level : 1 - level;
    ++count;
  }
  return count ? sum / count : -1;
}

// How far a mix's weight read from a DV picture may be from the one made:
// the codec's loss on flat bars.
constexpr double kMixSlack = 0.03;

// The problems with what came out against the oracle: for each clip (and
// gap) the first wrong frame and the first wrong sample, said as
// "<what>: picture of clip 2 (R) [1 late]: frame ..." (what is wrong in
// the brackets, then where, what is near it and how many are wrong).
inline std::vector<std::string> Compare(const Programme& p, const Output& out, int from, int to,
                                        bool rendered) {
  std::vector<std::string> problems;
  const std::vector<PictureWant> want = ExpectedPictures(p);
  auto ok = [&](int f, int n) {
    if (f < 0 || f >= p.length) return false;
    const auto& w = want[size_t(f)].numbers;
    return std::find(w.begin(), w.end(), n) != w.end();
  };
  if (out.hasPictures) {
    const int count = to - from;
    if (int(out.numbers.size()) != count)
      problems.push_back(out.what + ": [" + std::to_string(out.numbers.size()) + " pictures, not " +
                         std::to_string(count) + "]");
    std::map<int, std::pair<int, int>> wrongIn;  // clip: first wrong frame, how many
    for (int i = 0; i < std::min(count, int(out.numbers.size())); ++i) {
      if (ok(from + i, out.numbers[size_t(i)])) continue;
      auto [at, fresh] = wrongIn.try_emplace(PictureClipAt(p, from + i), std::pair{i, 0});
      ++at->second.second;
    }
    for (const auto& [clip, wrong] : wrongIn) {
      const int first = wrong.first, f = from + first, got = out.numbers[size_t(first)];
      std::string how = got == 0        ? "black"
                        : got == kTitle ? "title"
                        : got == kSolid ? "solid colour"
                        : got < 0       ? "mix"
                                        : "wrong";
      if (first > 0 && out.numbers[size_t(first - 1)] == got && ok(f - 1, got))
        how = "doubled";
      else if (got > 0)
        for (int d = 1; d <= 8; ++d)
          if (ok(f + d, got) || ok(f - d, got)) {
            how = std::to_string(d) + (ok(f + d, got) ? " early" : " late");
            break;
          }
      // A frame of the source the clip does not reach (a handle before a
      // captured clip's In): said by its distance from the one wanted.
      if (how == "wrong" && got > 0 && want[size_t(f)].numbers.size() == 1 && want[size_t(f)].numbers[0] > 0) {
        const int d = want[size_t(f)].numbers[0] - got;
        if (d != 0 && std::abs(d) <= 8) how = std::to_string(std::abs(d)) + (d > 0 ? " late" : " early");
      }
      std::ostringstream s;
      s << out.what << ": picture of " << ClipName(p, clip, false) << " [" << how << "]: frame " << f << " shows "
        << Numbers({got}) << ", wants " << Numbers(want[size_t(f)].numbers) << "; " << wrong.second
        << " wrong; shows "
        << Numbers(std::vector<int>(out.numbers.begin() + std::max(0, first - 2),
                                    out.numbers.begin() + std::min(int(out.numbers.size()), first + 4)));
      problems.push_back(s.str());
    }
    if (out.pictureRate > 0 && std::fabs(out.pictureRate / Fps(p.pal) - 1) > 1e-3)
      problems.push_back(out.what + ": [pictures at " + std::to_string(out.pictureRate) + " a second]");
    if (rendered)
      for (const DissolveDesc& d : p.dissolves) {
        bool mixed = false;
        for (int f = std::max(from, d.at - d.length); f < std::min(to, d.at + d.length); ++f)
          if (f - from < int(out.numbers.size()) && out.numbers[size_t(f - from)] == -1) mixed = true;
        if (!mixed) problems.push_back(out.what + ": [no mix in the dissolve at frame " + std::to_string(d.at) + "]");
      }
    // A dissolve of n frames, rendered, mixes in 1/n more of the incoming
    // picture each frame from its first: the outgoing alone (k = 0), then
    // 1/n, ..., (n - 1)/n of the incoming, then the incoming alone. Each
    // frame near it is held to the weight of its place: the outgoing's
    // before the dissolve, the incoming's after it.
    for (const DissolveDesc& d : p.dissolves) {
      if (!rendered) break;
      const ClipDesc* a = nullptr;
      const ClipDesc* b = nullptr;
      for (const ClipDesc& c : p.clips)
        if (c.track == 1 && c.at == d.at) b = &c;
        else if (c.track == 1 && c.at + c.Frames() == d.at) a = &c;
      if (!a || !b) continue;
      for (int f = std::max(from, d.at - d.length); f < std::min(to, d.at + d.length); ++f) {
        if (f - from >= int(out.levels.size())) break;
        // (A clip of the other standard may show either of two pictures
        // there: the weight is read for each, and one must hold it.)
        std::vector<int> na, nb;
        Shows(p, *a, f - a->at, &na);
        Shows(p, *b, f - b->at, &nb);
        const double wanted = std::clamp(double(f - d.First()) / d.length, 0.0, 1.0);
        double w = -1;
        for (int x : na)
          for (int y : nb)
            if (const double read = MixWeight(out.levels[size_t(f - from)], x, y);
                read >= 0 && (w < 0 || std::fabs(read - wanted) < std::fabs(w - wanted)))
              w = read;
        if (w < 0) continue;
        if (std::fabs(w - wanted) > kMixSlack) {
          char said[160];
          std::snprintf(said, sizeof said, "[mix weight %.3f, not %.3f]: frame %d of the dissolve at frame %d", w,
                        wanted, f, d.at);
          problems.push_back(out.what + ": " + said);
          break;
        }
      }
    }
    if (rendered)
      for (const TitleDesc& t : p.titles)
        for (int f = std::max(from, t.at); f < std::min(to, t.at + t.length); ++f) {
          if (f - from >= int(out.numbers.size())) break;
          const int n = out.numbers[size_t(f - from)];
          if (t.track == 1 ? n != (t.solid ? kSolid : kTitle) : n <= 0 || !(n & kLettered)) {
            problems.push_back(out.what + ": [no title]: frame " + std::to_string(f) + " shows " + Numbers({n}));
            break;
          }
        }
  }
  if (out.hasSound) {
    const int rate = out.rate > 0 ? out.rate : p.soundRate;
    const std::string format = std::to_string(out.dv ? DVSoundRate(p.soundRate) : p.soundRate) + ",2";
    if (!out.soundFormat.empty() && out.soundFormat != format)
      problems.push_back(out.what + ": [sound is " + out.soundFormat + ", not " + format + " (rate,channels)]");
    const int64_t first = SampleAt(from, p.pal, rate), last = SampleAt(to, p.pal, rate);
    const int64_t samples = int64_t(out.stereo.size() / 2);
    if (std::abs(samples - (last - first)) > 3)
      problems.push_back(out.what + ": [" + std::to_string(samples) + " samples, not " +
                         std::to_string(last - first) + "]");
    // For each clip: the first wrong sample said, how many are wrong, and
    // how each is wrong (the clip is said to be wrong the way most are, by
    // the middle of their distances).
    struct Wrong {
      std::string first;
      int64_t count = 0;
      std::map<std::string, std::vector<double>> hows;
    };
    std::map<int, Wrong> wrongIn;
    // For each clip's resampled sound: how far it lies from its line, added
    // up in source samples (a count behind plays late), and over how many.
    std::map<int, std::pair<double, int64_t>> lean;
    for (int64_t k = 0; k < std::min<int64_t>(samples, last - first); ++k) {
      const SoundWant wants[2] = {ExpectedSample(p, first + k, 0, rate), ExpectedSample(p, first + k, 1, rate)};
      for (int side = 0; side < 2; ++side) {
        const SoundWant& w = wants[side];
        const int got = out.stereo[size_t(2 * k + side)];
        if (w.kind == SoundWant::kNear) {
          double off = std::fmod(got - w.value + 16384 * 2, 16384);
          if (off > 8192) off -= 16384;
          if (std::fabs(off) <= 8 * w.step) {
            lean[w.clip].first += off / w.step;
            ++lean[w.clip].second;
          }
        }
        if (SoundPasses(w, got)) continue;
        Wrong& wrong = wrongIn[w.clip];
        std::string how = "wrong";
        double off = 0;
        const int16_t swapped = int16_t(uint16_t(uint16_t(got) << 8 | uint16_t(got) >> 8));
        const SoundWant& other = wants[1 - side];
        if (w.kind == SoundWant::kSilence) {
          how = "not silent";
        } else if (std::fabs(swapped - w.value) <= 8) {
          how = "bytes swapped";
        } else if (got == 0) {
          how = "silent";
        } else if (got < 0 || got >= 16384) {
          how = "not a count";
        } else if (other.kind != SoundWant::kSilence && SoundDistance(other, got) <= 8 &&
                   SoundDistance(other, int(std::lround(w.value))) > 8) {
          how = "channels swapped";
        } else {
          // A count behind the one wanted plays late.
          off = std::fmod(got - w.value + 16384 * 2, 16384);
          if (off > 8192) off -= 16384;
          how = off < 0 ? "late" : "early";
        }
        wrong.hows[how].push_back(std::fabs(off));
        if (++wrong.count > 1) continue;
        std::ostringstream s;
        const double frame = double(first + k) / rate * Fps(p.pal);
        s << "sample " << k << " (programme frame " << int(frame) << ", " << (side ? "right" : "left") << ") is "
          << got << ", wants ";
        if (w.kind == SoundWant::kSilence)
          s << "silence";
        else
          s << (w.kind == SoundWant::kNear ? std::to_string(w.value) + " rounded" : std::to_string(std::lround(w.value)));
        wrong.first = s.str();
      }
    }
    for (auto& [clip, wrong] : wrongIn) {
      auto most = wrong.hows.begin();
      for (auto h = wrong.hows.begin(); h != wrong.hows.end(); ++h)
        if (h->second.size() > most->second.size()) most = h;
      std::vector<double>& distances = most->second;
      std::nth_element(distances.begin(), distances.begin() + std::ptrdiff_t(distances.size() / 2), distances.end());
      const double middle = distances[distances.size() / 2];
      std::ostringstream s;
      s << out.what << ": sound of " << ClipName(p, clip, true) << " [" << most->first << "]: " << wrong.first
        << "; " << wrong.count << " wrong";
      if (middle > 0) s << ", most " << most->first << " by about " << std::lround(middle) << " source samples";
      problems.push_back(s.str());
    }
    // A clip whose samples each pass but that lies off its line as a whole.
    for (const auto& [clip, l] : lean) {
      if (wrongIn.count(clip) || l.second == 0) continue;
      const double off = l.first / double(l.second);
      if (std::fabs(off) <= kLeanSlack) continue;
      char said[96];
      std::snprintf(
          said, sizeof said, "]: %.2f source samples %s its line on average, over %lld samples",
          std::fabs(off), off < 0 ? "behind" : "ahead of", static_cast<long long>(l.second));
      problems.push_back(out.what + ": sound of " + ClipName(p, clip, true) +
                         (off < 0 ? " [late" : " [early") + said);
    }
  }
  return problems;
}

// ---- the edit list ----

// An event line of a CMX list: its channels ("V", "A", "A2", "B", ...),
// whether it is a transition's line (its material the incoming clip's),
// whether its timecodes count drop-frame, and its source and record ranges
// in frames.
struct ListEvent {
  int number = 0;
  std::string channels;
  bool transition = false;
  bool drop = false;
  std::string line;
  int sourceIn = 0, sourceOut = 0, recordIn = 0, recordOut = 0;
};

// A timecode as frames at the standard's rate, drop-frame when the list
// says so or the timecode is written "hh:mm:ss;ff".
inline int TimecodeFrames(const std::string& tc, bool pal, bool drop = false) {
  int h = 0, m = 0, sec = 0, f = 0;
  char a = 0, b = 0, c = 0;
  if (std::sscanf(tc.c_str(), "%d%c%d%c%d%c%d", &h, &a, &m, &b, &sec, &c, &f) != 7) return -1;
  const int fps = pal ? 25 : 30;
  int frames = ((h * 60 + m) * 60 + sec) * fps + f;
  if (!pal && (drop || c == ';' || c == ',' || c == '.')) {
    const int minutes = h * 60 + m;
    frames -= 2 * (minutes - minutes / 10);
  }
  return frames;
}

// The frame count of a source's first timecode (0 when it has none), and
// whether that timecode counts drop-frame.
inline int FirstTimecode(const SourceDesc& s) { return s.timecode ? TimecodeFrames(s.timecode, s.pal) : 0; }
inline bool DropFrameTimecode(const SourceDesc& s) { return s.timecode && !s.pal && std::strchr(s.timecode, ';'); }

inline std::vector<ListEvent> ReadList(const std::string& text, bool pal) {
  std::vector<ListEvent> events;
  std::istringstream in(text);
  bool drop = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FCM:", 0) == 0) drop = line.find("NON-DROP") == std::string::npos;
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 8) continue;
    ListEvent e;
    e.number = std::atoi(f[0].c_str());
    e.channels = f[2];
    e.transition = f[3] != "C";
    e.drop = drop;
    e.line = line;
    const size_t n = f.size();
    e.sourceIn = TimecodeFrames(f[n - 4], pal, drop);
    e.sourceOut = TimecodeFrames(f[n - 3], pal, drop);
    e.recordIn = TimecodeFrames(f[n - 2], pal, drop);
    e.recordOut = TimecodeFrames(f[n - 1], pal, drop);
    if (f[1] == "BL" || e.recordOut == e.recordIn) continue;  // black, or a cut of no frames before a transition
    events.push_back(e);
  }
  return events;
}

// The problems with a list of the programme (record times from 0): each
// event of V1 or the sound row must start, in its source, at the frame the
// programme plays at its record In, counted as the source's timecode (a
// captured clip's from its logged In, `capturedIn`, a file's from its first
// timecode, 0 when it has none), and
// run as long in its source as in the record at its speed (a file's
// timecode counted as the file counts it: drop-frame or not); the events must
// cover each clip's frames. Reversed clips are held to their cover only.
// An event starting its source before the frame wanted plays late, as a
// picture does.
inline std::vector<std::string> CompareList(const Programme& p, const std::vector<ListEvent>& events, int capturedIn) {
  std::vector<std::string> problems;
  for (const bool sound : {false, true}) {
    std::vector<bool> covered(size_t(p.length), false);
    for (const ListEvent& e : events) {
      const bool picture = e.channels.find('V') != std::string::npos || e.channels == "B";
      const bool hasSound = e.channels.find('A') != std::string::npos || e.channels == "B";
      if (sound ? !hasSound : !picture) continue;
      // The clip the event plays: the one under its record In, or the one
      // a transition's line brings in after it.
      int index = -1;
      for (int i = 0; i < int(p.clips.size()); ++i) {
        const ClipDesc& c = p.clips[size_t(i)];
        if (c.track != 1 || !(sound ? c.sound : c.picture)) continue;
        if (e.transition ? c.at > e.recordIn && c.at - e.recordIn <= 8 && index < 0
                         : e.recordIn >= c.at && e.recordIn < c.at + c.Frames())
          index = i;
      }
      const std::string what = "edit list: " + std::string(sound ? "sound" : "picture") + " event " +
                               std::to_string(e.number) + " of " + ClipName(p, index, sound);
      if (index < 0) {
        problems.push_back(what + " [no clip there]: " + e.line);
        continue;
      }
      const ClipDesc& c = p.clips[size_t(index)];
      for (int f = std::max(0, e.recordIn); f < std::min(p.length, e.recordOut); ++f) covered[size_t(f)] = true;
      if (c.speed < 0) continue;
      const SourceDesc& source = p.Of(sound ? c.sound : c.picture);
      const int base = source.kind == kCaptured ? capturedIn : FirstTimecode(source);
      if (source.timecode && e.drop != DropFrameTimecode(source)) {
        problems.push_back(what + " [source timecode counted " + (e.drop ? "drop-frame" : "non-drop") + ", not as " +
                           source.timecode + "]: " + e.line);
        continue;
      }
      const int wantIn = base + c.in + int(std::floor((e.recordIn - c.at) * c.speed + 1e-9));
      const int wantLength = int(std::lround((e.recordOut - e.recordIn) * c.speed));
      if (e.sourceIn != wantIn) {
        const int d = wantIn - e.sourceIn;
        problems.push_back(what + " [source In " + std::to_string(std::abs(d)) + (d > 0 ? " late" : " early") +
                           "]: " + e.line + " (source In wants frame " + std::to_string(wantIn) + ", is " +
                           std::to_string(e.sourceIn) + ")");
      } else if (std::abs(e.sourceOut - e.sourceIn - wantLength) > (c.speed == 1 ? 0 : 1)) {
        problems.push_back(what + " [source runs " + std::to_string(e.sourceOut - e.sourceIn) + " frames, not " +
                           std::to_string(wantLength) + "]: " + e.line);
      }
    }
    for (int i = 0; i < int(p.clips.size()); ++i) {
      const ClipDesc& c = p.clips[size_t(i)];
      if (c.track != 1 || !(sound ? c.sound : c.picture)) continue;
      for (int f = c.at; f < c.at + c.Frames(); ++f)
        if (!covered[size_t(f)]) {
          problems.push_back("edit list: " + std::string(sound ? "sound" : "picture") + " of " + ClipName(p, i, sound) +
                             " [not listed]: no event plays programme frame " + std::to_string(f));
          break;
        }
    }
  }
  return problems;
}

// ---- the programme built and taken out ----

// A fault a test puts into what came out (MatrixFixture::Inject).
enum class MatrixFault { kNone, kSoundLate, kChannelsSwapped, kMixWeights };

class MatrixFixture : public rendertest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    SetSoundSegments(&segments_);
  }
  void TearDown() override {
    SetSoundSegments(nullptr);
    if (header_) {
      composer_.reset();
      app_.held.reset();
      while (root_.CountTracks() > 0) root_.RemoveTrack(root_.CountTracks());
      editor_.reset();
      doc_.header = nullptr;
      header_.reset();
      omfsCompatReset();
      ResetPrivatePropertyRegistry();
    }
    RenderFixture::TearDown();
  }

  // The project captured clips go into: its standard the programme's.
  void OpenProject() {
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ASSERT_TRUE(omfsCompatBeginSession());
    uint8_t settings[kSettingsBlockSize] = {};
    header_ = std::make_unique<NLHeader>(&doc_, settings);
    NLProjectPreferences* prefs = header_->GetPreferences();
    prefs->SetSettingsWord(60, pal_ ? 25 : 2997);
    prefs->SetSettingsWord(64, pal_ ? 1 : 100);
    prefs->SetSettingsWord(68, 720);
    prefs->SetSettingsWord(72, uint16_t(Height()));
    doc_.header = header_.get();
    editor_ = std::make_unique<NLProjectEditor>(&app_, &doc_, &services_);
  }

  // Logs the source's clip on a tape in the simulated deck and captures it
  // with handles, as the capture window's range capture does: the master
  // clip made of the movie becomes the source.
  bool Capture(const SourceDesc& s, std::string* said) {
    const int tapeIn = TapeIn(s.pal);
    const SourceDesc stream{'T', kDVStream, s.pal, tapeIn + s.frames + kHandles + 10, 48000, 2, kTapeNumber};
    const std::string path = Make(stream, said);
    if (path.empty()) return false;
    if (!header_) OpenProject();
    if (!header_) return false;
    dvsim::Bus bus;
    dv::SimDeckProfile profile;
    profile.pal = s.pal;
    dv::SimDeck& deck = bus.bus->AddDeck(profile);
    auto tape = std::make_shared<dv::Tape>("A", s.pal, 5000);
    dv::Recording r;
    r.start = 50;
    r.length = stream.frames;
    r.startTimecode = {1, 0, 0, 0, !s.pal};
    r.when = {2003, 6, 14, 6, 10, 30, 0};
    r.source = dv::DvFileSource(path);
    if (!r.source) {
      *said += "\nthe tape's stream holds no frame";
      return false;
    }
    tape->AddRecording(r);
    deck.InsertTape(tape);
    deck.SetPosition(r.start + 5);
    InitDVFWDriver();
    auto run = [&](uint64_t ms) {
      bus.clock.Advance(ms);
      bus.bus->CatchUp();
      DVFWDispatchNotifications();
    };
    run(500);
    NLRecordDocDV::Services services;
    services.idle = [&] { run(15); };
    services.alert = [&](long dialog, long message, const std::vector<std::string>&) {
      *said += "\ncapture alert " + std::to_string(dialog) + "/" + std::to_string(message);
    };
    std::filesystem::create_directories(Path("capture"));
    NLRecordDocDV doc(s.pal, Path("capture"), services, 1);
    if (doc.OpenDevice() != 0) {
      *said += "\nthe deck does not open";
      return false;
    }
    TimecodeContext context;
    SetTimecodeRate(&context, short(s.pal ? 25 : 30), !s.pal);
    const uint8_t at[4] = {1, 0, uint8_t(tapeIn / (s.pal ? 25 : 30)), 0};
    const int32_t in = dvlib::FrameCount(&context, at);
    doc.SetHandles(kHandles);
    doc.SetIn(in);
    doc.SetOut(in + s.frames);
    const NLCaptureResult result = doc.CaptureRange();
    if (result.error != 0 || result.path.empty()) {
      *said += "\nthe capture failed with " + std::to_string(result.error);
      return false;
    }
    NLMediaObject* clip = doc.NameCapturedFile(*editor_, result, "Captured", 1);
    if (!clip) {
      *said += "\nthe capture made no clip";
      return false;
    }
    captured_[s.name] = clip;
    capturedIn_ = in;
    return true;
  }

  // A clip of the source's [in, in + length) for a row of the type: of a
  // captured source, the master clip's track of that type as the editor
  // makes it (a copy of the master's own clip, trimmed to the in point).
  std::unique_ptr<NLSourceClip> MakeClip(char source, int32_t in, int32_t length, uint16_t type) {
    if (auto found = captured_.find(source); found != captured_.end()) {
      NLMediaObject* master = found->second;
      for (int32_t j = 1; j <= master->CountTracks(); ++j) {
        auto* own = dynamic_cast<NLSourceClip*>(master->GetTrack(j)->GetComponent());
        if (master->GetTrackType(j) != type || !own) continue;
        std::unique_ptr<NLSourceClip> clip(static_cast<NLSourceClip*>(own->Clone()));
        clip->SetMediaObject(master);
        clip->SetSourceTrack(int16_t(j));
        clip->SetStart(own->GetStart() + in);
        clip->SetLengthCount(length);
        clip->SetType(type);
        return clip;
      }
      return nullptr;
    }
    // A movie with a timecode counts its frames from its first timecode.
    auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", length, firstFrames_[source] + in, media_[source].get(), 1);
    clip->SetType(type);
    return clip;
  }

  // ---- the programme made with the editor's commands ----

  // What the project editor tells the user, kept to be said with a failure.
  struct Services : NLProjectEditorServices {
    void ReportError(long error) override { told += " error " + std::to_string(error); }
    void ReportImportRefusal(const std::string& name, long reason) override {
      told += " refused " + name + " (" + std::to_string(reason) + ")";
    }
    void ShowMessage(long id) override { told += " message " + std::to_string(id); }
    void ReportOtherStandard(const std::vector<std::string>&, bool) override {}
    std::string told;
  };

  // The source brought in as the user does: a captured clip by the
  // capture, a file by the import of the File menu into the project's bin.
  bool ImportSource(const SourceDesc& s, std::string* said) {
    if (s.kind == kCaptured) {
      if (!Capture(s, said)) return false;
      masters_[s.name] = captured_[s.name];
      return true;
    }
    const std::string path = Make(s, said);
    if (path.empty()) return false;
    if (!header_) OpenProject();
    if (!header_) return false;
    FSSpec spec{};
    PathToFSSpec(path, &spec);
    NLComponentBin& bin = *header_->GetBinList().Get(1);
    std::set<NLComponent*> before;
    for (int32_t k = 1; k <= bin.Count(); ++k) before.insert(bin.Get(k));
    editor_->ImportMediaFile({spec}, 1, nullptr);
    for (int32_t k = 1; k <= bin.Count(); ++k)
      if (!before.count(bin.Get(k))) masters_[s.name] = dynamic_cast<NLMediaObject*>(bin.Get(k));
    if (!masters_[s.name]) {
      *said += "\nthe import made no clip:" + services_.told;
      return false;
    }
    paths_[s.name] = path;
    return true;
  }

  // The row's components as "F4 C16 T5 C12" (a gap, a clip and its length,
  // a transition), for a failure to say.
  std::string RowText(int32_t track) const {
    NLSequence* row = root_.GetTrackSequence(track, 0);
    std::string text;
    for (int32_t k = 1; row && k <= row->CountComponents(); ++k) {
      NLComponent* c = row->GetNthComponent(k);
      const char* kind = dynamic_cast<NLTransition*>(c) ? "T" : dynamic_cast<NLFillerClip*>(c) ? "F" : "C";
      text += (text.empty() ? "" : " ") + std::string(kind) + std::to_string(c->GetLengthCount());
    }
    return text;
  }

  // The clip on the row that starts at the time (null: none).
  NLComponent* StartingAt(int32_t track, int32_t time) const {
    NLSequence* row = root_.GetTrackSequence(track, 0);
    for (int32_t k = 1; row && k <= row->CountComponents(); ++k) {
      NLComponent* c = row->GetNthComponent(k);
      int32_t start = 0, end = 0;
      c->GetExtentInSequence(&start, &end);
      if (start == time && !dynamic_cast<NLTransition*>(c) && !dynamic_cast<NLFillerClip*>(c)) return c;
    }
    return nullptr;
  }

  // The clip placed as the user places it: the master clip dragged from
  // the bin onto the timeline at its frame (overwrite), the rows it goes to
  // patched; its head trimmed to the in point and its tail to its length
  // by the trim drag's edit (ripple); its speed set by the speed command.
  // An empty answer when the rows hold it as described.
  std::string PlaceByCommands(const ClipDesc& c, int32_t picture, int32_t sound) {
    struct Drop {
      char source;
      std::vector<int32_t> rows;
    };
    std::vector<Drop> drops;
    if (c.sound == c.picture)
      drops.push_back({c.picture, {picture, sound}});
    else {
      drops.push_back({c.picture, {picture}});
      if (c.sound) drops.push_back({c.sound, {sound}});
    }
    const std::string what = "commands: clip of " + std::string(1, c.picture) + " at " + std::to_string(c.at);
    std::vector<int32_t> rows;
    for (const Drop& d : drops) {
      for (int32_t t = 1; t <= root_.CountTracks(); ++t)
        composer_->SetTrackFlag(t, std::find(d.rows.begin(), d.rows.end(), t) != d.rows.end(), false, kTrackPatched);
      composer_->PostTask(nullptr);
      composer_->BeginUndoGroup(34);
      composer_->DropComponent(masters_[d.source], d.rows.front(), 0, c.at, 2, true, false, false);
      composer_->EndUndoGroup();
      rows.insert(rows.end(), d.rows.begin(), d.rows.end());
    }
    auto trim = [&](bool head) {
      composer_->PostTask(nullptr);
      composer_->BeginUndoGroup(39);
      for (int32_t t : rows) {
        NLComponent* clip = StartingAt(t, c.at);
        if (!clip) continue;
        int32_t start = 0, end = 0;
        clip->GetEffectiveExtent(&start, &end);
        int32_t tail = head ? 0 : c.length - (end - start), in = head ? c.in : 0;
        if (tail == 0 && in == 0) continue;
        composer_->RippleTrim(t, head ? start : end, &tail, &in);
      }
      composer_->EndUndoGroup();
    };
    trim(true);
    trim(false);
    std::vector<NLAttributeFilter*> placed;
    for (int32_t t : rows) {
      auto* clip = dynamic_cast<NLAttributeFilter*>(StartingAt(t, c.at));
      if (!clip) return what + ": [not on track " + std::to_string(t) + "]: " + RowText(t);
      if (clip->GetLengthCount() != c.length)
        return what + ": [trimmed to " + std::to_string(clip->GetLengthCount()) + " frames, not " +
               std::to_string(c.length) + "]: " + RowText(t);
      placed.push_back(clip);
    }
    if (c.speed != 1) {
      composer_->PostTask(nullptr);
      if (!CommitSpeed(composer_.get(), placed, int32_t(std::lround(std::fabs(c.speed) * 100)), c.speed < 0, false))
        return what + ": [the speed is refused]";
    }
    for (int32_t t : rows)
      if (NLComponent* clip = StartingAt(t, c.at); !clip || clip->GetLengthCount() != c.Frames())
        return what + ": [at its speed it lasts " + std::to_string(clip ? clip->GetLengthCount() : 0) +
               " frames, not " + std::to_string(c.Frames()) + "]: " + RowText(t);
    return {};
  }

  // The programme made with the commands: V1, V2 and a sound row as a new
  // sequence has them, each clip placed in turn; a dissolve dragged from
  // the effects onto its cut, centred on it and given its length in its settings.
  std::string LayByCommands(const Programme& p) {
    root_.SetEditRate(rate_);
    int top = 2;  // V1 and V2, as a new sequence has them, or as many as the clips need
    for (const ClipDesc& c : p.clips) top = std::max(top, c.track);
    root_.AddTracks(top, 1);
    root_.AddTracks(1, 2);
    std::vector<int32_t> video;  // V1, V2, ...
    int32_t a1 = 0;
    for (int32_t t = 1; t <= root_.CountTracks(); ++t) {
      if (root_.GetTrackType(t) == 2) a1 = t;
      else video.push_back(t);
    }
    const int32_t v1 = video[0];
    composer_ = std::make_unique<NLCompositionEditor>(&doc_, &root_, &app_, &monitor_);
    composer_->SetSupervisor(&app_);
    try {
      for (const ClipDesc& c : p.clips)
        if (std::string failed = PlaceByCommands(c, video[size_t(c.track - 1)], a1); !failed.empty()) return failed;
      for (const DissolveDesc& d : p.dissolves) {
        // Dragged from the effects window's standard transitions: one
        // second long, made to fit the cut.
        CDragPluginObjectList drag;
        auto dissolve = std::make_unique<CDragPlugin>(DragPluginKind::HostTransition);
        dissolve->SetPlugin(&doc_, "Standard Transitions/Cross Dissolve", false);
        dissolve->SetPluginRecord({"Cross Dissolve", FOUR_CHAR("dslv"), 2, 0});
        drag.Add(dissolve.release());
        drag.DropEffects(composer_.get(), d.at, 0, v1, 0);
        NLTransition* placed = nullptr;
        NLSequence* row = root_.GetTrackSequence(v1, 0);
        for (int32_t k = 1; k <= row->CountComponents(); ++k)
          if (auto* found = dynamic_cast<NLTransition*>(row->GetNthComponent(k))) {
            int32_t start = 0, end = 0;
            found->GetExtentInSequence(&start, &end);
            if (start <= d.at && d.at <= end) placed = found;
          }
        if (!placed) return "commands: [no dissolve at " + std::to_string(d.at) + "]: " + RowText(v1);
        // Centred on its cut, as the description places it (dropped, it
        // takes the cut point the room at the cut allows).
        TransitionSettingsModel settings(placed);
        const std::vector<int32_t>& items = settings.Items();
        const auto centre = std::find(items.begin(), items.end(), 2);
        if (centre == items.end())
          return "commands: [the dissolve at " + std::to_string(d.at) + " cannot be centred]";
        settings.ChooseItem(int(centre - items.begin()));
        settings.SetLength(d.length);
        if (!settings.Commit(composer_.get()))
          return "commands: [the dissolve at " + std::to_string(d.at) + " refuses " + std::to_string(d.length) +
                 " frames: " + settings.Problem() + "]: " + RowText(v1);
      }
      for (const TitleDesc& t : p.titles) {
        // An effect row over its track, the standard title dragged onto it.
        const int32_t v = video[size_t(t.track - 1)];
        if (root_.GetTrackRowCount(v) < 1) composer_->AddFilterTrack(v);
        CDragPluginObjectList drag;
        auto title = std::make_unique<CDragPlugin>(DragPluginKind::HostFilter);
        if (t.solid) {
          title->SetPlugin(&doc_, "Standard Filters/Solid Colour", false);
          title->SetPluginRecord({"Solid Colour", FOUR_CHAR("solc"), 0, 0});
        } else {
          title->SetPlugin(&doc_, "Standard Titles/Simple Title", false);
          title->SetPluginRecord({"Simple Title", FOUR_CHAR("Tl00"), 1, 0});
        }
        drag.Add(title.release());
        drag.DropEffects(composer_.get(), t.at, t.length, v, 1);
        NLComponent* placed = root_.GetTrackSequence(v, 1) ? root_.GetTrackSequence(v, 1)->GetComponentAtTime(t.at) : nullptr;
        if (!dynamic_cast<NLFilter*>(placed) || placed->GetLengthCount() != t.length)
          return "commands: [no title of " + std::to_string(t.length) + " frames at " + std::to_string(t.at) +
                 " on V" + std::to_string(t.track) + "]";
      }
    } catch (const CTCLException& e) {
      return "commands: [an edit failed with " + std::to_string(e.error) + "]: " + RowText(v1) + " | " + RowText(a1);
    } catch (const std::exception& e) {
      return "commands: [an edit failed: " + std::string(e.what()) + "]: " + RowText(v1) + " | " + RowText(a1);
    }
    if (composer_->IsGroupOpen()) composer_->EndUndoGroup();
    composer_->PostTask(nullptr);
    root_.SetLengthCount(p.length);
    return {};
  }

  Services services_;
  edittest::FakeMonitor monitor_;
  std::unique_ptr<NLCompositionEditor> composer_;
  std::map<char, NLMediaObject*> masters_;

  edittest::FakeApplication app_;
  std::unique_ptr<NLHeader> header_;
  std::unique_ptr<NLProjectEditor> editor_;
  std::map<char, NLMediaObject*> captured_;
  std::map<char, int32_t> firstFrames_;  // a movie's first timecode, by source
  int32_t capturedIn_ = 0;  // the captured clip's logged In, as a tape frame count

  // A CMX list of V1 and the sound row (record times from 0), read back.
  std::vector<std::string> List(const Programme& p) {
    edltest::FakeShell shell;
    SetShellServices(&shell);
    NLEDLOptions o;
    o.videoTrack = 1;
    o.audioTracks[0] = 1;
    o.formatKind = kEdlCMXNames;
    o.recordStart = 0;
    const std::string path = Path("list.edl");
    std::string failed;
    try {
      EDLDialogState::MakeWriter(&doc_, o, pal_)->ExportEDL(path);
    } catch (...) {
      failed = "edit list: [not written]";
    }
    SetShellServices(nullptr);
    if (!failed.empty()) return {failed};
    const std::string text = testsupport::ReadFileText(path);
    std::vector<std::string> problems = CompareList(p, ReadList(text, pal_), capturedIn_);
    if (!problems.empty() && std::getenv("PROGRAMME_MATRIX_SHOW_LIST")) problems.push_back("the list:\n" + text);
    return problems;
  }

  bool pal_ = false;
  int soundRate_ = kSoundRate;
  int32_t Scale() const { return pal_ ? 25 : 2997; }
  int32_t Units() const { return pal_ ? 1 : 100; }
  int Height() const { return pal_ ? 576 : 480; }

  // The folder the cases share their sources in (each made once for the
  // test programs of a build, written aside and put in place whole). Its
  // number goes up whenever the way a source is made changes.
  static std::string SourceFolder() {
    const std::string folder = std::string(testsupport::TestTmp()) + "/programme-matrix-sources-2";
    std::filesystem::create_directories(folder);
    return folder;
  }

  // The source's file, made when it is not there yet.
  std::string Make(const SourceDesc& s, std::string* said) {
    static const char* kExtensions[] = {".dv", ".mov", ".mov", ".wav", ".aif", ".dv", ".mov"};
    std::ostringstream key;
    key << s.kind << (s.pal ? "p" : "n") << s.frames << "-" << s.soundRate << "-" << s.channels << "-" << s.offset;
    if (s.bits != 16) key << "-" << s.bits << "bit";
    if (s.timecode) key << "-" << FirstTimecode(s);
    const std::string path = SourceFolder() + "/" + key.str() + kExtensions[s.kind];
    if (std::filesystem::exists(path)) return path;
    const std::string aside = path + ".part" + std::to_string(::getpid()) + kExtensions[s.kind];
    const double frameSeconds = 1 / Fps(s.pal);
    const double seconds = s.frames ? (s.frames + 1) * frameSeconds : 0;
    std::string count;
    if (s.soundRate) {
      std::string exprs;
      const int unit = s.CountStep();
      for (int k = 0; k < s.channels; ++k)
        exprs += (k ? "|" : "") + std::string("mod(n+") + std::to_string(s.offset * 16 + k * SourceDesc::ChannelStep()) +
                 "\\," + std::to_string(16384 / unit) + ")*" + std::to_string(unit) + "/32768";
      std::ostringstream o;
      o << "aevalsrc=exprs='" << exprs << "':s=" << s.soundRate << ":d=" << (seconds > 0 ? seconds + 0.5 : 8.0);
      count = o.str();
    }
    const testsupport::TVStandard standard = s.pal ? testsupport::kPAL : testsupport::kNTSC;
    testsupport::MediaSpec spec;
    if (s.kind == kDVStream) {
      // The stream's writer leaves out its last frames when their sound
      // runs short: made longer and cut to its frames.
      spec = testsupport::DVStream(standard).Frames(s.frames + 10);
    } else if (s.kind == kMovieBE || s.kind == kMovieLE || s.kind == kMovieTimecode) {
      char length[32];
      std::snprintf(length, sizeof length, "%.9f", std::floor(s.frames * frameSeconds * 1e9) / 1e9);
      spec = testsupport::DVMovie(standard).Scales(s.pal ? 25 : 2997, 1000).Format("mov").Seconds(length);
      if (s.kind == kMovieLE) spec.Codec("pcm_s16le");
      if (s.timecode) spec.Timecode(s.timecode);
    } else {
      spec = testsupport::SoundFile(s.soundRate, "8").Codec(s.kind == kWave ? "pcm_s16le" : "pcm_s16be");
      spec.Format(s.kind == kWave ? "wav" : "aiff");
    }
    if (s.bits != 16) {
      // 8-bit WAVE samples are unsigned, as are a movie's 'raw ' ones;
      // AIFF's and a big-endian movie's are signed.
      const bool little = s.kind == kWave || s.kind == kMovieLE;
      spec.Codec(s.bits == 8 ? (little ? "pcm_u8" : "pcm_s8") : (little ? "pcm_s24le" : "pcm_s24be"));
    }
    if (s.frames) spec.Picture("nullsrc").Filters(testsupport::NumberedBars(s.offset));
    if (s.soundRate) spec.Sound(s.soundRate, s.channels).SoundSource(count);
    if (!testsupport::MakeMedia(aside, spec, said)) return "";
    if (s.kind == kDVStream) {
      const uintmax_t frameSize = s.pal ? 144000 : 120000;
      if (std::filesystem::file_size(aside) < uintmax_t(s.frames) * frameSize) return "";
      std::filesystem::resize_file(aside, uintmax_t(s.frames) * frameSize);
    }
    std::filesystem::rename(aside, path);
    return path;
  }

  // The source as the project's media: a movie with the rate it counts
  // in, a WAVE or AIFF file opened where it lies as an import does.
  bool AdoptSource(const SourceDesc& s, std::string* said) {
    if (s.kind == kCaptured) return Capture(s, said);
    const std::string path = Make(s, said);
    if (path.empty()) return false;
    if (s.kind == kWave || s.kind == kAiff) {
      long error = 0;
      std::unique_ptr<NLDigitalData> data = projectimport::OpenSoundFileAsMovie(path, &error);
      if (!data) {
        *said += "\nthe sound file does not open: " + std::to_string(error);
        return false;
      }
      auto media = std::make_unique<NLMediaObject>();
      media->SetEditRate(rate_);
      media->AddTrackForComponent(new NLFillerClip, true, 2);
      media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(data)));
      media_[s.name] = std::move(media);
      paths_[s.name] = path;
      return true;
    }
    NLMediaObject* media = Adopt(s.name, path, true);
    if (s.soundRate) media->AddTrackForComponent(new NLFillerClip, true, 2);
    if (s.timecode) {
      // Its range from its first timecode on, counted drop-frame or not,
      // as an import gives it.
      media->RefreshFromMedia();
      media->SetDropFrame(DropFrameTimecode(s));
      firstFrames_[s.name] = FirstTimecode(s);
    }
    return true;
  }

  // A clip (behind a speed filter at another speed, as the speed command
  // makes it) at the end of the row.
  void Append(NLMediaTrack* row, const ClipDesc& c, char source, uint16_t type) {
    const int32_t end = row->GetLength().count;
    if (c.at > end) row->AppendComponent(std::make_unique<NLFillerClip>(rate_, "Gap", c.at - end));
    std::unique_ptr<NLSourceClip> clip = MakeClip(source, c.in, c.length, type);
    if (!clip) return;
    if (c.speed == 1) {
      row->AppendComponent(std::move(clip));
    } else {
      // Behind a speed filter, its length in the sequence as the speed
      // command makes it.
      auto filter = std::make_unique<NLAttributeFilter>(rate_, "Speed");
      filter->SetInput(clip.release());
      filter->GetTrack(1)->SetType(type);
      filter->SetPlayRate(float(c.speed));
      filter->SetLengthCount(c.Frames());
      row->AppendComponent(std::move(filter));
    }
    row->UpdatePositions();
  }

  NLMediaTrack* NewRow(uint16_t type) {
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
    track->SetType(type);
    NLMediaTrack* row = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    return row;
  }

  // The programme's rows: V1, V2 when a clip is on it, and the sound row.
  void Lay(const Programme& p) {
    root_.SetEditRate(rate_);
    NLMediaTrack* v1 = NewRow(1);
    std::map<int, int32_t> placeOf;  // a clip's place in the row, by its first frame
    for (const ClipDesc& c : p.clips)
      if (c.track == 1) {
        Append(v1, c, c.picture, 1);
        placeOf[c.at] = v1->CountComponents();
      }
    // A dissolve goes before the clip that starts at its cut.
    for (const DissolveDesc& d : p.dissolves) {
      auto t = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"), d.length, nullptr,
                                                nullptr);
      t->SetEditRate(rate_);
      v1->InsertComponentAt(std::move(t), placeOf[d.at]);
    }
    v1->UpdatePositions();
    // V2, V3, ... as high as a clip or a title lies.
    int top = 1;
    for (const ClipDesc& c : p.clips) top = std::max(top, c.track);
    for (const TitleDesc& t : p.titles) top = std::max(top, t.track);
    for (int track = 2; track <= top; ++track) {
      NLMediaTrack* row = NewRow(1);
      for (const ClipDesc& c : p.clips)
        if (c.track == track) Append(row, c, c.picture, 1);
    }
    for (const TitleDesc& t : p.titles) {
      NLSequence* row = root_.EnsureEffectRow(t.track);
      const int32_t end = row->GetLength().count;
      if (t.at > end) row->AppendComponent(row->MakeGapObject(t.at - end));
      const char* name = t.solid ? "Solid Colour" : "Simple Title";
      auto title = std::make_unique<NLQTOneInputFilter>(nullptr, name, kUpdateSetup | kUpdatePages | kUpdateDefine,
                                                        t.solid ? FOUR_CHAR("solc") : FOUR_CHAR("Tl00"));
      title->SetEditRate(rate_);
      title->SetName(name);
      title->SetLengthCount(t.length);
      row->AppendComponent(std::move(title));
      row->UpdatePositions();
    }
    NLMediaTrack* sound = NewRow(2);
    for (const ClipDesc& c : p.clips)
      if (c.sound) Append(sound, c, c.sound, 2);
    root_.SetLengthCount(p.length);
  }

  // Renders the programme's pictures or sound into a file, as the render
  // commands do, and lays it on a render track of its own.
  void RenderOnto(uint16_t type, const std::string& name) {
    const int32_t length = root_.GetLengthCount();
    const std::string path = Path(name);
    {
      NLQTRenderer renderer;
      renderer.SetOutputFormat(pal_ ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
      NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
      renderer.BeginRender(target, path, 0, length,
                           0x32 | kRenderSilent | kRenderNoNaming | (type == 1 ? kRenderNoAudio : kRenderNoVideo));
    }
    NLMediaObject* render = Adopt(type == 1 ? 'V' : 'W', path, true);
    if (type == 2) render->AddTrackForComponent(new NLFillerClip, true, 2);
    auto row = std::make_unique<NLMediaTrack>(nullptr, rate_, "R");
    row->SetType(type);
    auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", length, 0, render, 1);
    clip->SetType(type);
    row->AppendComponent(std::move(clip));
    row->UpdatePositions();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), type));
    root_.GetTrack(root_.CountTracks())->SetAuxiliary(true);
    root_.GetTrack(root_.CountTracks())->SetEnabled(true);
  }

  // A file's pictures and sound as ffmpeg reads them: its streams as one
  // look of ffprobe shows them, pictures and sound decoded in one run of
  // ffmpeg when it has both (each run costs the tool's start), else each
  // on its own.
  Output ReadFile(const std::string& what, const std::string& path, bool pictures, bool sound) {
    Output out;
    out.what = what;
    out.hasPictures = pictures;
    out.hasSound = sound;
    // Each stream's entries; anything else ffprobe printed is a complaint.
    std::vector<std::map<std::string, std::string>> streams;
    std::string complaints;
    std::istringstream shown(
        testsupport::Probe(path, "stream=codec_type,avg_frame_rate,sample_rate,channels", "", "default=nw=1"));
    for (std::string line; std::getline(shown, line);) {
      const size_t eq = line.find('=');
      const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
      if (key == "codec_type") streams.emplace_back();
      if (key.empty() || key.find_first_of(" []") != std::string::npos || streams.empty())
        complaints += line + "\n";
      else
        streams.back()[key] = line.substr(eq + 1);
    }
    const std::map<std::string, std::string>* video = nullptr;
    const std::map<std::string, std::string>* audio = nullptr;
    for (const auto& stream : streams) {
      const auto type = stream.find("codec_type");
      if (!video && type->second == "video") video = &stream;
      if (!audio && type->second == "audio") audio = &stream;
    }
    auto entry = [](const std::map<std::string, std::string>* stream, const char* key) -> std::string {
      if (!stream) return "";
      const auto found = stream->find(key);
      return found != stream->end() ? found->second : "";
    };
    // A complaint stands before what the file says, as a probe of its own
    // printed it: the rate is not read then, the sound's format shows it.
    int a = 0, b = 0;
    if (pictures && complaints.empty() && std::sscanf(entry(video, "avg_frame_rate").c_str(), "%d/%d", &a, &b) == 2 &&
        b > 0)
      out.pictureRate = double(a) / b;
    if (sound) {
      std::string format = complaints + (audio ? entry(audio, "sample_rate") + "," + entry(audio, "channels") : "");
      while (!format.empty() && (format.back() == '\n' || format.back() == ',')) format.pop_back();
      out.soundFormat = format;
      out.rate = std::atoi(format.c_str());
    }
    // Each picture read as it is decoded, not kept.
    const size_t frameSize = size_t(testsupport::kNumberedWidth) * size_t(Height());
    auto read = [&out](const std::vector<uint8_t>& luma, size_t index) {
      out.numbers.resize(index);
      out.numbers.push_back(ReadPicture(luma));
      out.levels.resize(index);
      out.levels.push_back(BarLevels(luma));
    };
    if (pictures && sound && video && audio) {
      testsupport::FramesAndSamples both = testsupport::EachDecodedFrame(path, "gray", frameSize, read, true, "-ac 2");
      if (both.ok) {
        out.stereo = std::move(both.samples);
        return out;
      }
      out.numbers.clear();
      out.levels.clear();
    }
    if (pictures) testsupport::EachDecodedFrame(path, "gray", frameSize, read);
    if (sound) out.stereo = testsupport::DecodedSamples(path, "-ac 2");
    return out;
  }

  Output Export(Movie movie, ExportKind kind, const std::string& what, int from = 0, int to = -1) {
    static const char* kNames[] = {".mov", ".dv", ".wav", ".aif"};
    const std::string path = Path("out" + std::string(kNames[int(kind)]));
    ExportSettings settings;
    settings.kind = kind;
    settings.pal = pal_;
    settings.sound.sampleRate = UnsignedFixed(soundRate_) << 16;
    const ExportResult r = ExportMovie(movie, MovieTime(from) * Units(), to < 0 ? -1 : MovieTime(to - from) * Units(),
                                       Units(), path, settings);
    if (!r.ok()) {
      Output failed;
      failed.what = what + " failed at " + ExportStepName(r.failedStep) + " with " + std::to_string(r.error);
      failed.hasPictures = failed.hasSound = true;
      return failed;
    }
    const bool pictures = kind == ExportKind::Movie || kind == ExportKind::DVStream;
    Output read = ReadFile(what, path, pictures, true);
    read.dv = kind == ExportKind::DVStream;
    return read;
  }

  // Playback: the pane's picture at each frame and the sound mixed a
  // second at a time as it plays.
  Output Play(Movie movie) {
    Output out;
    out.what = "playback";
    out.hasPictures = out.hasSound = true;
    movie::MoviePlaybackSource pane(movie, 720, Height(), Units());
    movie::PlaybackImage image;
    for (int32_t f = 0; f < root_.GetLengthCount(); ++f) {
      if (!pane.RenderFrame(MovieTime(f) * Units(), image)) {
        out.numbers.push_back(-2);
        out.levels.emplace_back();
        continue;
      }
      std::vector<uint8_t> luma(image.pixels.size());
      for (size_t i = 0; i < luma.size(); ++i) {
        const uint32_t px = image.pixels[i];
        luma[i] = uint8_t(((px >> 16 & 0xFF) * 77 + (px >> 8 & 0xFF) * 150 + (px & 0xFF) * 29) >> 8);
      }
      out.numbers.push_back(ReadPicture(luma));
      out.levels.push_back(BarLevels(luma));
    }
    const TimeScale second = GetMovieTimeScale(movie);
    std::vector<int16_t> piece(2 * size_t(soundRate_));
    for (MovieTime t = 0; t < GetMovieDuration(movie); t += second) {
      const size_t got = pane.MixSound(t, soundRate_, piece.data(), size_t(soundRate_));
      const size_t want = size_t(std::min<MovieTime>(second, GetMovieDuration(movie) - t) * soundRate_ / second);
      out.stereo.insert(out.stereo.end(), piece.begin(), piece.begin() + std::ptrdiff_t(2 * std::min(got, want)));
      if (got < want) break;
    }
    return out;
  }

  // Print to tape onto the simulated deck, recording: a black frame
  // before and after; the frames between, decoded from the tape.
  Output Print(Movie movie) {
    Output out;
    out.what = "print to tape";
    out.hasPictures = out.hasSound = true;
    dvsim::Bus bus;
    dv::SimDeckProfile profile;
    profile.pal = pal_;
    dv::SimDeck& deck = bus.Deck(profile);
    deck.SetPosition(3000);
    deck.PressRecord();
    if (InitDVFWDriver() != kDVFWNoErr) {
      out.what += ": no driver";
      return out;
    }
    dv::MoviePrintSource source(movie, 0, GetMovieDuration(movie), pal_, true);
    dv::PrintOptions options;
    options.pal = pal_;
    options.blackLeadIn = 1;
    options.blackLeadOut = 1;
    const int16_t said = dv::PrintToTape(source, options);
    if (said != 0) {
      out.what += " failed with " + std::to_string(said);
      return out;
    }
    const std::vector<uint8_t> black = dv::EncodePictures(pal_, true);
    const size_t frameSize = pal_ ? 144000 : 120000;
    std::vector<uint8_t> tape;
    bool started = false;
    for (const auto& [position, bytes] : deck.CurrentTape()->Recorded()) {
      (void)position;
      if (!started && bytes.size() >= frameSize && SameVideo(bytes.data(), black.data())) {
        started = true;
        continue;
      }
      if (started) tape.insert(tape.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(frameSize));
    }
    const std::string path = Path("tape.dv");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tape.data()), std::streamsize(tape.size()));
    Output read = ReadFile(out.what, path, true, true);
    read.soundFormat.clear();
    // The lead-out's black frame and its silence after the programme.
    const size_t frames = size_t(root_.GetLengthCount());
    if (read.numbers.size() > frames) read.numbers.resize(frames);
    const size_t samples = size_t(dv::AudioSampleStart(pal_, read.rate > 0 ? read.rate : soundRate_, int64_t(frames)));
    if (read.stereo.size() > 2 * samples) read.stereo.resize(2 * samples);
    return read;
  }

  // Whether two DV frames hold the same pictures (their sound aside).
  bool SameVideo(const uint8_t* a, const uint8_t* b) const {
    for (int s = 0; s < dv::SequenceCount(pal_); ++s)
      for (size_t block = 6; block < 150; ++block) {
        if ((block - 6) % 16 == 0) continue;  // a sound block
        const size_t at = size_t(s) * dv::kSequenceSize + block * dv::kBlockSize;
        if (std::memcmp(a + at, b + at, dv::kBlockSize) != 0) return false;
      }
    return true;
  }

  // Builds the case's programme, takes it out its way and answers the
  // problems with what came out.
  std::vector<std::string> Run(const Case& c) {
    const Programme p = Describe(c);
    pal_ = p.pal;
    soundRate_ = p.soundRate;
    // The project's sound rate, as its document tells the engine.
    doc_.sampleRate = uint32_t(soundRate_) << 16;
    rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
    const bool commands = c[kEdits] == 1;
    if (!p.titles.empty() && !QGuiApplication::instance()) {
      // Titles draw their letters with the platform's fonts.
      static int argc = 1;
      static char name[] = "programme-matrix";
      static char* argv[] = {name, nullptr};
      if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      new QGuiApplication(argc, argv);
    }
    for (const SourceDesc& s : p.sources) {
      std::string said;
      if (!(commands ? ImportSource(s, &said) : AdoptSource(s, &said)))
        return {"source " + std::string(1, s.name) + " not made: " + said};
    }
    if (!commands)
      Lay(p);
    else if (std::string failed = LayByCommands(p); !failed.empty())
      return {failed};
    const int way = c[kPath];
    if (way == kRenderThenExport) {
      RenderOnto(1, "Matrix-pr001.mov");
      RenderOnto(2, "Matrix-pr002.mov");
    }
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
    Movie movie = programme.GetMovie();
    if (way == kEdl) return List(p);
    int from = 0, to = p.length;
    Output out;
    switch (way) {
      case kPlay: out = Play(movie); break;
      case kExportDV: out = Export(movie, ExportKind::DVStream, "DV stream export"); break;
      case kExportMovie: out = Export(movie, ExportKind::Movie, "movie export"); break;
      case kExportWave: out = Export(movie, ExportKind::Wave, "WAVE export"); break;
      case kExportAiff: out = Export(movie, ExportKind::Aiff, "AIFF export"); break;
      case kRenderThenExport: out = Export(movie, ExportKind::DVStream, "DV stream export after a render"); break;
      case kPartRange:
        from = 3, to = p.length - 2;
        out = Export(movie, ExportKind::DVStream, "DV stream export of [3, end - 2)", from, to);
        break;
      case kTape: out = Print(movie); break;
      case kDVPart:
      case kMoviePart:
      case kWavePart:
      case kAiffPart: {
        static const ExportKind kKinds[] = {ExportKind::DVStream, ExportKind::Movie, ExportKind::Wave, ExportKind::Aiff};
        static const char* const kWhat[] = {"DV stream", "movie", "WAVE", "AIFF"};
        PartOf(p, &from, &to);
        out = Export(movie, kKinds[way - kDVPart], std::string(kWhat[way - kDVPart]) + " export of [" +
                                                       std::to_string(from) + ", " + std::to_string(to) + ")",
                     from, to);
        break;
      }
    }
    Inject(p, from, &out);
    return Compare(p, out, from, to, way == kRenderThenExport);
  }

  // A fault put into what came out, for a test to show the matrix tells
  // it: the first clip's sound a sample late, or its channels swapped; a
  // dissolve's mix made at the wrong weights (its first and last mixed
  // pictures swapped).
  MatrixFault inject_ = MatrixFault::kNone;

  void Inject(const Programme& p, int from, Output* out) const {
    const ClipDesc& c = p.clips.front();
    const int rate = out->rate > 0 ? out->rate : p.soundRate;
    const int64_t first = SampleAt(from, p.pal, rate);
    const int64_t start = std::max<int64_t>(0, SampleAt(c.at, p.pal, rate) - first);
    const int64_t end = std::min<int64_t>(int64_t(out->stereo.size() / 2), SampleAt(c.at + c.Frames(), p.pal, rate) - first);
    std::vector<int16_t>& s = out->stereo;
    if (inject_ == MatrixFault::kSoundLate)
      for (int64_t k = end - 1; k > start; --k) s[size_t(2 * k)] = s[size_t(2 * k - 2)], s[size_t(2 * k + 1)] = s[size_t(2 * k - 1)];
    if (inject_ == MatrixFault::kChannelsSwapped)
      for (int64_t k = start; k < end; ++k) std::swap(s[size_t(2 * k)], s[size_t(2 * k + 1)]);
    if (inject_ == MatrixFault::kMixWeights)
      for (const DissolveDesc& d : p.dissolves) {
        std::vector<size_t> mixed;
        for (int f = std::max(from, d.at - d.length); f < d.at + d.length; ++f)
          if (size_t(f - from) < out->numbers.size() && out->numbers[size_t(f - from)] == -1) mixed.push_back(size_t(f - from));
        if (mixed.size() >= 2 && mixed.back() < out->levels.size()) std::swap(out->levels[mixed.front()], out->levels[mixed.back()]);
      }
  }

  MovieSoundSegments segments_;
};

// A case the program is known to get wrong today: its name, what is wrong,
// and what it shows: pieces of its problems ("sound of clip 1 (S)
// [silent]"), several joined by " | ".
struct KnownFault {
  const char* id;
  const char* fault;
  const char* shows;
};

// Holds the case's problems to the list: a case not listed must have
// none; a listed one must have each piece listed, and no problem that none
// of them names.
inline void Judge(const Case& c, const std::vector<std::string>& problems, const std::vector<KnownFault>& known) {
  const std::string id = CaseId(c);
  const KnownFault* listed = nullptr;
  for (const KnownFault& k : known)
    if (id == k.id) listed = &k;
  std::string all;
  for (const std::string& s : problems) all += "\n  " + s;
  if (!listed) {
    EXPECT_TRUE(problems.empty()) << id << ":" << all;
    return;
  }
  if (problems.empty()) {
    ADD_FAILURE() << id << " passes: mended: take it off the list (" << listed->fault << ")";
    return;
  }
  std::vector<std::string> pieces;
  for (std::string rest = listed->shows;;) {
    const size_t bar = rest.find(" | ");
    pieces.push_back(rest.substr(0, bar));
    if (bar == std::string::npos) break;
    rest.erase(0, bar + 3);
  }
  for (const std::string& piece : pieces) {
    bool seen = false;
    for (const std::string& s : problems) seen |= s.find(piece) != std::string::npos;
    EXPECT_TRUE(seen) << id << ": no longer shows \"" << piece << "\" (" << listed->fault
                      << "): take it off the list's pieces; it shows:" << all;
  }
  for (const std::string& s : problems) {
    bool named = false;
    for (const std::string& piece : pieces) named |= s.find(piece) != std::string::npos;
    EXPECT_TRUE(named) << id << ": a problem the list does not name: " << s;
  }
  std::printf("known fault %s: %s%s\n", id.c_str(), listed->fault, all.c_str());
}

}  // namespace programmematrix
