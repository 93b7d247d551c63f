// The sound of a capture: gathered into chunks, held until it goes into
// the movie with its frames and cut where they are left out, silence for
// frames without sound, and sound of another rate made the movie's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dv/DifLayout.h"
#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureInternal.h"
#include "dvlib/DVFrame.h"

namespace capture_context {
namespace {

// Puts into the movie the held samples taken before `upTo`, but for those
// cut; `add` takes the position and count of each run of them.
template <class Add>
void Settle(HeldSamples& held, int64_t upTo, uint32_t bytesEach, Add add) {
  while (!held.runs.empty()) {
    HeldSamples::Run& r = held.runs.front();
    auto pass = [&](int64_t n) {
      r.index += n;
      r.count -= n;
      r.position += uint64_t(n) * bytesEach;
    };
    while (!held.cuts.empty() && held.cuts.front().second <= r.index) held.cuts.pop_front();
    if (!held.cuts.empty() && held.cuts.front().first <= r.index) {
      pass(std::min(r.count, held.cuts.front().second - r.index));
    } else {
      int64_t end = std::min(r.index + r.count, upTo);
      if (!held.cuts.empty()) end = std::min(end, held.cuts.front().first);
      if (end <= r.index) break;
      add(r.position, end - r.index);
      held.settled += end - r.index;
      pass(end - r.index);
    }
    if (r.count == 0) held.runs.pop_front();
  }
}

void Hold(HeldSamples& held, uint64_t position, int64_t index, int64_t count) {
  if (count > 0) held.runs.push_back({position, index, count});
}

// Room for `sampleFrames` more sample frames in the chunk being gathered;
// a chunk that cannot take them is written first.
uint8_t* SoundRoom(Context& c, int32_t sampleFrames, DVErr* err) {
  if (c.currentAudio >= 0 && c.audio[c.currentAudio].sampleFrames + sampleFrames > ChunkFrames(c)) {
    if (DVErr e = FlushAudio(c)) *err = e;
  }
  if (c.currentAudio < 0) {
    if (c.audioFree.empty()) ReclaimAudio(c);
    c.currentAudio = c.audioFree.front();
    c.audioFree.pop_front();
    c.audio[c.currentAudio].index = c.soundTaken;
  }
  AudioRequest& r = c.audio[c.currentAudio];
  uint8_t* at = r.chunk.data() + size_t(r.sampleFrames) * size_t(BytesPerSampleFrame(c));
  r.sampleFrames += sampleFrames;
  c.soundTaken += sampleFrames;
  return at;
}

// Silence for movie frames [from, to) that carried no sound, as long as
// frames of the sound's rate last, so the sound stays in step with the
// pictures.
DVErr AddSilence(Context& c, int64_t from, int64_t to) {
  DVErr err = kDVNoErr;
  for (int64_t k = from; k < to; ++k) {
    const int32_t n = dv::AudioSamplesInFrame(c.pal, c.audioRate, k + c.cadencePlace);
    std::memset(SoundRoom(c, n, &err), 0, size_t(n) * size_t(BytesPerSampleFrame(c)));
  }
  return err;
}

// `to` sample frames from `from` over the same time, by straight lines
// between the samples; both interleaved 16-bit big-endian.
void Resample(const uint8_t* in, int32_t from, uint8_t* out, int32_t to, int channels) {
  auto sample = [&](int32_t k, int ch) {
    const uint8_t* p = in + (size_t(std::min(k, from - 1)) * size_t(channels) + size_t(ch)) * 2;
    return double(int16_t(uint16_t(p[0] << 8 | p[1])));
  };
  for (int32_t k = 0; k < to; ++k) {
    const double x = from > 1 && to > 1 ? double(k) * double(from - 1) / double(to - 1) : 0.0;
    const int32_t i = int32_t(x);
    const double t = x - double(i);
    for (int ch = 0; ch < channels; ++ch) {
      const double v = from > 0 ? sample(i, ch) * (1.0 - t) + sample(i + 1, ch) * t : 0.0;
      const auto s = uint16_t(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
      uint8_t* q = out + (size_t(k) * size_t(channels) + size_t(ch)) * 2;
      q[0] = uint8_t(s >> 8);
      q[1] = uint8_t(s);
    }
  }
}

// The sound a frame carries starts up to a sample and a half before the
// frame's time, by its place in the cadence (48 kHz NTSC: the frame of
// 1600 samples on time, the next 1.6 samples before it, then 1.2, 0.8 and
// 0.4). The movie's sound starts at the sample nearest its first frame's
// time, as it is counted from there on: once the first frames' counts
// tell where in the cadence the movie begins, the samples before that one
// stay out of the movie (in the file still). Sound that does not keep the
// cadence, or that is not the frames' own from the first frame on, is
// taken from its first sample.
void FollowCadence(Context& c, int32_t samples) {
  if (c.cadenceSettled) return;
  const int rate = c.audioRate;
  auto lead = [&](int place) {
    const int64_t onTime = c.pal ? (int64_t(place) * rate * 2 + 25) / 50
                                 : (int64_t(place) * 1001 * rate + 15000) / 30000;
    return onTime - dv::AudioSampleStart(c.pal, rate, place);
  };
  auto settle = [&](int place, int64_t skip) {
    c.cadenceSettled = true;
    c.cadencePlace = place;
    if (skip > 0) c.soundHeld.cuts.emplace_front(0, skip);
  };
  // Five frames hold a whole number of samples at this rate, or the
  // cadence is not one of five.
  const int64_t five = dv::AudioSampleStart(c.pal, rate, 5);
  const bool whole = c.pal ? five * 25 == 5 * int64_t(rate) : five * 30000 == 5 * 1001 * int64_t(rate);
  const int64_t k = c.framesTaken;
  if (!whole || k >= 5 || c.soundTaken - samples != c.cadenceSamples || !c.soundHeld.cuts.empty() ||
      c.soundHeld.settled > 0 || !c.soundHeld.runs.empty())
    return settle(0, 0);
  c.cadenceSamples = c.soundTaken;
  for (int place = 0; place < 5; ++place)
    if (dv::AudioSamplesInFrame(c.pal, rate, place + k) != samples) c.cadencePlaces &= uint8_t(~(1u << place));
  if (c.cadencePlaces == 0) return settle(0, 0);
  int first = -1;
  bool agree = true;
  for (int place = 0; place < 5; ++place)
    if (c.cadencePlaces >> place & 1) {
      if (first < 0) first = place;
      agree &= lead(place) == lead(first);
    }
  if (agree) settle(first, lead(first));
}

}  // namespace

void SettleHeld(Context& c) {
  constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
  Settle(c.videoHeld, c.tailOpen ? c.tailFrames : kAll, c.frameBytes, [&c](uint64_t at, int64_t n) {
    AddMediaSampleReference(c.videoMedia, long(at), uint32_t(n) * c.frameBytes, c.pal ? 1 : 100,
                            reinterpret_cast<SampleDescriptionHandle>(c.videoDesc), long(n), 0,
                            nullptr);
  });
  const uint32_t sampleBytes = uint32_t(BytesPerSampleFrame(c));
  Settle(c.soundHeld, c.tailOpen ? c.tailSound : kAll, sampleBytes,
         [&c, sampleBytes](uint64_t at, int64_t n) {
           AddMediaSampleReference(c.soundMedia, long(at), uint32_t(n) * sampleBytes, 1,
                                   reinterpret_cast<SampleDescriptionHandle>(c.soundDesc), long(n),
                                   0, nullptr);
         });
}

void HoldVideo(Context& c, const VideoRequest& r) {
  if (c.videoMedia) Hold(c.videoHeld, r.position, r.index, r.frames);
  SettleHeld(c);
}

// Frames without timecode after the recording's end wait for the timecode
// to come back: then they are of the movie (a stretch of blank tape or of
// frames whose timecode could not be read), else not (the capture ended on
// them, or the range leaves out the frames that came next).
void OpenTail(Context& c) {
  if (c.tailOpen) return;
  c.tailOpen = true;
  c.tailFrames = c.framesTaken;
  c.tailSound = c.soundTaken;
}

void CloseTail(Context& c, bool keep) {
  if (!c.tailOpen) return;
  c.tailOpen = false;
  if (!keep) {
    const int64_t from = std::min(c.tailFrames, c.framesTaken);
    c.videoHeld.cuts.emplace_back(from, c.framesTaken);
    c.soundHeld.cuts.emplace_back(std::min(c.tailSound, c.soundTaken), c.soundTaken);
    // Before the sound's rate is known their silence is owed, not taken.
    if (!c.rateKnown)
      c.silentFrames = std::max<int64_t>(0, c.silentFrames - (c.framesTaken - from));
  }
  SettleHeld(c);
}

void ReclaimAudio(Context& c) {
  if (c.audioDone.empty()) return;
  const int i = c.audioDone.front();
  c.audioDone.pop_front();
  AudioRequest& r = c.audio[i];
  if (c.audioError == 0 && c.soundMedia) Hold(c.soundHeld, r.position, r.index, r.sampleFrames);
  SettleHeld(c);
  r.sampleFrames = 0;
  c.audioFree.push_back(i);
}

DVErr FlushAudio(Context& c) {
  if (c.currentAudio < 0) return kDVNoErr;
  AudioRequest& r = c.audio[c.currentAudio];
  const int i = c.currentAudio;
  c.currentAudio = -1;
  if (r.sampleFrames == 0 || !AudioCaptured(c)) {
    r.sampleFrames = 0;
    c.audioFree.push_back(i);
    return kDVNoErr;
  }
  const uint32_t bytes = uint32_t(r.sampleFrames * BytesPerSampleFrame(c));
  // Chunks fill whole sectors so the next write stays aligned; the last one is only as long as its
  // samples.
  r.length = c.finishing ? bytes : c.geometry.audioChunk;
  std::memset(r.chunk.data() + bytes, 0, r.length - bytes);
  r.position = c.geometry.bytesWritten;
  if (DVErr err = Room(c, r.position + r.length)) {
    r.sampleFrames = 0;
    c.audioFree.push_back(i);
    return err;
  }
  const DVErr err = Write(c, r.position, r.chunk.data(), r.length);
  c.geometry.bytesWritten += r.length;
  ++c.chunks;
  if (err) {
    c.audioError = err;
  } else {
    c.mediaBytes += bytes;
    c.samplesWritten += r.sampleFrames;
  }
  c.audioDone.push_back(i);
  return err;
}

// The sound's rate is that of the first frame that carries sound; the track
// made before capture is labelled again while it is still empty.
void AdoptSoundRate(Context& c, int32_t rate) {
  c.rateKnown = true;
  c.audioRate = rate;
  if (c.soundMedia) SetMediaTimeScale(c.soundMedia, rate);
  if (c.soundDesc)
    (**reinterpret_cast<SoundDescriptionHandle>(c.soundDesc)).sampleRate = UnsignedFixed(rate)
                                                                           << 16;
  if (c.timecodeMedia && !(c.options & kDVCaptureVideo)) SetMediaTimeScale(c.timecodeMedia, rate);
}

// Silence for the frames taken before the sound's rate was known; that of
// frames of the tail goes after the tail's start.
DVErr AddOwedSilence(Context& c) {
  const int64_t before = c.tailOpen ? std::min(c.tailFrames, c.silentFrames) : c.silentFrames;
  DVErr err = AddSilence(c, 0, before);
  if (c.tailOpen) c.tailSound = c.soundTaken;
  if (DVErr e = AddSilence(c, before, c.silentFrames)) err = e;
  c.silentFrames = 0;
  return err;
}

DVErr GatherFrameSound(DVHandle h, Context& c, const uint8_t* frame, const DVAudioInfo* info) {
  DVErr err = kDVNoErr;
  if (info) {
    // The frames without sound before this one get it now that the rate is known.
    if (c.silentFrames > 0) err = AddOwedSilence(c);
    if (info->rate == c.audioRate) {
      uint8_t* at = SoundRoom(c, info->sampleFrames, &err);
      ExtractDVAudio(h, at, frame, info->sampleFrames, info->rate, c.options);
      FollowCadence(c, info->sampleFrames);
      if (c.monitorOn && DVCaptureChannels(c.options) == 2)
        QueueMonitorSound(h, at, info->sampleFrames, info->rate);
    } else {
      // Sound of another rate than the movie's (the recording changed):
      // the frame's samples are made the movie's rate, as many as a frame
      // of it holds, so the sound stays in step with the pictures.
      const int channels = DVCaptureChannels(c.options);
      c.resampleBuffer.resize(size_t(info->sampleFrames) * size_t(channels) * 2);
      ExtractDVAudio(h, c.resampleBuffer.data(), frame, info->sampleFrames, info->rate, c.options);
      const int32_t n = dv::AudioSamplesInFrame(c.pal, c.audioRate, c.framesTaken + c.cadencePlace);
      Resample(c.resampleBuffer.data(), info->sampleFrames, SoundRoom(c, n, &err), n, channels);
    }
  } else if (c.rateKnown) {
    if (DVErr e = AddSilence(c, c.framesTaken, c.framesTaken + 1)) err = e;
  } else {
    ++c.silentFrames;
  }
  return err;
}

}  // namespace capture_context
