/*
 * Runs a QTEffect for the filter and transition classes, which mostly forward to their
 * QTEffectPart with a source count of 1 or 2. A notice goes through NotifyChange and RendersOn to
 * the owner's virtual RenderPreview, while SendSelector10001 leads to RenderFrame for the real
 * output. Read builds the effect from stored settings through Load, and Write puts them back
 * through WriteSettings. A default-constructed part has no effect, and its render, dialog and
 * write methods then return at once. The part remembers whether it last rendered by field, so that
 * the effect is torn down when that changes.
 */
#include "model/NLQTFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "graphics/GWorld.h"
#include "model/EffectChanges.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLUpdateFXMonitor.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

namespace {

// A frame of the effect host, disposed with its owner.
class Frame {
 public:
  Frame() = default;
  // The host may give no frame; map_ is then null, the destructor has nothing to dispose, and
  // Get() must be checked before the pixels are used.
  Frame(int32_t width, int32_t height) : map_(EffectHost().NewFrame(width, height)) {}
  ~Frame() {
    if (map_) EffectHost().DisposeFrame(map_);
  }
  Frame(const Frame&) = delete;
  PixMapHandle Get() const { return map_; }
  // Gives up ownership: map_ becomes null, so the destructor leaves the frame to whoever took it.
  PixMapHandle Release() { return std::exchange(map_, nullptr); }

 private:
  PixMapHandle map_ = nullptr;
};

// A null map measures 0 by 0, so a missing input can be measured without a test.
int32_t Width(PixMapHandle map) { return map ? (*map)->bounds.right - (*map)->bounds.left : 0; }
int32_t Height(PixMapHandle map) { return map ? (*map)->bounds.bottom - (*map)->bounds.top : 0; }

constexpr uint32_t kCrossDissolveType = FOUR_CHAR("dslv");

// The cross dissolve's weight of its second source at time / scale, in
// 1/256 steps as the effect mixes.
uint32_t DissolveWeight(int64_t time, int64_t scale) {
  // Times outside the effect stick to its ends, which keeps the weight within 0 to 256. Time 15 on
  // a scale of 60 is 0.25 and gives 64. The scale must not be 0; RenderFrame sees to that.
  const double progress = std::clamp(double(time) / double(scale), 0.0, 1.0);
  return uint32_t(std::lround(progress * 256.0));
}

// Copies the rows of one field (1: rows 0, 2, ...; 2: rows 1, 3, ...)
// between a frame and a half-height field buffer.
void CopyField(PixMapHandle frame, PixMapHandle field, int which, bool intoField) {
  // An odd height gives field 1 the extra row: 5 rows make 3 for field 1 (0, 2, 4) and 2 for field
  // 2 (1, 3). The buffer's own height still bounds the copy.
  int32_t rows = std::min(Height(field), (Height(frame) + (which == 1 ? 1 : 0)) / 2);
  int32_t bytes = std::min(Width(frame), Width(field)) * 4;
  uint8_t* frameBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame));
  uint8_t* fieldBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(field));
  int32_t frameRow = GetPixRowBytes(frame), fieldRow = GetPixRowBytes(field);
  for (int32_t y = 0; y < rows; ++y) {
    // Row y of the field is frame row 2y for field 1 and 2y + 1 for field 2. Each map steps by its
    // own row bytes, since the two may be padded differently.
    uint8_t* f = frameBase + size_t(2 * y + which - 1) * size_t(frameRow);
    uint8_t* g = fieldBase + size_t(y) * size_t(fieldRow);
    std::memcpy(intoField ? g : f, intoField ? f : g, size_t(bytes));
  }
}

}  // namespace

// ---- shared ----

bool QTEffectPart::Implements(int32_t selector, bool transition) {
  // Filters and transitions answer alike except for the render flag capability, which only
  // transitions have.
  switch (selector) {
    case kMQSetup:
    case kMQRenderVideo:
    case kMQParameterChanged:
    case kMQPreview:
    case kMQDefinePages:
    case kMQCapOwnPreview:
      return true;
    case kMQCapRenderFlag:
      return transition;
    default:
      return false;
  }
}

bool QTEffectPart::RendersOn(int16_t code, bool transition, bool transient) {
  // These three codes render whatever the transient state; the guarded ones below render only when
  // the object is not transient, and three of them count for transitions alone.
  if (code == kChangeRender || code == kChangeShown || code == kChangePickEnded) return true;
  bool guarded =
      code == kChangeKeyFrames || code == kChangeRefresh ||
      (transition && (code == kChangeTransitionRender12 || code == kChangeTransitionRender13 ||
                      code == kChangeTransitionRender18));
  return guarded && !transient;
}

