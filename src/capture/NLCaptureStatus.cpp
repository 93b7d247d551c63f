/*
 * Holds what a batch capture reports as plain values with bounded texts, and passes DV compression
 * settings to a codec. For the codec, Setup fills one parameter block and SetQuality derives its
 * level, then the block goes out through Send, either to a sender given at construction or to the
 * component instance that Open found. Quality changes are sent only while the settings are open,
 * so opening comes before Setup.
 */
#include "capture/NLCaptureStatus.h"

#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"

#include <cmath>

namespace {
std::string Cut(const std::string& s) { return s.size() > 255 ? s.substr(0, 255) : s; }
}  // namespace

// The state goes back to 7, not 0, so a cleared status still answers string 24633.
void NLCaptureStatus::Clear() { *this = NLCaptureStatus(); }

void NLCaptureStatus::SetLine(int n, const std::string& text) {
  if (n >= 1 && n <= 5) lines_[n - 1] = Cut(text);
}

// Answers a reference, so an n outside 1..5 needs the static empty string to refer to.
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
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return false;
  // 0.994 gives 99 and 0.996 gives 100; as last_ starts at -1, a first fraction of 0 counts as
  // new.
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

// A higher quality gives a lower level: 32 gives 53, 33 to 65 give 13, 66 gives 5.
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
  // Forgetting the old quality keeps SetQuality from returning early on an equal one, which would
  // leave the fresh block at its default level and unsent.
  quality_ = -1;
  SetQuality(quality);
}

int NLDVCodecSettings::SetQuality(int16_t q) {
  if (q == quality_) return 0;
  quality_ = q;
  // 101 takes effect but is not remembered as the last quality.
  if (q != 101) lastQuality_ = q;
  block_.level = LevelOfQuality(q);
  if (open_) return Send(0xC2) == 0 ? 0 : -1;
  return !open_ && q != 0 ? -1 : 0;
}

int32_t NLDVCodecSettings::Apply() { return open_ ? Send(0xC3) : -1; }

NLDVCodecSettings::~NLDVCodecSettings() { Close(); }

int32_t NLDVCodecSettings::Open() {
  if (instance_) return 0;
  ComponentDescription looking;
  looking.componentType = kImageCodecComponentType;
  looking.componentSubType = kDVCNTSCCodecType;
  looking.componentManufacturer = kNoxsManufacturer;
  Component codec = FindNextComponent(nullptr, &looking);
  // 0xFFFF is positive in an int32_t, so callers must test for nonzero, not for below zero.
  if (!codec) return 0xFFFF;
  ComponentInstance instance = OpenComponent(codec);
  if (!instance) return -1;
  instance_ = instance;
  open_ = true;
  return 0;
}

void NLDVCodecSettings::Close() {
  if (!instance_) return;
  CloseComponent(static_cast<ComponentInstance>(instance_));
  instance_ = nullptr;
  open_ = false;
}

namespace {
// The block as the component's frame record.
DVFrameConvertRecord RecordOf(const NLDVCodecSettings::Block& b) {
  DVFrameConvertRecord r;
  r.width = b.width;
  r.height = b.height;
  r.flags = b.flags;
  r.level = b.level;
  // The block's a and b travel as the picture size; c, d and e are not passed on.
  r.pictureWidth = b.a;
  r.pictureHeight = b.b;
  r.dataSize = b.dataSize;
  for (int i = 0; i < 3; ++i) r.scale[i] = b.fixed[i];
  return r;
}
}  // namespace

int32_t NLDVCodecSettings::Send(int16_t selector) {
  // A sender takes precedence even when a component is open.
  if (sender_) return sender_(selector, block_);
  if (!instance_) return -1;
  DVFrameConvertRecord record = RecordOf(block_);
  return CallComponent(static_cast<ComponentInstance>(instance_), selector,
                       {reinterpret_cast<intptr_t>(&record)});
}

int32_t NLDVCodecSettings::ConvertFrame(const uint8_t* frame, int32_t frameSize, uint8_t* pixels,
                                        int32_t rowBytes, int16_t width, int16_t height) {
  if (!instance_) return -1;
  // Works on a copy, so the frame's pointers and picture size never enter block_.
  DVFrameConvertRecord record = RecordOf(block_);
  record.dvFrame = frame;
  record.dvFrameSize = frameSize;
  record.pixels = pixels;
  record.rowBytes = rowBytes;
  record.pictureWidth = width;
  record.pictureHeight = height;
  record.depth = 32;
  return CallComponent(static_cast<ComponentInstance>(instance_), 0xC3,
                       {reinterpret_cast<intptr_t>(&record)});
}
