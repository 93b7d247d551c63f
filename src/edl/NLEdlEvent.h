#pragma once
// One line of an edit decision list as the writers see it: a source range of
// one reel placed at a record range, on one channel or a merged channel
// combination, with its edit type, transition length, level, pan, speed and
// clip name. Times are frame counts at the list's rate.
#include <cstddef>
#include <cstdint>
#include <string>

// Channel kinds: video, one audio channel, and the merged combinations.
enum : uint16_t {
  kEdlVideo = 1,
  kEdlAudio = 2,
  kEdlVideoA1 = 100,
  kEdlVideoA2 = 101,
  kEdlA1A2 = 102,
  kEdlVideoA1A2 = 103,
  kEdlA1A2A3 = 104,
  kEdlVideoA1A2A3 = 105,
  kEdlA1A2A3A4 = 106,
  kEdlVideoA1A2A3A4 = 107,
};

// Event classes of ClassifyEvent.
enum : int {
  kEdlClassCut = 0,
  kEdlClassNoSource = 1,
  kEdlClassTransition = 2,
  kEdlClassSplit = 3,
};

constexpr size_t kEdlReelSize = 256;     // 255 characters and the terminator
constexpr size_t kEdlEditTypeSize = 12;  // 11 characters
constexpr size_t kEdlClipNameSize = 36;  // 35 characters
constexpr int32_t kEdlUnityGain = 256;

// Every field of an event at once, in the order of the event's fields.
struct NLEdlEventRecord {
  uint32_t dropFrame = 0;
  int32_t eventNumber = 0;
  char reelName[kEdlReelSize] = {};
  uint32_t channelKind = 0;
  int32_t channel = 0;
  char editType[kEdlEditTypeSize] = {};
  int32_t transitionLength = 0;
  int32_t sourceIn = 0;
  int32_t sourceOut = 0;
  int32_t recordIn = 0;
  int32_t recordOut = 0;
  char clipName[kEdlClipNameSize] = {};
  int32_t gainA = kEdlUnityGain;
  int32_t pan = 0;
  int32_t gainB = kEdlUnityGain;
  float speed = 1.0f;
  int32_t volume = 0;
};

// Copies text into a field of the given size, cut to size - 1 characters
// and always terminated: texts come from clip, tape and user names of any
// length.
void CopyEdlText(char* field, size_t size, const char* text);

class NLEdlEvent {
 public:
  NLEdlEvent(uint8_t dropFrame, int32_t number, NLEdlEventRecord record);
  virtual ~NLEdlEvent() = default;

  uint8_t GetFlag() const { return dropFrame_; }
  void SetFlag(uint8_t flag) { dropFrame_ = flag; }
  int32_t GetEventNumber() const { return eventNumber_; }
  void SetEventNumber(int32_t number) { eventNumber_ = number; }
  // Copies the reel name into buffer (size bytes, terminated); returns the
  // bytes copied, terminator included.
  size_t GetObjectName(char* buffer, size_t size) const;
  const char* GetObjectName() const { return reelName_.c_str(); }
  void SetObjectName(const char* name);
  uint16_t GetChannelKind() const { return channelKind_; }
  int32_t GetChannels() const { return channel_; }
  void SetChannelInfo(uint16_t kind, int32_t channel) {
    channelKind_ = kind;
    channel_ = channel;
  }
  const char* GetEditType() const { return editType_; }
  void SetEditType(const char* type);
  int32_t GetTransitionLength() const { return transitionLength_; }
  void SetTransitionLength(int32_t length) { transitionLength_ = length; }
  int32_t GetSourceIn() const { return sourceIn_; }
  int32_t GetSourceOut() const { return sourceOut_; }
  void SetSourceRange(int32_t in, int32_t out) {
    sourceIn_ = in;
    sourceOut_ = out;
  }
  int32_t GetRecordIn() const { return recordIn_; }
  int32_t GetRecordOut() const { return recordOut_; }
  void SetRecordRange(int32_t in, int32_t out) {
    recordIn_ = in;
    recordOut_ = out;
  }
  const char* GetClipName() const { return clipName_; }
  void SetClipName(const char* name);
  int32_t GetGainA() const { return gainA_; }
  int32_t GetPan() const { return pan_; }
  int32_t GetGainB() const { return gainB_; }
  void SetAudioLevels(int32_t gainA, int32_t pan, int32_t gainB) {
    gainA_ = gainA;
    pan_ = pan;
    gainB_ = gainB;
  }
  float GetSpeed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  int32_t GetVolume() const { return volume_; }
  void SetVolume(int32_t volume) { volume_ = volume; }

  void SetAll(uint8_t dropFrame, int32_t number, NLEdlEventRecord record);
  void GetAll(NLEdlEventRecord* record) const;
  int ClassifyEvent() const;

 private:
  uint8_t dropFrame_ = 0;
  int32_t eventNumber_ = 0;
  // Held at its own length (a list holds many thousands of events, most
  // with short reel names); never more than kEdlReelSize - 1 characters.
  std::string reelName_;
  uint16_t channelKind_ = 0;
  int32_t channel_ = 0;
  char editType_[kEdlEditTypeSize] = {};
  int32_t transitionLength_ = 0;
  int32_t sourceIn_ = 0, sourceOut_ = 0;
  int32_t recordIn_ = 0, recordOut_ = 0;
  char clipName_[kEdlClipNameSize] = {};
  int32_t gainA_ = kEdlUnityGain, pan_ = 0, gainB_ = kEdlUnityGain;
  float speed_ = 1.0f;
  int32_t volume_ = 0;
};

// The class of a record's fields, as NLEdlEvent::ClassifyEvent.
int ClassifyEdlRecord(const NLEdlEventRecord& record);

// The level the writers report, in decibels: 20 log10(L / 256) with
// L = gainA * gainB / 256 truncated. A muted clip (L below 1) reports the
// lowest level a gain can give, that of L = 1, rather than minus infinity.
double EdlLevelDecibels(int32_t gainA, int32_t gainB);
// The pan in percent: 128 is 100.
double EdlPanPercent(int32_t pan);
