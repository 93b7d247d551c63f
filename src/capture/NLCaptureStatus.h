#pragma once
// What batch capture tells its progress dialog, and the DV codec settings
// the capture document hands to the DV codec.
#include <cstdint>
#include <functional>
#include <string>

class NLCaptureStatus {
 public:
  void Clear();
  void SetLine(int n, const std::string& text);  // n = 1..5, cut at 255 bytes
  const std::string& GetLine(int n) const;
  void SetFraction(float f) { fraction_ = f; }
  float GetFraction() const { return fraction_; }
  void SetFirstCounter(uint16_t v) { first_ = v; }
  void SetSecondCounter(uint16_t v) { second_ = v; }
  uint16_t GetSecondCounter() const { return second_; }
  void SetState(int32_t s) { state_ = s; }
  int32_t GetState() const { return state_; }
  // The string of the state's word; 0 when the state shows none.
  long StateWordString() const;

 private:
  std::string lines_[5];
  float fraction_ = 0;
  uint16_t first_ = 0, second_ = 0;
  int32_t state_ = 7;
};

// The percentage a progress bar shows for a fraction, and whether it is new.
class NLProgressPercent {
 public:
  // True (with the percentage) when the fraction lies in 0..1 and rounds
  // to another whole percentage than last shown.
  bool Update(float fraction, int* percent);

 private:
  int last_ = -1;
};

struct NLBatchEntryNote {
  void Set(int32_t a, uint8_t b, int32_t c, int32_t d, const std::string& text);
  void Clear() { *this = NLBatchEntryNote(); }
  int32_t value = 0;
  uint8_t flag = 0;
  int32_t first = 0, second = 0;
  std::string text;
};

struct NLCapturedFileNote {
  void Set(void* item, int32_t value, uint8_t flag, const std::string& text);
  void Clear() { *this = NLCapturedFileNote(); }
  void* item = nullptr;
  int32_t value = 0;
  uint8_t flag = 0;
  std::string text;
};

// The compression parameters the capture hands to the DV codec component
// ('imdc', 'dvc ', 'Noxs'): the block is sent with selector 0xC2 to set up
// and 0xC3 to convert a frame.
class NLDVCodecSettings {
 public:
  struct Block {
    int16_t width = 720, height = 480;
    uint32_t flags = 0;  // 1 PAL, 16 wide
    int32_t level = 13;
    int16_t a = 0, b = 0;
    int32_t c = 0, d = 0, e = 0, dataSize = 0;
    int32_t fixed[3] = {256, 256, 256};
  };
  // Sends the block with a selector (0xC2 set up, 0xC3 apply); answers its result.
  using Sender = std::function<int32_t(int16_t selector, const Block& block)>;

  // Without a sender the block goes to the component Open opened.
  explicit NLDVCodecSettings(Sender sender = {}) : sender_(std::move(sender)) {}
  ~NLDVCodecSettings();
  NLDVCodecSettings(const NLDVCodecSettings&) = delete;
  NLDVCodecSettings& operator=(const NLDVCodecSettings&) = delete;

  // Finds and opens the DV codec component: 0, -1 when it would not open,
  // or 0xFFFF in the low word when there is none.
  int32_t Open();
  void Close();
  bool IsOpen() const { return open_; }
  // The settings are open when there is a codec to send them to (a sender
  // given at construction).
  void SetOpen(bool open) { open_ = open; }
  void Setup(bool pal, bool wide, int16_t a, int16_t b, int32_t c, int32_t d, int32_t e,
             int32_t dataSize, int16_t quality);
  int SetQuality(int16_t quality);
  int32_t Apply();
  // Converts one DV frame through the open component with these settings
  // into a 32-bit picture of width x height (BGRA rows `rowBytes` apart).
  int32_t ConvertFrame(const uint8_t* frame, int32_t frameSize, uint8_t* pixels,
                       int32_t rowBytes, int16_t width, int16_t height);
  const Block& GetBlock() const { return block_; }
  int16_t Quality() const { return quality_; }
  int16_t LastQuality() const { return lastQuality_; }
  static int32_t LevelOfQuality(int16_t quality);

 private:
  int32_t Send(int16_t selector);

  Sender sender_;
  bool open_ = false;
  void* instance_ = nullptr;  // the component instance Open opened
  Block block_;
  int16_t quality_ = -1, lastQuality_ = 10;
};