void QTEffectPart::RenderFrame(NLFilter& self, int inputs) {
  if (!effect_) return;
  NLEffectHost& host = EffectHost();
  // The host's shared value is 0 while the inputs are fetched. It is put back on the mixing path
  // too, and before the destination is checked, so a failed allocation does not leave it at 0.
  intptr_t shared = host.GetSharedValue();
  host.SetSharedValue(0);
  int32_t width = 0, height = 0;
  host.GetFrameSize(self, &width, &height);
  // One local time for each field: equal counts mean a whole frame, different counts a render by
  // field. With a length of 30 and a rate numerator unlike the edit rate's, the scale below is 60,
  // so a count of 15 is a quarter of the way.
  TimeValue first = self.GetLocalTimeValue(1), second = self.GetLocalTimeValue(2);
  // Progress is the time over the effect's length (in fields when the
  // output is in fields).
  int64_t scale = int64_t(self.GetLengthCount()) *
                  (first.rate.numerator != self.GetEditRate().numerator ? 2 : 1);
  // Keeps the division in DissolveWeight defined for an effect with no length.
  if (scale <= 0) scale = 1;
  // A whole-frame cross dissolve the host may mix itself.
  if (inputs == 2 && first.count == second.count &&
      effect_->GetEffectType() == kCrossDissolveType &&
      host.MixInputs(self, DissolveWeight(first.count, scale))) {
    host.SetSharedValue(shared);
    return;
  }
  PixMapHandle sources[2] = {nullptr, nullptr};
  std::optional<Frame> blanks[2];
  for (int n = 0; n < inputs; ++n) {
    sources[n] = host.FetchInput(self, n + 1);
    // A missing input is replaced by a blank frame of the host's size; blanks owns it until the
    // render is over.
    if (!sources[n]) {
      blanks[n].emplace(width, height);
      sources[n] = blanks[n]->Get();
    }
  }
  // When the host gives no size, the first source decides the size of the output.
  if (width <= 0 || height <= 0) {
    width = Width(sources[0]);
    height = Height(sources[0]);
  }
  Frame destination(width, height);
  host.SetSharedValue(shared);
  ModelCheck(destination.Get() != nullptr, memFullErr);
  if (first.count == second.count) {
    // The effect was last prepared for half-height fields, so it is torn down before it gets whole
    // frames; the branch below does the same the other way round.
    if (fieldRendering_) {
      effect_->TearDown();
      fieldRendering_ = false;
    }
    effect_->Render(sources[0], sources[1], destination.Get(), first.count, scale, true);
  } else {
    if (!fieldRendering_) {
      effect_->TearDown();
      fieldRendering_ = true;
    }
    // Rounded up so that field 1 of an odd height fits: 5 rows need a buffer of 3.
    int32_t fieldHeight = (height + 1) / 2;
    Frame fieldA(width, fieldHeight), fieldB(width, fieldHeight), fieldOut(width, fieldHeight);
    const struct {
      int field;
      int64_t time;
    } passes[] = {{2, first.count}, {1, second.count}};
    // Field 2 is rendered at the first local time and field 1 at the second. Each pass writes only
    // its own rows of the destination, so the two together fill it, and the buffers can be reused
    // between them.
    for (const auto& pass : passes) {
      CopyField(sources[0], fieldA.Get(), pass.field, true);
      if (inputs > 1) CopyField(sources[1], fieldB.Get(), pass.field, true);
      effect_->Render(fieldA.Get(), inputs > 1 ? fieldB.Get() : nullptr, fieldOut.Get(), pass.time,
                      scale, true);
      CopyField(destination.Get(), fieldOut.Get(), pass.field, false);
    }
  }
  // Released, not just passed, or the Frame's destructor would dispose the picture the host has
  // been given.
  host.SetOutput(self, destination.Release());
}

