#include "movie/SoundExport.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "movie/CodecTable.h"
#include "movie/MovieModel.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundMix.h"
#include "toolbox/ByteOrder.h"
#include "movie/CodecLibraries.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace movie {
namespace {

constexpr size_t kBlockFrames = 16384;

int RoundRate(UnsignedFixed rate) { return int((uint64_t(rate) + 0x8000) >> 16); }

}  // namespace

// The mixer's parts, named so that the mix's state may hold them.
namespace mixing {

// One stretch of a track whose movie time maps linearly onto its media.
struct Run {
  int64_t out0 = 0;  // output frames, relative to the export's start
  int64_t out1 = 0;
  MovieTime media0 = 0;  // media time at out0
  MovieTime media1 = 0;  // media time at out1 (exclusive)
  Fixed rate = fixed1;   // its edits' rate
  // Where each edit joined on after the first starts: its media time and
  // its own output frame (the run's line may pass a fraction of a frame
  // away from it).
  std::vector<std::pair<MovieTime, int64_t>> joins = {};
};

// Reads one sound track as output frames, run after run, resampling each
// run from its media's rate with a resampler kept for the run. A reader may
// be opened again (for another track or range): it starts afresh but keeps
// its buffers, so that a mix made again and again (playback mixes each
// frame's sound on its own) grows no memory once it has run.
class TrackReader {
 public:
  ~TrackReader() {
    Av().swr_free(&swr_);
    DisposeHandle(sample_);
    DisposeHandle(reinterpret_cast<Handle>(desc_));
  }

  OSErr Open(Movie movie, Track track, MovieTime start, MovieTime end, int outRate, int channels) {
    // Everything of the last opening goes but the buffers' room.
    CloseRun();
    steps_.clear();
    step_ = 0;
    runs_.clear();
    next_ = 0;
    mediaPos_ = 0;
    produced_ = 0;
    layout_ = {};
    framesToMedia_ = 1.0;
    srcRate_ = 0;
    inRate_ = 0;
    sourceDone_ = false;
    pending_.clear();
    pendingAt_ = 0;
    gains_ = {};
    track_ = track;
    media_ = GetTrackMedia(track);
    if (!media_) return noErr;  // a track without media is silent
    outRate_ = outRate;
    channels_ = channels;
    int16_t balance = 0;
    MediaGetSoundBalance(GetMediaHandler(media_), &balance);
    gains_ = TrackSoundGains(GetTrackVolume(track), balance);
    const TimeScale movieScale = GetMovieTimeScale(movie);
    const TimeScale mediaScale = GetMediaTimeScale(media_);
    if (movieScale <= 0 || mediaScale <= 0) return invalidDuration;
    // Movie time against samples: an NTSC frame's sound starts at its own
    // sample however the movie counts it.
    const double clock = SoundClockScale(movieScale);
    auto outAt = [&](int64_t t) {
      return SoundSampleAt(t, movieScale, outRate) - SoundSampleAt(start, movieScale, outRate);
    };
    // The track's level changes: the one in force at the start, then each
    // later one at its output frame.
    for (const SoundLevelChange& c : GetTrackSoundLevels(track)) {
      if (c.at >= end) break;
      const SoundGains gains = TrackSoundGains(c.volume, c.balance);
      if (c.at <= start)
        gains_ = gains;
      else
        steps_.push_back({outAt(c.at), gains});
    }
    // One run per edit that plays media (empty time is silence), joined
    // with the one before only when it carries on exactly where that one's
    // media had got to, at the same rate: an edit cut in two. Edits, not
    // ticks: an edit may last billions of ticks.
    auto mediaEnd = [&](int64_t mediaTime, int64_t duration, Fixed rate) {
      const double step =
          double(mediaScale) / clock * (rate > 0 ? double(rate) / 65536.0 : 1.0);
      return ClampToTimeValue(std::llround(double(mediaTime) + double(duration) * step));
    };
    // The edit under the start, whole, and where it begins: a mix that
    // starts inside an edit reads its media from the sample a mix from the
    // edit's start would have reached there (the edit cut at the start
    // would begin a sample early, its media time rounded down), so that a
    // piece of the sound mixed on its own (playback's frame) is the same
    // piece of a mix of the whole.
    Edit under;
    int64_t underAt = start;
    {
      int64_t s = 0;
      for (const Edit& e : SliceEdits(track, 0, start + 1)) {
        if (s + e.duration > start) under = e, underAt = s;
        s += e.duration;
      }
    }
    // Where the media lies between two units there (an edit at another
    // speed), the run starts `lead` output frames earlier, as far back as
    // the edit's start and a frame's worth of output, where the media lies
    // on a whole unit (or the least fraction past one), and those frames are
    // passed over: started at the unit before, it would play that much
    // behind.
    int64_t lead = 0;
    auto firstMedia = [&](const Edit& e) -> int64_t {
      if (underAt >= start || under.mediaTime < 0 || under.rate != e.rate || e.rate <= 0) return e.mediaTime;
      const int64_t frames =
          SoundSampleAt(start, movieScale, outRate) - SoundSampleAt(underAt, movieScale, outRate);
      const double step = double(mediaScale) / outRate * (double(e.rate) / 65536.0);
      auto at = [&](int64_t k) { return double(under.mediaTime) + double(frames - k) * step; };
      auto fraction = [&](int64_t k) { return at(k) - std::floor(at(k) + 1e-9); };
      int64_t best = 0;
      for (int64_t k = 1; fraction(best) > 1e-9 && k <= std::min<int64_t>(frames, outRate / 24);
           ++k)
        if (fraction(k) < fraction(best) - 1e-9) best = k;
      lead = best;
      return ClampToTimeValue(std::llround(at(best)));
    };
    int64_t at = start;
    Edit run0;            // the last run as one edit: where it starts and at what rate
    int64_t run0At = -1;  // its movie time
    for (const Edit& e : SliceEdits(track, start, end)) {
      const int64_t from = at;
      at += e.duration;
      if (e.mediaTime < 0) continue;
      // (and only where the run's output has got to that media: the media
      // of two clips may lie one after another, the first a sample shorter
      // than its place, and the second must still start at its own place)
      auto reached = [&](const Run& r) {
        return double(r.media0) + double(outAt(from) - r.out0) * mediaScale / outRate * (double(e.rate) / 65536.0);
      };
      const bool continues =
          run0At >= 0 && e.rate == run0.rate && run0At + run0.duration == from &&
          e.mediaTime == run0.mediaTime + MediaAdvance(track, run0, run0.duration) &&
          std::fabs(reached(runs_.back()) - double(e.mediaTime)) < 1.0;
      if (continues) {
        runs_.back().joins.emplace_back(e.mediaTime, outAt(from));
        run0.duration += e.duration;
        runs_.back().out1 = outAt(at);
        runs_.back().media1 = mediaEnd(run0.mediaTime, run0.duration, run0.rate);
        continue;
      }
      lead = 0;
      const MovieTime media0 = ClampToTimeValue(from == start ? firstMedia(e) : e.mediaTime);
      Run run{outAt(from) - lead, outAt(at), media0, mediaEnd(e.mediaTime, e.duration, e.rate),
              e.rate};
      if (run.out1 <= run.out0 || run.media1 <= run.media0) continue;
      // An edit may run on past its media's end: there it is silent, so a
      // range that starts there has no run, as a run that reaches it goes
      // quiet.
      if (run.media0 >= GetMediaDuration(media_)) continue;
      runs_.push_back(run);
      run0 = e;
      run0At = from;
    }
    SplitAtLayoutChanges();
    if (!sample_) sample_ = NewHandle(0);
    if (!desc_) desc_ = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
    if (!sample_ || !desc_) return memFullErr;
    return noErr;
  }

