#include "dv/DVOutput.h"

#include <cstring>

#include "dv/DVEncode.h"
#include "dv/DifStamp.h"
#include "system/Clock.h"

namespace dv {

namespace {


bool IsDVFrame(const uint8_t* frame, size_t size) {
  return frame && (size == kPalFrameSize || size == kNtscFrameSize) &&
         ((frame[3] & 0x80) != 0) == (size == kPalFrameSize);
}

}  // namespace

int16_t DVTransmitter::Open(bool pal, int regions, bool sendNow) {
  Close();
  if (regions < 2) return paramErr;
  DVFWRefList list{1, 0, {0}};
  if (FillInDVFWDrvrRefNumList(&list) != kDVFWNoErr || list.count == 0) return kDVOutDeviceGone;
  const DVFWRef ref = list.refs[0];
  if (StartDVFWSession(ref) != kDVFWNoErr) return kDVOutDeviceGone;
  session_ = ref;
  pal_ = pal;
  const size_t size = FrameSize(pal);
  if (regions_.size() != size * size_t(regions) && regions_.Allocate(size * size_t(regions)) != 0) {
    Close();
    return paramErr;
  }
  depth_ = regions;
  for (int i = 0; i < regions; ++i)
    SetupDVFWIsoBuffer(regions_.data() + size * size_t(i), uint32_t(size), 0, ref);
  if (NewDVFWIsoSet(pal ? 1 : 0, &set_, ref) != kDVFWNoErr ||
      GetDVFWSharedDMAData(set_, &shared_, ref) != kDVFWNoErr ||
      SetupDVFWForXfer(set_, kDVFWTransmit, ref) != kDVFWNoErr) {
    Close();
    return kDVOutDeviceGone;
  }
  return sendNow ? StartSending() : int16_t(kDVOutNoErr);
}

int16_t DVTransmitter::StartSending() {
  if (session_ == 0) return kDVOutDeviceGone;
  if (sending_) return kDVOutNoErr;
  if (StartDVFWDMA(set_, session_) != kDVFWNoErr) {
    Close();
    return kDVOutDeviceGone;
  }
  sending_ = true;
  return kDVOutNoErr;
}

void DVTransmitter::Close() {
  if (session_ == 0) return;
  if (sending_) StopDVFWDMA(set_, session_);
  ShutdownDVFWXfer(set_, session_);
  TerminateDVFWSession(session_);
  session_ = 0;
  set_ = 0;
  shared_ = nullptr;
  sending_ = false;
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

uint32_t DVTransmitter::Underruns() const { return shared_ ? shared_->damaged.load() : 0; }

uint32_t DVTransmitter::FramesSent() {
  if (session_ == 0 || shared_ == nullptr) return 0;
  uint32_t pending = 0;
  if (GetDVFWNumPendingInts(set_, &pending, session_) != kDVFWNoErr) {
    // The device went away with the frames still queued.
    session_ = 0;
    shared_ = nullptr;
    sending_ = false;
    return 0;
  }
  return shared_->delivered;
}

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
  const int fps = o.pal ? 25 : 30;
  const uint32_t period = o.pal ? 40 : 33;
  // The driver's ring is the queue of frames made ahead of the deck.
  if (const int16_t err = out.Open(o.pal, fps * kPrintAheadSeconds, false)) {
    return err == paramErr ? err : int16_t(kDVOutDeviceGone);
  }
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
  const uint32_t begun = clock->Milliseconds();
  if (o.held) *o.held = 0;
  uint32_t underrunsAtFirst = 0;
  uint32_t queued = 0;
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
    // Into the next free region; with every region queued, the deck is
    // sent what is queued (once the first frames are made) and this waits
    // for it to take one.
    for (int waited = 0; !out.Send(send);) {
      if (!out.IsOpen()) return kDVOutDeviceGone;
      if (!out.Sending()) {
        if (out.StartSending() != kDVOutNoErr) return kDVOutDeviceGone;
        continue;
      }
      // The driver frees a region every period; a ring that frees none for
      // a second is no longer being sent (another stream took the device),
      // and waiting on would never end.
      if (++waited > fps) return kDVOutDeviceGone;
      clock->Delay(period);
    }
    ++queued;
    if (!out.Sending() && clock->Milliseconds() - begun >= kPrintPrerollMs &&
        out.StartSending() != kDVOutNoErr)
      return kDVOutDeviceGone;
    // The driver sends the last frame again whenever none is queued in
    // time: counted from the first frame on (before it there is none to
    // repeat), while frames are still coming.
    if (k == 0) underrunsAtFirst = out.Underruns();
    if (o.held) *o.held = out.Underruns() - underrunsAtFirst;
  }
  // A print shorter than the time made ahead is sent now.
  if (!out.Sending() && out.StartSending() != kDVOutNoErr) return kDVOutDeviceGone;
  // The frames still queued leave one a period; the session ends after the
  // last has gone.
  for (int waited = 0; out.FramesSent() < queued; ++waited) {
    if (!out.IsOpen() || waited > out.Regions() + fps) return kDVOutDeviceGone;
    clock->Delay(period);
  }
  clock->Delay(period);
  return kDVOutNoErr;
}

}  // namespace dv