void QTEffectPart::RenderPreview(NLFilter& self, int inputs, int32_t time, int32_t length) {
  if (!effect_) return;
  NLUpdateFXMonitor updater;
  auto* frame = static_cast<PixMapHandle>(updater.GetFrame());
  NLEffectHost& host = EffectHost();
  intptr_t shared = host.GetSharedValue();
  host.SetSharedValue(0);
  PixMapHandle a = host.FetchInput(self, 1);
  PixMapHandle b = inputs > 1 ? host.FetchInput(self, 2) : nullptr;
  host.SetSharedValue(shared);
  // A preview needs the monitor's frame and every source. Unlike RenderFrame and RunDialog, it
  // puts no blank in place of a missing one but draws nothing.
  if (!frame || !a || (inputs > 1 && !b)) return;
  effect_->Preview(effect_->GetSettings(), a, b, frame, time, length > 0 ? length : 1);
  updater.Show();
}

void QTEffectPart::RunDialog(NLFilter& self, int inputs, int32_t time, int32_t length) {
  if (!effect_) return;
  NLEffectHost& host = EffectHost();
  PixMapHandle a = host.FetchInput(self, 1);
  PixMapHandle b = inputs > 1 ? host.FetchInput(self, 2) : nullptr;
  // A missing source of a transition is a blank frame of the other's size.
  std::optional<Frame> blank;
  // With both sources missing there is no size to copy, so the dialog then gets two nulls. The
  // blank lives until the dialog has returned.
  if (inputs > 1 && (a || b) && (!a || !b)) {
    PixMapHandle other = a ? a : b;
    blank.emplace(Width(other), Height(other));
    (a ? b : a) = blank->Get();
  }
  NLUpdateFXMonitor updater;
  // The callback holds updater by reference, so it may be called only while RunDialog is running.
  effect_->RunDialog(a, b, static_cast<PixMapHandle>(updater.GetFrame()), time,
                     length > 0 ? length : 1, [&] { updater.Show(); });
}