  // Adds output frames [pos, pos + frames) into mix.
  OSErr MixNext(int64_t pos, size_t frames, float* mix) {
    const int64_t end = pos + int64_t(frames);
    while (pos < end && next_ < runs_.size()) {
      const Run& r = runs_[next_];
      if (r.out1 <= pos) {
        CloseRun();
        ++next_;
        continue;
      }
      if (r.out0 >= end) break;
      if (pos < r.out0) pos = r.out0;
      if (!inRun_) {
        if (OSErr err = OpenRun(r)) return err;
        // (A run that starts before the mix, on a whole unit of its media,
        // passes over what lies before.)
        if (pos > r.out0) {
          if (OSErr err = Produce(size_t(pos - r.out0))) return err;
          produced_ += pos - r.out0;
        }
      }
      const size_t n = size_t(std::min(end, r.out1) - pos);
      if (OSErr err = Produce(n)) return err;
      MixGained(pos, n, mix + size_t(pos - (end - int64_t(frames))) * channels_);
      produced_ += int64_t(n);
      pos += int64_t(n);
    }
    return noErr;
  }

 private:
  // A run reads its samples in the layout of the description in force at
  // its start. The media may hold samples of several sources one after
  // another (one little-endian, the next big-endian, of another rate or
  // channel count), and one edit, or two joined, may play across where one
  // source's samples give way to the next: a run is cut there, each piece
  // read in its own layout.
  void SplitAtLayoutChanges() {
    if (runs_.empty() || !media_) return;
    const SampleTable& table = media_->samples;
    const auto& chunks = table.Chunks();
    // The media times at which the samples' layout changes.
    std::vector<int64_t> changes;
    std::vector<std::pair<bool, PCMLayout>> layouts(media_->descriptions.size());
    std::vector<bool> known(media_->descriptions.size(), false);
    auto layoutOf = [&](uint32_t index) -> const std::pair<bool, PCMLayout>& {
      auto& l = layouts[index - 1];
      if (!known[index - 1]) {
        known[index - 1] = true;
        const auto& bytes = media_->descriptions[index - 1];
        if (bytes.size() >= kSoundDescriptionSize) {
          l.first = PCMLayoutOf(*reinterpret_cast<const SoundDescription*>(bytes.data()), bytes.size(),
                                &l.second);
        }
      }
      return l;
    };
    auto same = [](const std::pair<bool, PCMLayout>& a, const std::pair<bool, PCMLayout>& b) {
      return a.first == b.first && a.second.format == b.second.format &&
             a.second.sampleSize == b.second.sampleSize && a.second.channels == b.second.channels &&
             a.second.littleEndian == b.second.littleEndian && a.second.isFloat == b.second.isFloat &&
             a.second.sampleRate == b.second.sampleRate;
    };
    for (size_t k = 1; k < chunks.size(); ++k) {
      const uint32_t a = chunks[k - 1].descIndex, b = chunks[k].descIndex;
      if (a == b || a < 1 || b < 1 || a > layouts.size() || b > layouts.size()) continue;
      if (!same(layoutOf(a), layoutOf(b))) changes.push_back(table.StartTime(chunks[k].firstSample));
    }
    if (changes.empty()) return;
    std::vector<Run> split;
    for (const Run& r : runs_) {
      Run rest = r;
      auto c = std::upper_bound(changes.begin(), changes.end(), rest.media0);
      for (; c != changes.end() && *c < r.media1; ++c) {
        // The output frame where the media reaches the change: where an
        // edit joined on there starts (its own frame, as it would start
        // after a gap), else where the run's line reaches it.
        int64_t out =
            r.out0 + int64_t(std::llround(double(*c - r.media0) * double(r.out1 - r.out0) /
                                          double(r.media1 - r.media0)));
        for (const auto& [media, frame] : r.joins)
          if (media == *c) out = frame;
        if (out <= rest.out0 || out >= rest.out1) continue;
        Run piece = rest;
        piece.out1 = out;
        piece.media1 = *c;
        split.push_back(piece);
        rest.out0 = out;
        rest.media0 = *c;
      }
      split.push_back(rest);
    }
    runs_.swap(split);
  }

