#pragma once
// The DV capture document: the range and limits of a capture, capture now
// and capture from in to out, with the captured movie named and put into
// the project's bin as a clip. The capture writes beside its final name and
// keeps every frame it received whatever ends it.
#include <cstdint>
#include <functional>
#include <string>

#include "capture/CaptureRules.h"
#include "capture/NLDevCtrlDV.h"

class NLProjectEditor;
class NLMediaObject;

constexpr long kCaptureNeedsBytes = 0xA00000;  // 10 MB free before a capture starts

struct NLCaptureResult {
  DVErr error = 0;      // 0, 2 (stopped while cueing), -1 (no room), or the library's
  long frames = 0;      // frames in the movie
  std::string path;     // the movie kept, empty when none
  bool diskFull = false;
  bool fileLimit = false;
};

class NLRecordDocDV : public NLDevCtrlOwner {
 public:
  struct Services {
    std::function<void()> idle;             // lets time pass (the event loop)
    std::function<bool()> stopKey;          // a stop key was pressed
    std::function<void(long dialog, long message)> alert;  // shows a capture error
  };
  NLRecordDocDV(bool pal, std::string captureFolder, Services services, int prerollSeconds = 3);
  ~NLRecordDocDV() override;

  NLDevCtrlDV& Device() { return device_; }
  const std::string& Folder() const { return folder_; }
  DVErr OpenDevice() { return device_.Open(folder_); }

  // ---- range and options ----
  void SetIn(int32_t frame);
  void SetOut(int32_t frame);
  // The in (or out) point becomes unset.
  void ClearPoint(bool in);
  const capture::CaptureRange& Range() const { return range_; }
  void SetAudioMode(int mode);
  int AudioMode() const { return audioMode_; }
  void SetCaptureVideo(bool on);
  int32_t FileLimit() const { return capture::FileLimitFrames(device_.IsPAL(), video_, audioMode_); }
  uint8_t CaptureOptions() const { return capture::CaptureOptionsFor(video_, audioMode_); }

  // ---- capture ----
  // Captures from the deck as it plays until stopped (the stop key, the
  // deck, the disk) or `maxFrames` came.
  NLCaptureResult CaptureNow(long maxFrames);
  // Cues to in (less the pre-roll), rolls and captures in to out.
  NLCaptureResult CaptureRange();
  bool IsCaptureRunning() const { return running_; }

  // Moves the captured movie to "<name>.mov" in the capture folder (made
  // unique) and adds it to the bin as a master clip; null when it cannot.
  NLMediaObject* NameCapturedFile(NLProjectEditor& editor, const NLCaptureResult& result,
                                  const std::string& clipName, int bin);

  // NLDevCtrlOwner
  void DeviceIdle() override;
  bool CheckUserAbort() override;

 private:
  NLCaptureResult Capture(bool rangeMode, long maxFrames);
  std::string FreshCaptureName() const;

  std::string folder_;
  Services services_;
  NLDevCtrlDV device_;
  capture::CaptureRange range_;
  int audioMode_ = 2;
  bool video_ = true;
  bool running_ = false;
};
