#pragma once
// The deck controller a capture document owns: opening the device, reading
// the tape state, the transport commands, the shuttle, cueing with
// pre-roll, seeking exactly, and the values the document keeps on it. It
// never talks to a window: it tells its owner by notices and lets the
// owner run an idle step on every pass of its waits.
#include <cstdint>
#include <functional>
#include <memory>

#include "dvlib/DVHandle.h"
#include "foundation/NoticeName.h"

// The controller's notices to its owner.
// After each successful tape-state read.
inline constexpr NoticeName<void> kDevNoticeTapeState{6};
// At each shuttle step; info: a byte set to 0.
inline constexpr NoticeName<const uint8_t> kDevNoticeShuttleStep{8};
// On every poll of an exact seek.
inline constexpr NoticeName<void> kDevNoticeSeekPoll{9};
// 'dv04' and 'dv03'; info: the DV handle (null without one).
inline constexpr NoticeName<DVHandleRecord> kDevNoticeSessionFound{0x64763034};
inline constexpr NoticeName<DVHandleRecord> kDevNoticeSessionGone{0x64763033};

// What device control needs of the document it works for.
class NLDevCtrlOwner {
 public:
  virtual ~NLDevCtrlOwner() = default;
  // Lets time pass while waiting on the deck (the event loop's idle).
  virtual void DeviceIdle() = 0;
  // The user asked to stop (a stop key).
  virtual bool CheckUserAbort() = 0;
  // A notice of the controller (the reasons above).
  virtual void DeviceNotice(long reason, void* info) {}
  // The deck runs at another rate than the project (frames a second).
  virtual void DeviceRateMismatch(int16_t deckRate, int16_t projectRate) {}
};

// The device-settings record the first GetDeviceInfo makes.
struct NLDeviceSettings {
  int32_t reserved1 = 0;
  int16_t reserved2 = 0, reserved3 = 0;
  int32_t reserved4 = 0;
  int16_t dropFrame = 0;  // 1 for NTSC
  int16_t frameRate = 0;  // 30 for NTSC, 25 for PAL
  int32_t deviceWord = 0xFF70;
  int16_t reserved8 = 0;
  int16_t preroll = 0;          // seconds
  std::function<bool()> abort;  // true when a stop key waits
  int32_t reserved11 = 0, reserved12 = 0;
};

// The deck's transport mode (0..14, as the transport commands number them).
struct NLDeckStatus {
  int16_t transportMode = 0;
};

class NLDevCtrl {
 public:
  explicit NLDevCtrl(NLDevCtrlOwner* owner) : owner_(owner) {}
  virtual ~NLDevCtrl() = default;
  NLDevCtrl(const NLDevCtrl&) = delete;
  NLDevCtrl& operator=(const NLDevCtrl&) = delete;

  virtual DVErr Open() = 0;
  virtual DVErr Close() = 0;
  virtual DVErr GetDeviceInfo(long unused) = 0;
  virtual int16_t ReturnZeroShort() { return 0; }
  virtual DVErr CheckDevice() = 0;
  virtual int16_t GetTransportState() = 0;
  virtual DVErr Shuttle(long position, int16_t slowOnly) = 0;
  virtual DVErr CueWithPreroll(long frame) = 0;
  virtual DVErr SeekExact(long frame, long unused = 0) = 0;
  virtual DVErr Transport(int16_t command) = 0;
  virtual DVErr QueryStatus(NLDeckStatus* status) = 0;

  // The settings record (null before GetDeviceInfo) and its values.
  virtual const NLDeviceSettings* GetSettingsHandle() const { return settings_.get(); }
  virtual int32_t GetSettingsRate() const { return settings_ ? settings_->deviceWord : 0; }
  virtual int16_t GetSettingsFrameRate() const { return settings_ ? settings_->frameRate : 0; }
  virtual int16_t GetSettingsDropFrame() const { return settings_ ? settings_->dropFrame : 0; }

  // Every setter answers the value it stored.
  virtual int16_t SetDropFrame(int16_t v) { return dropFrame_ = v; }
  virtual int16_t GetDropFrame() const { return dropFrame_; }
  virtual int16_t SetFrameRate(int16_t v) { return frameRate_ = v; }
  virtual int16_t GetFrameRate() const { return frameRate_; }
  virtual int16_t SetExpectedRate(int16_t v) { return expectedRate_ = v; }
  virtual int16_t GetExpectedRate() const { return expectedRate_; }
  virtual int32_t SetDeviceValue(int32_t v) { return v; }
  virtual int32_t GetDeviceValue() const { return 0; }
  virtual uint8_t SetFlag(uint8_t v) { return flag_ = v; }
  virtual uint8_t GetFlag() const { return flag_; }
  virtual int32_t SetUserValue(int32_t v) { return userValue_ = v; }
  virtual int32_t GetUserValue() const { return userValue_; }
  virtual void SetTimecodeContext(void* context) {}
  virtual uint8_t SetAudioMonitor(uint8_t on) { return on; }

  bool IsOpen() const { return open_; }
  int16_t TapeState() const { return tapeState_; }
  int32_t ShuttleBand() const { return shuttleBand_; }
  int32_t DeviceWord() const { return deviceWord_; }

 protected:
  template <class P>
  void Notify(NoticeName<P> reason, std::type_identity_t<P*> info = nullptr) {
    if (owner_) owner_->DeviceNotice(reason, NoticeInfoPointer<P>(info));
  }
  void OwnerIdle() {
    if (owner_) owner_->DeviceIdle();
  }

  std::unique_ptr<NLDeviceSettings> settings_;
  int32_t deviceWord_ = 0;
  int16_t dropFrame_ = 0;
  int16_t frameRate_ = 0;
  uint8_t flag_ = 0;
  int16_t expectedRate_ = 2997;
  int32_t userValue_ = 0;
  int32_t shuttleBand_ = 0;
  NLDevCtrlOwner* owner_;
  bool open_ = false;
  int16_t tapeState_ = 2;
};