  // Adds out_'s n frames, the first at output frame pos, into mix, each
  // piece at the gains in force there.
  void MixGained(int64_t pos, size_t n, float* mix) {
    size_t done = 0;
    while (done < n) {
      const int64_t at = pos + int64_t(done);
      while (step_ < steps_.size() && steps_[step_].out <= at) gains_ = steps_[step_++].gains;
      size_t piece = n - done;
      if (step_ < steps_.size()) piece = std::min(piece, size_t(steps_[step_].out - at));
      MixInto(out_.data() + done * size_t(channels_), channels_, piece, gains_,
              mix + done * size_t(channels_), channels_);
      done += piece;
    }
  }

  void CloseRun() {
    Av().swr_free(&swr_);
    inRun_ = false;
  }

  OSErr OpenRun(const Run& r) {
    CloseRun();
    mediaPos_ = r.media0;
    produced_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    sourceDone_ = false;
    // The run's source rate: what takes its media frames onto its output
    // frames (the media's own rate for an edit played at 1.0).
    if (OSErr err = ReadLayout(r.media0)) return err;
    // (Samples of a finer rate copied into a coarser media may last no
    // time at all: there the first sample's duration counts them.)
    const double frames = GetMediaTimeScale(media_) >= srcRate_ ? SourceFrames(r.media0, r.media1)
                                                                : double(r.media1 - r.media0) / framesToMedia_;
    inRate_ = int(std::llround(frames * outRate_ / double(r.out1 - r.out0)));
    // A run whose rate, told from its lengths, is within a thousandth of
    // its samples' plays them as they are; so does a short run of edits at
    // 1.0 within what a unit more or less of its lengths makes (the last 64
    // samples of a programme, whose media is one shorter, would otherwise
    // be stretched to them, each heard a fraction late).
    const int slack = r.rate == fixed1 ? int(std::ceil(2.0 * srcRate_ / std::max(frames, 1.0))) : 0;
    if (std::abs(inRate_ - srcRate_) <= std::max({1, srcRate_ / 1000, slack})) inRate_ = srcRate_;
    // A run at another speed whose rate, told from its lengths, is within a
    // thousandth of its samples' at its edits' rate plays at that: its
    // lengths are rounded to whole units (of its own movie, or of a piece
    // cut from a longer run), its speed is not.
    if (r.rate != fixed1 && r.rate > 0 && srcRate_ > 0) {
      const double nominal = double(srcRate_) * r.rate / 65536.0;
      if (std::fabs(inRate_ - nominal) <= std::max(1.0, nominal / 1000)) inRate_ = int(std::llround(nominal));
    }
    if (inRate_ <= 0) inRate_ = outRate_;
    if (inRate_ != outRate_) {
      AVChannelLayout layout;
      Av().av_channel_layout_default(&layout, layout_.channels);
      if (Av().swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_FLT, outRate_, &layout,
                              AV_SAMPLE_FMT_FLT, inRate_, 0, nullptr) < 0 ||
          Av().swr_init(swr_) < 0) {
        Av().av_channel_layout_uninit(&layout);
        Av().swr_free(&swr_);
        return memFullErr;
      }
      Av().av_channel_layout_uninit(&layout);
    }
    inRun_ = true;
    return noErr;
  }