bool QTEffectPart::ReadSettings(omfObject_t object, bool transition, int32_t* length, int32_t* cut,
                                QTAtomContainer* settings) {
  int32_t size = LengthPrivateBytes(object, kQtfxSettings);
  if (size <= 0) return false;
  // A value shorter than its length word (and cut point) is damage, never
  // a read past its end.
  const int32_t head = transition ? 8 : 4;
  ModelCheck(size >= head, kErrObjectRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  ModelCheck(ReadPrivateBytes(object, kQtfxSettings, bytes.data(), size), kErrObjectRead);
  // Puts the word together from its low byte up, so the result does not depend on the machine's
  // byte order or on alignment.
  auto word = [&](size_t at) {
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
  };
  *length = word(0);
  if (transition) *cut = word(4);
  Handle container = nullptr;
  ModelCheck(PtrToHand(bytes.data() + head, &container, size - head) == noErr, memFullErr);
  // The caller has not received the container yet, so a bad one must be disposed here before the
  // check throws.
  if (QTCheckAtomContainer(container) != noErr) {
    QTDisposeAtomContainer(container);
    ModelCheck(false, kErrObjectRead);
  }
  *settings = container;
  return true;
}

void QTEffectPart::WriteSettings(omfObject_t object, bool transition, int32_t length, int32_t cut) {
  if (!effect_) return;
  // The copy belongs to this method; the disposer frees it on every way out, also when the write
  // check throws.
  QTAtomContainer copy = effect_->CopySettings();
  struct Disposer {
    QTAtomContainer c;
    ~Disposer() { QTDisposeAtomContainer(c); }
  } disposer{copy};
  const size_t head = transition ? 8 : 4;
  // The layout matches ReadSettings: 4 bytes of length, 4 more of cut point for a transition, then
  // the container. A 100-byte container thus takes 104 or 108 bytes.
  std::vector<uint8_t> bytes(head + size_t(GetHandleSize(copy)));
  auto put = [&](size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
  };
  put(0, length);
  if (transition) put(4, cut);
  std::memcpy(bytes.data() + head, *copy, bytes.size() - head);
  ModelCheck(WritePrivateBytes(object, kQtfxSettings, bytes.data(), int32_t(bytes.size())),
             kErrQTEffectWrite);
}

bool QTEffectPart::Load(NLFilter& self, omfObject_t object, bool transition, int32_t* cut) {
  int32_t length = 0;
  QTAtomContainer settings = nullptr;
  bool stored = ReadSettings(object, transition, &length, cut, &settings);
  struct Disposer {
    QTAtomContainer c;
    ~Disposer() { QTDisposeAtomContainer(c); }
  } disposer{settings};
  // The length is set here, before Load returns, because a transition's Read limits the cut point
  // by it.
  if (stored) self.SetLengthCount(length);
  char name[256] = {};
  // The name is stored apart from the settings and is taken even when there are none; the effect
  // is then left as it was.
  if (ReadPrivateString(object, kQtfxName, name, sizeof name)) self.SetPlugInName(name);
  if (stored) {
    self.InitFrameRecord();
    self.InstallHostCallbacks();
    effect_ = std::make_unique<QTEffect>(settings, transition ? 2 : 1);
    type_ = effect_->GetEffectType();
  }
  return stored;
}

// Leaves type_ alone: the copying constructors have already set it from the other part. Without an
// effect in the other part nothing is done.
void QTEffectPart::CopyFrom(NLFilter& self, const QTEffectPart& other, int sources) {
  if (!other.effect_) return;
  self.InitFrameRecord();
  self.InstallHostCallbacks();
  QTAtomContainer settings = other.effect_->CopySettings();
  struct Disposer {
    QTAtomContainer c;
    ~Disposer() { QTDisposeAtomContainer(c); }
  } disposer{settings};
  effect_ = std::make_unique<QTEffect>(settings, sources);
}

void QTEffectPart::NotifyChange(NLFilter& self, int16_t code, int32_t value, int16_t flags,
                                bool transition) {
  // A release only clears the active flag. It is handled before the range and render tests so that
  // neither can swallow it.
  if (code == kChangeReleased) {
    self.SetActiveFlag(false);
    return;
  }
  if (code > (transition ? kChangeTransitionRender18 : kChangePickEnded) ||
      !RendersOn(code, transition, self.IsTransient()))
    return;
  // Called on the owner, not on this part, so that a subclass's override of RenderPreview is used.
  self.RenderPreview(code, value, flags);
  if (code == kChangeShown) self.SetActiveFlag(true);
}

// ---- filters ----

NLQTFilter::NLQTFilter(NLOMFObject* owner, const std::string& name, uint32_t effectType)
    : NLFilter(owner), part_(effectType) {
  SetPlugInName(name);
  // Every movie-layer filter has its effect: one read back from a file gets
  // it from its settings.
  part_.SetEffect(std::make_unique<QTEffect>(effectType, 1));
}

NLQTFilter::NLQTFilter(const NLQTFilter& other) : NLFilter(other), part_(other.part_.GetType()) {
  part_.CopyFrom(*this, other.part_, 1);
}

bool NLQTFilter::ImplementsSelector(int32_t selector) {
  return QTEffectPart::Implements(selector, false);
}

void NLQTFilter::NotifyChange(int16_t code, int32_t value, int16_t flags) {
  part_.NotifyChange(*this, code, value, flags, false);
}

// Outside its own time range the filter sends no notice, so it neither renders nor becomes active.
void NLQTFilter::SyncWithCurrentTime() {
  if (IsCurrentTimeInside()) NotifyChange(kChangeShown, 0, kFullQuality);
}

void NLQTFilter::SendSelector10001() { part_.RenderFrame(*this, 1); }

// The offset is where the filter starts in its sequence; the time is local to the filter. The
// callers here use only the time, but overrides must set both.
void NLQTFilter::GetLocalTimeAndOffset(int32_t* time, int32_t* offset) {
  *time = GetLocalTime();
  int32_t start = 0, end = 0;
  GetExtentInSequence(&start, &end);
  *offset = start;
}

void NLQTFilter::RenderPreview(int16_t, int32_t, int16_t) {
  int32_t time = 0, offset = 0;
  GetLocalTimeAndOffset(&time, &offset);
  part_.RenderPreview(*this, 1, time, GetLengthCount());
}

void NLQTFilter::RunEffectDialog() {
  int32_t time = 0, offset = 0;
  GetLocalTimeAndOffset(&time, &offset);
  part_.RunDialog(*this, 1, time, GetLengthCount());
}

// The dialog must exist before RunEffectDialog uses it and is dismissed after it returns.
// RunEffectDialog is virtual, so a subclass can change the middle step alone.
void NLQTFilter::OpenEffectDialog() {
  if (!part_.Effect()) return;
  part_.Effect()->CreateDialog(GetName());
  RunEffectDialog();
  part_.Effect()->DismissDialog();
}

void NLQTFilter::Read(NLHeader* context, omfObject_t object) {
  NLTrackGroup::Read(context, object);
  // Only a transition stores a cut point; this one just fills the parameter and stays 0.
  int32_t cut = 0;
  part_.Load(*this, object, false, &cut);
}

void NLQTFilter::Write(omfObject_t file, omfObject_t* object) {
  // An object is made only when the caller brought none, so a caller can supply one of another
  // class.
  if (!*object) *object = omfsCompatObjectNew(file, "QTFX");
  ModelCheck(*object != nullptr, kErrQTEffectWrite);
  WriteQTPart(file, object);
}

// The part shared with NLQTOneInputFilter, which makes an object of its own class first; *object
// must therefore exist already.
void NLQTFilter::WriteQTPart(omfObject_t file, omfObject_t* object) {
  part_.WriteSettings(*object, false, GetLengthCount(), 0);
  if (!GetPlugInName().empty())
    ModelCheck(WritePrivateString(*object, kQtfxName, GetPlugInName().c_str()), kErrQTEffectWrite);
  WriteGroupPart(file, object);
}

NLQTOneInputFilter::NLQTOneInputFilter(NLOMFObject* owner, const std::string& name, uint32_t flags,
                                       uint32_t effectType)
    : NLQTFilter(owner, name, effectType) {
  // The base constructor does not do these two steps. An effect that is read or copied gets them
  // in Load or CopyFrom instead.
  InitFrameRecord();
  InstallHostCallbacks();
}

void NLQTOneInputFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "QTF1");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteQTPart(file, object);
}

