#include "dv/DVOutput.h"

#include <cstring>

#include "dv/DVEncode.h"
#include "dv/DifStamp.h"
#include "system/Clock.h"

namespace dv {

namespace {

constexpr int kRegions = 4;

bool IsDVFrame(const uint8_t* frame, size_t size) {
  return frame && (size == kPalFrameSize || size == kNtscFrameSize) &&
         ((frame[3] & 0x80) != 0) == (size == kPalFrameSize);
}

}  // namespace

int16_t DVTransmitter::Open(bool pal) {
  Close();
  DVFWRefList list{1, 0, {0}};
  if (FillInDVFWDrvrRefNumList(&list) != kDVFWNoErr || list.count == 0) return kDVOutDeviceGone;
  const DVFWRef ref = list.refs[0];
  if (StartDVFWSession(ref) != kDVFWNoErr) return kDVOutDeviceGone;
  session_ = ref;
  pal_ = pal;
  const size_t size = FrameSize(pal);
  if (regions_.size() != size * kRegions && regions_.Allocate(size * kRegions) != 0) {
    Close();
    return paramErr;
  }
  for (int i = 0; i < kRegions; ++i)
    SetupDVFWIsoBuffer(regions_.data() + size * size_t(i), uint32_t(size), 0, ref);
  if (NewDVFWIsoSet(pal ? 1 : 0, &set_, ref) != kDVFWNoErr ||
      GetDVFWSharedDMAData(set_, &shared_, ref) != kDVFWNoErr ||
      SetupDVFWForXfer(set_, kDVFWTransmit, ref) != kDVFWNoErr ||
      StartDVFWDMA(set_, ref) != kDVFWNoErr) {
    Close();
    return kDVOutDeviceGone;
  }
  return kDVOutNoErr;
}

void DVTransmitter::Close() {
  if (session_ == 0) return;
  StopDVFWDMA(set_, session_);
  ShutdownDVFWXfer(set_, session_);
  TerminateDVFWSession(session_);
  session_ = 0;
  set_ = 0;
  shared_ = nullptr;
}

bool DVTransmitter::Send(const uint8_t* frame) {
  if (session_ == 0) return false;
  uint32_t token = 0, seq = 0;
  void* region = nullptr;
  const DVFWErr err = GetDVFWDMABufferOut(set_, &token, &region, nullptr, &seq, session_);
  if (err != kDVFWNoErr) {
    // The device went away: its session, set and regions are gone with it.
    session_ = 0;
    shared_ = nullptr;
    return false;
  }
  if (token == 0) return false;
  std::memcpy(region, frame, FrameSize(pal_));
  return PutDVFWDMABufferIn(set_, token, session_) == kDVFWNoErr;
}

uint32_t DVTransmitter::Underruns() const { return shared_ ? shared_->damaged : 0; }

OSErr DVOutputService::Start() {
  wanted_ = true;
  return noErr;
}

OSErr DVOutputService::Stop() {
  wanted_ = false;
  out_.Close();
  return noErr;
}

void DVOutputService::SkipSync() { out_.Close(); }

OSErr DVOutputService::Present(const uint8_t* frame, size_t size) {
  if (!IsDVFrame(frame, size)) return paramErr;
  if (!wanted_ || !DVFWIsLoaded()) return noErr;
  const bool pal = size == kPalFrameSize;
  if (!out_.IsOpen() || out_.Pal() != pal) {
    if (out_.Open(pal) != kDVOutNoErr) return noErr;  // no deck: no output, and no complaint
  }
  if (out_.Send(frame)) ++sent_;
  return noErr;
}

int16_t PrintToTape(PrintSource& source, const PrintOptions& o) {
  DVTransmitter out;
  if (out.Open(o.pal) != kDVOutNoErr) return kDVOutDeviceGone;
  const size_t size = FrameSize(o.pal);
  std::vector<uint8_t> frame(size), black(size);
  std::vector<int16_t> sound(2 * 1944), left(1944), right(1944);
  const std::vector<uint8_t> encoded = EncodePictures(o.pal, true);
  if (encoded.size() != size) return paramErr;
  black = encoded;
  std::span<uint8_t> blackSpan(black);
  ClearAllPacks(blackSpan, o.pal);
  StampAudioSource(blackSpan, o.pal, {48000, false}, o.pal ? 1920 : 1600);
  WriteAudio16(blackSpan, o.pal, left.data(), right.data(), o.pal ? 1920 : 1600);  // silence
  sys::Clock* clock = sys::CurrentClock();
  const int64_t total = o.blackLeadIn + source.FrameCount() + o.blackLeadOut;
  const uint32_t start = clock->Milliseconds();
  if (o.held) *o.held = 0;
  uint32_t underrunsAtFirst = 0;
  for (int64_t k = 0; k < total; ++k) {
    if (o.abort && o.abort()) return userCanceledErr;
    const int64_t i = k - o.blackLeadIn;
    const uint8_t* send = black.data();
    if (i >= 0 && i < source.FrameCount()) {
      if (!source.Frame(i, frame.data())) return paramErr;
      const int count = AudioSamplesInFrame(o.pal, 48000, i);
      std::span<uint8_t> span(frame);
      StampAudioSource(span, o.pal, {48000, false}, count);
      if (o.sound)
        source.Sound(i, sound.data(), count);
      else
        std::fill(sound.begin(), sound.end(), int16_t(0));
      for (int n = 0; n < count; ++n)
        left[size_t(n)] = sound[2 * size_t(n)], right[size_t(n)] = sound[2 * size_t(n) + 1];
      WriteAudio16(span, o.pal, left.data(), right.data(), count);
      send = frame.data();
    }
    // One frame a period, kept two frames ahead of the deck so that a late
    // wake-up never leaves the ring empty (the deck would repeat a frame).
    const uint64_t ahead = uint64_t(k > 2 ? k - 2 : 0);
    const uint64_t due = o.pal ? ahead * 40 : (ahead * 1001 + 29) / 30;
    while (clock->Milliseconds() - start < due)
      clock->Delay(uint32_t(due - (clock->Milliseconds() - start)));
    for (int waited = 0; !out.Send(send); ++waited) {
      // The driver frees a region every period; a ring that frees none for
      // a second is no longer being sent (another stream took the device),
      // and waiting on would never end.
      if (!out.IsOpen() || waited > (o.pal ? 25 : 30)) return kDVOutDeviceGone;
      clock->Delay(o.pal ? 40 : 33);  // the ring is full: wait a period
    }
    // The driver sends the last frame again whenever none is queued in
    // time: counted from the first frame on (before it there is none to
    // repeat), while frames are still coming.
    if (k == 0) underrunsAtFirst = out.Underruns();
    if (o.held) *o.held = out.Underruns() - underrunsAtFirst;
  }
  // Let the last frames leave before the session ends.
  clock->Delay(uint32_t(kRegions) * 40);
  return kDVOutNoErr;
}

}  // namespace dv
