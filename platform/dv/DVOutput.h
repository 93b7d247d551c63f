#pragma once
// DV out to a deck over the driver calls: the live output that the DV codec
// presents every decompressed frame to, and printing a run of frames to
// tape. Both own a session and a transmit ring of their own; sessions are
// counted, so they share a device with the capture library.
#include <cstdint>
#include <functional>
#include <vector>

#include "dv/DVFW.h"
#include "movie/DVCodecComponents.h"
#include "system/DirectIO.h"
#include "toolbox/ToolboxTypes.h"

namespace dv {

// Besides these, a frame that is not DV or a malformed request answers
// paramErr.
enum DVOutResult : int16_t {
  kDVOutNoErr = 0,
  kDVOutDeviceGone = -28,  // no deck, or it went away while printing
};

// A transmit ring of our own frames on the first device found.
class DVTransmitter {
 public:
  ~DVTransmitter() { Close(); }
  // Starts the session and a ring of `regions` frames for frames of this
  // system; 0 when there is a device, kDVOutDeviceGone when not. Without
  // `sendNow` the frames queued wait until StartSending.
  int16_t Open(bool pal, int regions = 4, bool sendNow = true);
  // The driver starts sending the queued frames, one a period.
  int16_t StartSending();
  void Close();
  bool IsOpen() const { return session_ != 0; }
  bool Sending() const { return sending_; }
  bool Pal() const { return pal_; }
  int Regions() const { return depth_; }
  // Queues one frame; false when every region is still queued (the frame
  // is not sent) or the device went away (the ring is closed).
  bool Send(const uint8_t* frame);
  // Frames the driver resent because none was queued in time.
  uint32_t Underruns() const;
  // Queued frames the driver has sent, as the driver knows now (it is
  // asked, so that a driver that counts lazily brings the count up to date).
  uint32_t FramesSent();

 private:
  DVFWRef session_ = 0;
  uint32_t set_ = 0;
  bool pal_ = true;
  bool sending_ = false;
  int depth_ = 0;
  sys::AlignedBuffer regions_;
  DVFWSharedDMA* shared_ = nullptr;
};

// The live output: wanted between Start and Stop; the session starts at the
// first frame presented that finds a device.
class DVOutputService final : public movie::DVOutputPort {
 public:
  OSErr Start() override;
  OSErr Stop() override;
  OSErr Present(const uint8_t* frame, size_t size) override;
  // Drops the frames queued and not yet sent (the ring starts again at the next frame).
  void SkipSync();
  bool Wanted() const { return wanted_; }
  uint64_t FramesSent() const { return sent_; }

 private:
  bool wanted_ = false;
  uint64_t sent_ = 0;
  DVTransmitter out_;
};

// What printing to tape takes its frames from.
class PrintSource {
 public:
  virtual ~PrintSource() = default;
  virtual int64_t FrameCount() const = 0;
  // The DV frame for index i (its picture; sound is stamped in after).
  virtual bool Frame(int64_t i, uint8_t* out) = 0;
  // The sound of frame i at 48 kHz, 16-bit stereo interleaved: `frames` sample frames.
  virtual void Sound(int64_t i, int16_t* stereo, int frames) = 0;
};

// How far ahead of the deck a print prepares its frames: the frames made
// and queued to the driver before the deck needs them. A frame that takes
// longer to make than a period (a busy machine) costs nothing while the
// frames queued last; the deck only holds a frame when they run out.
// (A still drawn anew for each frame can take two periods a frame on a busy
// machine: five seconds carry a print through several seconds of it.)
constexpr int kPrintAheadSeconds = 5;
// Before the first frame goes out the print queues frames for up to this
// long (or until the queue is full), so that its first frames are not the
// ones most at risk.
constexpr uint32_t kPrintPrerollMs = 500;

struct PrintOptions {
  bool pal = true;
  int64_t blackLeadIn = 0;  // frames of a still black picture before and after
  int64_t blackLeadOut = 0;
  bool sound = true;
  // Asked once a frame; true stops printing (the abort key).
  std::function<bool()> abort;
  // When set, gets the number of times the deck recorded a frame again
  // because the next one came late (a frame held on tape), from the first
  // frame sent to the last.
  uint32_t* held = nullptr;
};

// Sends the source's frames one a frame period, with each frame's sound
// stamped in: the frames are made as fast as the source gives them and
// queued up to kPrintAheadSeconds ahead of the deck, which the driver
// feeds one a period (paced by the clock seam). It never sends RECORD: the deck is
// put into record by the user. kDVOutDeviceGone when there is no deck, it
// goes, or it stops taking the frames (another stream holds the transmit
// side); userCanceledErr on the abort key.
int16_t PrintToTape(PrintSource& source, const PrintOptions& options);

}  // namespace dv