  // The source frames media times [from, to) hold, counted sample by
  // sample: samples of another rate copied into this media last a whole
  // number of its units each, some one longer than the next (44.1 kHz
  // samples in a 48 kHz media last 1 or 2), so no one sample's duration
  // says how many a stretch holds. Past the media's end the stretch goes on
  // at the rate of the samples before.
  double SourceFrames(MovieTime from, MovieTime to) const {
    const int64_t end = GetMediaDuration(media_);
    const long count = GetMediaSampleCount(media_);
    const double average = count > 0 && end > 0 ? double(end) / double(count) : framesToMedia_;
    auto frameAt = [&](MovieTime t) {
      if (t >= end) return double(count) + double(t - end) / average;
      long number = 0;
      MovieTime at = 0, duration = 0;
      MediaTimeToSampleNum(media_, t, &number, &at, &duration);
      if (number <= 0 || duration <= 0) return double(t) / average;
      return double(number - 1) + double(t - at) / double(duration);
    };
    return frameAt(to) - frameAt(from);
  }

  // The sample description in force at a media time.
  OSErr ReadLayout(MovieTime t) {
    long size = 0;
    MovieTime sampleTime = 0, duration = 0;
    const OSErr err = GetMediaSample(media_, sample_, 0, &size, t, &sampleTime, &duration,
                                     reinterpret_cast<SampleDescriptionHandle>(desc_), nullptr, 1,
                                     nullptr, nullptr);
    if (err) return err;
    const size_t len = DescriptionLength(reinterpret_cast<Handle>(desc_));
    if (len < kSoundDescriptionSize || !PCMLayoutOf(**desc_, len, &layout_)) return cantFindHandler;
    framesToMedia_ = duration > 0 ? double(duration) : 1.0;
    srcRate_ = int(std::lround(layout_.sampleRate));
    if (srcRate_ <= 0) srcRate_ = int(double(GetMediaTimeScale(media_)) / framesToMedia_);
    return noErr;
  }

  // Source frames from the media, as floats in the source's channels; only
  // the samples wanted are taken, however long the chunk they lie in. The
  // chunks' samples are decoded a block at a time and the last blocks kept,
  // so that mixes made one after another over the same stretch (playback
  // mixes each frame afresh) read and decode each sample once.
  size_t ReadSource(size_t want, std::vector<float>* out) {
    out->clear();
    out->reserve(want * layout_.channels);
    const long seed = GetMediaChangeSeed(media_);
    while (out->size() < want * layout_.channels) {
      long offset = 0, size = 0, count = 0, descIndex = 0;
      MovieTime sampleTime = 0, duration = 0;
      const long missing = long(want - out->size() / layout_.channels);
      if (GetMediaSampleReference(media_, &offset, &size, mediaPos_, &sampleTime, &duration, nullptr,
                                  &descIndex, missing, &count, nullptr) != noErr ||
          count <= 0 || duration <= 0)
        break;
      const int64_t first = (mediaPos_ - sampleTime) / duration;
      const int64_t have =
          std::min<int64_t>(count, size / std::max<uint32_t>(1, layout_.bytesPerFrame));
      if (first < 0 || first >= have) break;
      const size_t n =
          size_t(std::min<int64_t>(have - first, int64_t(want - out->size() / layout_.channels)));
      const int64_t at = int64_t(offset) + first * int64_t(layout_.bytesPerFrame);
      const float* values = Cached(seed, descIndex, at, n);
      if (!values) values = ReadBlock(seed, descIndex, at, first, n, missing);
      if (!values) break;
      out->insert(out->end(), values, values + n * layout_.channels);
      mediaPos_ += MovieTime(n) * duration;
    }
    return out->size() / layout_.channels;
  }

  // Decoded samples of a stretch of one chunk, by where their bytes lie.
  struct Block {
    Media media = nullptr;
    long seed = 0;
    long descIndex = 0;
    PCMLayout layout = {};
    int64_t offset = 0;  // the first sample's bytes
    size_t frames = 0;
    std::vector<float> values = {};
  };
  // Enough for a whole read ahead of a short mix and the one after it
  // (chunks may be short), each at most a read's length.
  static constexpr size_t kKeptBlocks = 24;
  static constexpr long kBlockAhead = long(kBlockFrames);

  static bool SameLayout(const PCMLayout& a, const PCMLayout& b) {
    return a.format == b.format && a.sampleSize == b.sampleSize && a.channels == b.channels &&
           a.bytesPerFrame == b.bytesPerFrame && a.littleEndian == b.littleEndian && a.isFloat == b.isFloat;
  }

  // The n frames whose bytes start at `at`, decoded in the run's layout, if
  // a kept block holds them.
  const float* Cached(long seed, long descIndex, int64_t at, size_t n) const {
    const int64_t bpf = int64_t(layout_.bytesPerFrame);
    for (const Block& b : blocks_) {
      if (b.media != media_ || b.seed != seed || b.descIndex != descIndex || !SameLayout(b.layout, layout_) ||
          at < b.offset || (at - b.offset) % bpf != 0)
        continue;
      const size_t from = size_t((at - b.offset) / bpf);
      if (from + n <= b.frames) return b.values.data() + from * size_t(layout_.channels);
    }
    return nullptr;
  }

