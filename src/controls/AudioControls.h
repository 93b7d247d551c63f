#pragma once
// The audio page of an audio track: track volume, the volume and pan of
// the clip under the current time. A slider report becomes an editor call
// only when the value differs from the model's, and the editor is given
// its null task first, so an undo group some other window left open can
// never swallow the change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class NLComponent;
class NLOMFObject;

namespace controls {

// The page's items (dialog 22001).
constexpr int32_t kTrackVolumeItem = 1024;
constexpr int32_t kClipVolumeItem = 1025;
constexpr int32_t kPanItem = 1026;
constexpr int32_t kPanReadoutItem = 1028;
constexpr int32_t kTrackVolumeReadoutItem = 1029;
constexpr int32_t kClipVolumeReadoutItem = 1030;

// What the audio page acts on.
class AudioTarget {
 public:
  virtual ~AudioTarget() = default;
  virtual void PostNullTask() = 0;
  virtual void SetClipPan(int32_t newPan, int32_t oldPan) = 0;
  virtual void SetClipVolume(int32_t newLevel, int32_t oldLevel) = 0;
  virtual void SetTrackVolume(int32_t newLevel, int32_t oldLevel) = 0;
  virtual void SetAudioControls() = 0;
  virtual void RebuildChangeTimes() = 0;
};

// The model's values the page shows; the clip's are absent without a clip
// under the current time.
struct AudioLevels {
  int32_t trackVolume = 256;
  std::optional<int32_t> clipVolume;
  std::optional<int32_t> clipPan;
};

// A slider's report (item, the slider's value). Answers whether an edit
// was made.
bool ReportAudioSlider(AudioTarget& target, int32_t item, float reported,
                       const AudioLevels& levels);
// The page's button: resets the track's audio controls as one step.
void ResetAudioControls(AudioTarget& target);
// The items enabled only while a clip is under the current time.
const std::vector<int32_t>& ClipOnlyItems();
// The pan readout: -128..128 shown as -100..100.
std::string PanText(int32_t pan);
// Typed readout text as the slider's value: decibels d give the level
// 256 x 10^(d / 20) (0 to 512; "-inf" and -100 dB or less give 0), the pan
// readout's -100..100 give -128..128. Nothing for text that is no number.
std::optional<int32_t> LevelOfDecibelText(const std::string& text);
std::optional<int32_t> PanOfText(const std::string& text);

// The program's composition editor as the audio page's target for a track
// (and the clip under the current time, with the component holding it).
class EditorAudioTarget final : public AudioTarget {
 public:
  EditorAudioTarget(NLOMFObject* composition, int32_t track, NLComponent* clip,
                    NLComponent* enclosing)
      : composition_(composition), track_(track), clip_(clip), enclosing_(enclosing) {}
  void PostNullTask() override;
  void SetClipPan(int32_t newPan, int32_t oldPan) override;
  void SetClipVolume(int32_t newLevel, int32_t oldLevel) override;
  void SetTrackVolume(int32_t newLevel, int32_t oldLevel) override;
  void SetAudioControls() override;
  void RebuildChangeTimes() override;

 private:
  NLOMFObject* composition_;
  int32_t track_;
  NLComponent* clip_;
  NLComponent* enclosing_;
};

}  // namespace controls