// ---- transitions ----

NLQTTransition::NLQTTransition(NLOMFObject* owner, const std::string& name, uint32_t flags,
                               uint32_t effectType, int32_t length, NLComponent* outgoing,
                               NLComponent* incoming)
    : NLTransition(owner, "", 0, length, outgoing, incoming), part_(effectType) {
  SetPlugInName(name);
  InitFrameRecord();
  InstallHostCallbacks();
  part_.SetEffect(std::make_unique<QTEffect>(effectType, 2));
}

NLQTTransition::NLQTTransition(const NLQTTransition& other)
    : NLTransition(other), part_(other.part_.GetType()) {
  part_.CopyFrom(*this, other.part_, 2);
}

bool NLQTTransition::ImplementsSelector(int32_t selector) {
  return QTEffectPart::Implements(selector, true);
}

void NLQTTransition::NotifyChange(int16_t code, int32_t value, int16_t flags) {
  part_.NotifyChange(*this, code, value, flags, true);
}

void NLQTTransition::SyncWithCurrentTime() {
  if (IsCurrentTimeInside()) NotifyChange(kChangeShown, 0, kFullQuality);
}

void NLQTTransition::SendSelector10001() { part_.RenderFrame(*this, 2); }

void NLQTTransition::RenderPreview(int16_t, int32_t, int16_t) {
  part_.RenderPreview(*this, 2, GetLocalTime(), GetLengthCount());
}

void NLQTTransition::RunEffectDialog() {
  part_.RunDialog(*this, 2, GetLocalTime(), GetLengthCount());
}

void NLQTTransition::OpenEffectDialog() {
  if (!part_.Effect()) return;
  part_.Effect()->CreateDialog(GetName());
  RunEffectDialog();
  part_.Effect()->DismissDialog();
}

void NLQTTransition::Read(NLHeader* context, omfObject_t object) {
  // Goes straight to the track group's reader; the length and cut point come from the effect's
  // settings below.
  NLTrackGroup::Read(context, object);
  int32_t cut = 0;
  // With a length of 30, a stored cut of 45 becomes 30 and one of -3 becomes 0. The inner max
  // keeps the upper bound from falling below the lower, which std::clamp does not allow. Without
  // settings the transition is centred.
  if (part_.Load(*this, object, true, &cut))
    // Within the length, as a stored cut point of a transition is.
    SetCutPoint(std::clamp(cut, 0, std::max(GetLengthCount(), 0)));
  else
    SetAlignment(kAlignCentre);
}

void NLQTTransition::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "QTTX");
  ModelCheck(*object != nullptr, kErrQTEffectWrite);
  // Length and cut point are written together, since Read needs the one to limit the other.
  part_.WriteSettings(*object, true, GetLengthCount(), GetCutPoint());
  if (!GetPlugInName().empty())
    ModelCheck(WritePrivateString(*object, kQtfxName, GetPlugInName().c_str()), kErrQTEffectWrite);
  WriteGroupPart(file, object);
}