  // Reads and decodes the chunk's samples from the one at mediaPos_ (the
  // `first` of its hand-out) on, as many as kBlockAhead or `missing`, into
  // the oldest kept block; its first n frames, or null when the media
  // cannot be read there. Should the longer read fail, the samples wanted
  // are read alone, as they would be without the blocks.
  const float* ReadBlock(long seed, long descIndex, int64_t at, int64_t first, size_t n, long missing) {
    Block& b = blocks_[nextBlock_];
    b.media = nullptr;
    long size = 0, count = 0;
    MovieTime sampleTime = 0, duration = 0;
    if (GetMediaSample(media_, sample_, 0, &size, mediaPos_, &sampleTime, &duration, nullptr, nullptr,
                       std::max(missing, kBlockAhead), &count, nullptr) != noErr &&
        GetMediaSample(media_, sample_, 0, &size, mediaPos_, &sampleTime, &duration, nullptr, nullptr, missing,
                       &count, nullptr) != noErr)
      return nullptr;
    const int64_t have = std::min<int64_t>(count, size / std::max<uint32_t>(1, layout_.bytesPerFrame));
    if (first >= have || size_t(have - first) < n) return nullptr;
    b.frames = size_t(have - first);
    b.values.resize(b.frames * size_t(layout_.channels));
    DecodePCM(layout_, reinterpret_cast<const uint8_t*>(*sample_) + first * layout_.bytesPerFrame, b.frames,
              b.values.data());
    b.media = media_;
    b.seed = seed;
    b.descIndex = descIndex;
    b.layout = layout_;
    b.offset = at;
    nextBlock_ = (nextBlock_ + 1) % kKeptBlocks;
    return b.values.data();
  }

  // Makes n output frames of the current run in out_ (mix channels).
  OSErr Produce(size_t n) {
    const size_t sc = size_t(layout_.channels);
    while (pending_.size() - pendingAt_ < n * sc) {
      if (sourceDone_) {
        pending_.resize(pendingAt_ + n * sc, 0.0f);  // the media ended early: silence
        break;
      }
      // A block at a time, however few frames are wanted: where a run
      // meets samples of another layout, what is read there hangs on where
      // the reads were cut. The kept blocks make the reading cheap.
      const size_t got = ReadSource(kBlockFrames, &source_);
      if (!swr_) {
        pending_.insert(pending_.end(), source_.begin(), source_.end());
        if (got == 0) sourceDone_ = true;
        continue;
      }
      const int room = Av().swr_get_out_samples(swr_, int(got)) + 32;
      converted_.resize(size_t(room) * sc);
      uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(converted_.data())};
      const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(source_.data())};
      const int made = Av().swr_convert(swr_, outPlanes, room, got ? inPlanes : nullptr, int(got));
      if (made < 0) return codecErr;
      pending_.insert(pending_.end(), converted_.begin(), converted_.begin() + size_t(made) * sc);
      if (got == 0 && made == 0) sourceDone_ = true;
    }
    const auto first = pending_.begin() + std::ptrdiff_t(pendingAt_);
    out_.assign(first, first + std::ptrdiff_t(n * sc));
    // What is taken is passed over, and dropped only once it is most of the
    // buffer, so that taking a piece moves no more than it takes.
    pendingAt_ += n * sc;
    if (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
    } else if (pendingAt_ > pending_.size() / 2) {
      pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pendingAt_));
      pendingAt_ = 0;
    }
    if (int(sc) != channels_) Remap(n);
    return noErr;
  }

  // The source's channels onto the mix's: stereo to mono averages, mono to
  // stereo goes to both sides, past two channels the first two are heard.
  void Remap(size_t n) {
    const int sc = layout_.channels;
    remapped_.resize(n * channels_);
    for (size_t i = 0; i < n; ++i) {
      const float l = out_[i * sc];
      const float r = sc > 1 ? out_[i * sc + 1] : l;
      if (channels_ == 1) {
        remapped_[i] = sc > 1 ? (l + r) * 0.5f : l;
      } else {
        // Mono sources are heard on both sides; MixInto gets stereo here.
        remapped_[2 * i] = l;
        remapped_[2 * i + 1] = r;
      }
    }
    out_.swap(remapped_);
  }

  Track track_ = nullptr;
  Media media_ = nullptr;
  int outRate_ = 0;
  int channels_ = 0;
  SoundGains gains_ = {};
  // From output frame `out` on, the track plays at `gains`.
  struct GainStep {
    int64_t out = 0;
    SoundGains gains = {};
  };
  std::vector<GainStep> steps_ = {};
  size_t step_ = 0;
  std::vector<Run> runs_ = {};
  size_t next_ = 0;
  bool inRun_ = false;
  MovieTime mediaPos_ = 0;
  int64_t produced_ = 0;
  PCMLayout layout_ = {};
  double framesToMedia_ = 1.0;
  int srcRate_ = 0;
  int inRate_ = 0;
  bool sourceDone_ = false;
  SwrContext* swr_ = nullptr;
  Handle sample_ = nullptr;
  SoundDescriptionHandle desc_ = nullptr;
  std::vector<float> source_ = {}, converted_ = {}, pending_ = {}, out_ = {}, remapped_ = {};
  size_t pendingAt_ = 0;  // pending_'s first value not yet taken
  std::array<Block, kKeptBlocks> blocks_ = {};
  size_t nextBlock_ = 0;
};

}  // namespace mixing

namespace {

constexpr OSType kSoundLevelsUserData = FOUR_CHAR("slvl");
constexpr size_t kSoundLevelBytes = 12;  // the time (64 bits), volume, balance; big-endian

}  // namespace

