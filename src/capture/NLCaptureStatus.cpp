#include "capture/NLCaptureStatus.h"

#include <cmath>

namespace {
std::string Cut(const std::string& s) { return s.size() > 255 ? s.substr(0, 255) : s; }
}  // namespace

void NLCaptureStatus::Clear() { *this = NLCaptureStatus(); }

void NLCaptureStatus::SetLine(int n, const std::string& text) {
  if (n >= 1 && n <= 5) lines_[n - 1] = Cut(text);
}

const std::string& NLCaptureStatus::GetLine(int n) const {
  static const std::string empty;
  return n >= 1 && n <= 5 ? lines_[n - 1] : empty;
}

long NLCaptureStatus::StateWordString() const {
  switch (state_) {
    case 1: return 24631;
    case 2: return 24634;
    case 3: return 24636;
    case 4: return 24635;
    case 7: return 24633;
    default: return 0;
  }
}

bool NLProgressPercent::Update(float fraction, int* percent) {
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return false;
  const int p = int(std::lround(double(fraction) * 100.0));
  if (p == last_) return false;
  last_ = p;
  if (percent) *percent = p;
  return true;
}

void NLBatchEntryNote::Set(int32_t a, uint8_t b, int32_t c, int32_t d, const std::string& t) {
  value = a;
  flag = b;
  first = c;
  second = d;
  text = Cut(t);
}

void NLCapturedFileNote::Set(void* i, int32_t v, uint8_t f, const std::string& t) {
  item = i;
  value = v;
  flag = f;
  text = Cut(t);
}

int32_t NLDVCodecSettings::LevelOfQuality(int16_t q) { return q < 33 ? 53 : q >= 66 ? 5 : 13; }

void NLDVCodecSettings::Setup(bool pal, bool wide, int16_t a, int16_t b, int32_t c, int32_t d,
                              int32_t e, int32_t dataSize, int16_t quality) {
  block_ = Block();
  block_.height = pal ? 576 : 480;
  block_.flags = (pal ? 1u : 0u) | (wide ? 16u : 0u);
  block_.a = a;
  block_.b = b;
  block_.c = c;
  block_.d = d;
  block_.e = e;
  block_.dataSize = dataSize;
  quality_ = -1;
  SetQuality(quality);
}

int NLDVCodecSettings::SetQuality(int16_t q) {
  if (q == quality_) return 0;
  quality_ = q;
  if (q != 101) lastQuality_ = q;
  block_.level = LevelOfQuality(q);
  if (open_ && sender_) return sender_(0xC2, block_) == 0 ? 0 : -1;
  return !open_ && q != 0 ? -1 : 0;
}

int32_t NLDVCodecSettings::Apply() { return open_ && sender_ ? sender_(0xC3, block_) : -1; }