OSErr SetTrackSoundLevels(Track track, std::vector<SoundLevelChange> changes) {
  UserData data = GetTrackUserData(track);
  if (!data) return GetMoviesError() ? GetMoviesError() : OSErr(invalidTrack);
  std::stable_sort(changes.begin(), changes.end(),
                   [](const SoundLevelChange& a, const SoundLevelChange& b) { return a.at < b.at; });
  // One change a time: the last given for it.
  std::vector<SoundLevelChange> kept;
  for (const SoundLevelChange& c : changes) {
    if (!kept.empty() && kept.back().at == c.at)
      kept.back() = c;
    else
      kept.push_back(c);
  }
  std::erase_if(data->items, [](const UserDataItem& item) { return item.type == kSoundLevelsUserData; });
  if (kept.empty()) return noErr;
  std::vector<uint8_t> bytes;
  bytes.reserve(kept.size() * kSoundLevelBytes);
  for (const SoundLevelChange& c : kept) {
    toolbox::PutU32BE(bytes, uint32_t(uint64_t(c.at) >> 32));
    toolbox::PutU32BE(bytes, uint32_t(uint64_t(c.at)));
    toolbox::PutU16BE(bytes, uint16_t(c.volume));
    toolbox::PutU16BE(bytes, uint16_t(c.balance));
  }
  data->items.push_back({kSoundLevelsUserData, std::move(bytes)});
  return noErr;
}

std::vector<SoundLevelChange> GetTrackSoundLevels(Track track) {
  std::vector<SoundLevelChange> changes;
  UserData data = track ? GetTrackUserData(track) : nullptr;
  if (!data) return changes;
  for (const UserDataItem& item : data->items) {
    if (item.type != kSoundLevelsUserData) continue;
    for (size_t at = 0; at + kSoundLevelBytes <= item.bytes.size(); at += kSoundLevelBytes) {
      const uint8_t* p = item.bytes.data() + at;
      SoundLevelChange c;
      c.at = int64_t(uint64_t(toolbox::ReadU32BE(p)) << 32 | toolbox::ReadU32BE(p + 4));
      c.volume = toolbox::ReadI16BE(p + 8);
      c.balance = toolbox::ReadI16BE(p + 10);
      if (changes.empty() || c.at > changes.back().at) changes.push_back(c);
    }
    break;
  }
  return changes;
}

OSErr SoundExportFormatFrom(const SoundDescription& desc, SoundExportFormat* format) {
  if (!format) return paramErr;
  if ((desc.sampleSize != 8 && desc.sampleSize != 16) || desc.numChannels < 1 ||
      desc.numChannels > 2 || RoundRate(desc.sampleRate) <= 0)
    return paramErr;
  format->sampleRate = desc.sampleRate;
  format->sampleSize = desc.sampleSize;
  format->numChannels = desc.numChannels;
  return noErr;
}

struct MovieSoundMix::State {
  bool open = false;
  SoundExportFormat format;
  uint64_t frames = 0;
  uint64_t pos = 0;
  // The readers of the tracks heard, then those kept from an earlier
  // opening for the next.
  std::vector<std::unique_ptr<mixing::TrackReader>> readers;
  size_t used = 0;
  std::vector<float> mix;
  std::vector<uint8_t> bytes;  // Mix's
};

MovieSoundMix::MovieSoundMix() : state_(std::make_unique<State>()) {}
MovieSoundMix::~MovieSoundMix() = default;

OSErr MovieSoundMix::Open(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                          const SoundExportFormat& format) {
  // Opened again, the mix keeps its readers and buffers (not what they held).
  State& state = *state_;
  state.open = false;
  state.used = 0;
  state.pos = 0;
  state.frames = 0;
  if (!movie) return invalidMovie;
  const int rate = RoundRate(format.sampleRate);
  if (rate <= 0 || rate > 384000 || (format.sampleSize != 8 && format.sampleSize != 16) ||
      format.numChannels < 1 || format.numChannels > 2)
    return paramErr;
  const TimeScale scale = GetMovieTimeScale(movie);
  const MovieTime movieEnd = GetMovieDuration(movie);
  if (scale <= 0) return invalidMovie;
  if (start < 0) start = 0;
  MovieTime end = duration < 0 ? movieEnd : std::min<MovieTime>(movieEnd, start + duration);
  if (end < start) end = start;
  state.format = format;
  state.frames = MixFrameCount(movie, start, end - start, format.sampleRate);
  const long count = GetMovieTrackCount(movie);
  for (long i = 1; i <= count; ++i) {
    Track t = GetMovieIndTrack(movie, i);
    if (!t) continue;
    Media m = GetTrackMedia(t);
    OSType type = 0;
    if (m) GetMediaHandlerDescription(m, &type, nullptr, nullptr);
    if (type != SoundMediaType) continue;
    if (onlyTrack ? t != onlyTrack : !GetTrackEnabled(t)) continue;
    if (state.used == state.readers.size()) state.readers.push_back(std::make_unique<mixing::TrackReader>());
    if (OSErr err = state.readers[state.used]->Open(movie, t, start, end, rate, format.numChannels)) {
      state.used = 0;
      state.frames = 0;
      return err;
    }
    ++state.used;
  }
  state.open = true;
  return noErr;
}

uint64_t MixFrameCount(Movie movie, MovieTime start, MovieTime duration, UnsignedFixed sampleRate) {
  const int rate = RoundRate(sampleRate);
  const TimeScale scale = movie ? GetMovieTimeScale(movie) : 0;
  if (rate <= 0 || scale <= 0) return 0;
  const MovieTime movieEnd = GetMovieDuration(movie);
  if (start < 0) start = 0;
  MovieTime end = duration < 0 ? movieEnd : std::min<MovieTime>(movieEnd, start + duration);
  if (end < start) end = start;
  // As many frames as the range spans, each counted from the movie's start.
  return uint64_t(SoundSampleAt(end, scale, rate) - SoundSampleAt(start, scale, rate));
}

bool SoundFileHolds(SoundFileKind kind, const SoundExportFormat& format, uint64_t frames) {
  const uint64_t frameBytes = uint64_t(std::max(0, format.sampleSize / 8)) * uint64_t(std::max<int16_t>(0, format.numChannels));
  if (frameBytes == 0 || frames > (uint64_t(1) << 40)) return false;
  const uint64_t bytes = frames * frameBytes;
  // What the outer size counts besides the samples (and their pad byte):
  // "WAVE", the format chunk and the data chunk's header; "AIFF", the COMM
  // chunk and the SSND chunk's header, offset and block size.
  const uint64_t around = kind == SoundFileKind::Wave ? 4 + 24 + 8 : 4 + 26 + 16;
  return around + bytes + (bytes & 1) <= 0xFFFFFFFFull;
}

uint64_t MovieSoundMix::Frames() const { return state_->open ? state_->frames : 0; }

OSErr MovieSoundMix::Next(size_t frames, std::vector<uint8_t>* bytes) {
  bytes->clear();
  State& s = *state_;
  if (!s.open) return noErr;
  const size_t n = size_t(std::min<uint64_t>(std::min<uint64_t>(frames, kBlockFrames), s.frames - s.pos));
  if (n == 0) return noErr;
  s.mix.assign(n * size_t(s.format.numChannels), 0.0f);
  for (size_t i = 0; i < s.used; ++i)
    if (OSErr err = s.readers[i]->MixNext(int64_t(s.pos), n, s.mix.data())) return err;
  bytes->resize(s.mix.size() * size_t(s.format.sampleSize / 8));
  EncodePCM(s.mix.data(), s.mix.size(), s.format.sampleSize, bytes->data());
  s.pos += n;
  return noErr;
}

OSErr MovieSoundMix::Mix(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                             const SoundExportFormat& format, SoundSink& sink) {
  if (OSErr err = Open(movie, onlyTrack, start, duration, format)) return err;
  if (OSErr err = sink.Begin(format, Frames())) return err;
  std::vector<uint8_t>& bytes = state_->bytes;
  for (;;) {
    if (OSErr err = Next(kBlockFrames, &bytes)) return err;
    if (bytes.empty()) break;
    if (OSErr err = sink.Write(bytes.data(), bytes.size())) return err;
  }
  return sink.End();
}

OSErr MixMovieSound(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                    const SoundExportFormat& format, SoundSink& sink) {
  MovieSoundMix mix;
  return mix.Mix(movie, onlyTrack, start, duration, format, sink);
}

namespace {

// A sound resource in a handle.
class HandleSink : public SoundSink {
 public:
  explicit HandleSink(Handle h) : h_(h) {}
  OSErr Begin(const SoundExportFormat& f, uint64_t frames) override {
    const uint64_t bytes = frames * uint64_t(f.sampleSize / 8) * uint64_t(f.numChannels);
    if (bytes > uint64_t(INT32_MAX) - 1024) return memFullErr;
    int16_t headerLen = 0;
    SetHandleSize(h_, 0);
    if (OSErr err = SetupSndHeader(h_, f.numChannels, f.sampleRate, f.sampleSize,
                                   kSoundNotCompressed, kMiddleC, (unsigned long)bytes, &headerLen))
      return err;
    SetHandleSize(h_, Size(headerLen + bytes));
    if (OSErr err = MemError()) return err;
    at_ = size_t(headerLen);
    return noErr;
  }
  OSErr Write(const uint8_t* bytes, size_t size) override {
    if (at_ + size > size_t(GetHandleSize(h_))) return paramErr;
    std::memcpy(*h_ + at_, bytes, size);
    at_ += size;
    return noErr;
  }
  OSErr End() override { return noErr; }

 private:
  Handle h_ = nullptr;
  size_t at_ = 0;
};

// A sound file: AIFF (big-endian samples as they come, 8-bit ones signed)
// or WAV (little-endian 16-bit, unsigned 8-bit).
class FileSink : public SoundSink {
 public:
  FileSink(std::string path, bool wav) : path_(std::move(path)), wav_(wav) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override {
    if (f_) {
      std::fclose(f_);
      std::remove(path_.c_str());  // an export that did not end leaves no file
    }
  }
  OSErr Begin(const SoundExportFormat& fmt, uint64_t frames) override {
    format_ = fmt;
    if (!SoundFileHolds(wav_ ? SoundFileKind::Wave : SoundFileKind::Aiff, fmt, frames))
      return fsDataTooBigErr;
    const uint64_t bytes = frames * uint64_t(fmt.sampleSize / 8) * uint64_t(fmt.numChannels);
    f_ = std::fopen(path_.c_str(), "wb");
    if (!f_) return ioErr;
    std::vector<uint8_t> h;
    const uint32_t rate = uint32_t(RoundRate(fmt.sampleRate));
    const uint16_t channels = uint16_t(fmt.numChannels);
    const uint16_t bits = uint16_t(fmt.sampleSize);
    const uint32_t pad = bytes & 1;
    if (wav_) {
      auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
      };
      auto le16 = [&](uint16_t v) {
        h.push_back(uint8_t(v));
        h.push_back(uint8_t(v >> 8));
      };
      h.insert(h.end(), {'R', 'I', 'F', 'F'});
      le32(uint32_t(36 + bytes + pad));
      h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
      le32(16);
      le16(1);
      le16(channels);
      le32(rate);
      le32(rate * channels * (bits / 8));
      le16(uint16_t(channels * (bits / 8)));
      le16(bits);
      h.insert(h.end(), {'d', 'a', 't', 'a'});
      le32(uint32_t(bytes));
    } else {
      using toolbox::PutU16BE;
      using toolbox::PutU32BE;
      h.insert(h.end(), {'F', 'O', 'R', 'M'});
      PutU32BE(h, uint32_t(4 + 26 + 16 + bytes + pad));
      h.insert(h.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
      PutU32BE(h, 18);
      PutU16BE(h, channels);
      PutU32BE(h, uint32_t(frames));
      PutU16BE(h, bits);
      // The rate as an 80-bit extended number.
      uint8_t ext[10] = {};
      int exp = 0;
      const double mant = std::frexp(double(fmt.sampleRate) / 65536.0, &exp);
      toolbox::WriteU16BE(ext, uint16_t(exp - 1 + 16383));
      const uint64_t m = uint64_t(std::ldexp(mant, 64));
      for (int i = 0; i < 8; ++i) ext[2 + i] = uint8_t(m >> (56 - 8 * i));
      h.insert(h.end(), ext, ext + 10);
      h.insert(h.end(), {'S', 'S', 'N', 'D'});
      PutU32BE(h, uint32_t(8 + bytes));
      PutU32BE(h, 0);
      PutU32BE(h, 0);
    }
    pad_ = pad;
    return std::fwrite(h.data(), 1, h.size(), f_) == h.size() ? noErr : WriteError();
  }
  OSErr Write(const uint8_t* bytes, size_t size) override {
    const uint8_t* data = bytes;
    if (format_.sampleSize == 8 && !wav_) {
      buf_.resize(size);
      uint8_t* to = buf_.data();
      for (size_t i = 0; i < size; ++i) to[i] = uint8_t(bytes[i] ^ 0x80);  // AIFF's are signed
      data = to;
    } else if (format_.sampleSize == 16 && wav_) {
      // Little-endian, a word at a time (the compiler makes it a vector swap).
      buf_.resize(size);
      uint8_t* to = buf_.data();
      for (size_t k = 0; k < size / 2; ++k) {
        uint16_t v;
        std::memcpy(&v, bytes + 2 * k, 2);
        v = uint16_t((v >> 8) | (v << 8));
        std::memcpy(to + 2 * k, &v, 2);
      }
      data = to;
    }
    return std::fwrite(data, 1, size, f_) == size ? noErr : WriteError();
  }
  OSErr End() override {
    const uint8_t zero = 0;
    bool ok = !pad_ || std::fwrite(&zero, 1, 1, f_) == 1;
    OSErr err = ok ? noErr : WriteError();
    if (std::fclose(f_) != 0 && err == noErr) err = WriteError();
    f_ = nullptr;
    if (err != noErr) std::remove(path_.c_str());
    return err;
  }

 private:
  // Why a write failed: a full disk, or another fault.
  static OSErr WriteError() { return errno == ENOSPC || errno == EFBIG ? dskFulErr : ioErr; }

  std::string path_ = {};
  bool wav_ = false;
  FILE* f_ = nullptr;
  SoundExportFormat format_ = {};
  uint32_t pad_ = 0;
  std::vector<uint8_t> buf_ = {};
};

}  // namespace

OSErr ExportMovieSoundToHandle(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                               const SoundExportFormat& format, Handle out) {
  if (!out) return nilHandleErr;
  HandleSink sink(out);
  return MixMovieSound(movie, onlyTrack, start, duration, format, sink);
}

OSErr ExportMovieSoundToFile(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                             const SoundExportFormat& format, const FSSpec& file, OSType fileType) {
  std::string path;
  if (OSErr err = FSSpecToPath(file, &path)) return err;
  const bool wav = fileType == FOUR_CHAR("WAVE") ||
                   (path.size() > 4 && (path.compare(path.size() - 4, 4, ".wav") == 0 ||
                                        path.compare(path.size() - 4, 4, ".WAV") == 0));
  FileSink sink(path, wav);
  return MixMovieSound(movie, onlyTrack, start, duration, format, sink);
}

}  // namespace movie
