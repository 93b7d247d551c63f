/*
 * Holds what the effects have in common: their parameters, the reading of saved settings and the
 * preparation of frames for Render. DispatchEffectCall maps component calls onto an
 * EffectComponent, which must pass Prepare before RenderFrame will draw. Prepare turns the
 * settings into values_, and a subclass reads these in Render through Number, ColourOf and Text.
 * RenderFrame checks the buffers, works out the progress and gives Render aligned views in which
 * the destination shares no memory with a source.
 */
#include "mqsdk/EffectComponent.h"

#include <algorithm>
#include <cstring>

namespace mqsdk {
namespace {

// Three big-endian 16-bit channels, six bytes in all, the form Prepare expects for a colour.
std::vector<uint8_t> ColourBytes(const Colour& c) {
  std::vector<uint8_t> out;
  PutU16BE(out, c.red);
  PutU16BE(out, c.green);
  PutU16BE(out, c.blue);
  return out;
}

// Whether two views share any byte (false without `other`).
bool Overlap(const PixelView& v, const PixelView* other) {
  if (other == nullptr) return false;
  auto at = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  // One past the last pixel of the last row, without its padding. This needs at least one row and
  // a positive row length, which ViewOf ensures.
  auto end = [&](const PixelView& p) { return at(p.Row(p.height - 1)) + uintptr_t(p.width) * 4; };
  // Compares whole address ranges, so two views lying side by side in one larger picture also
  // count as overlapping. That costs a copy but does no harm.
  return at(v.base) < end(*other) && at(other->base) < end(v);
}

bool Aligned(const PixelView& v) {
  // The low two bits of the OR are zero only when both the start and the row length are multiples
  // of 4, and then every row starts aligned.
  return (reinterpret_cast<uintptr_t>(v.base) | uintptr_t(v.rowBytes)) % 4 == 0;
}

// The view's pixels in packed rows held by `store`.
PixelView AlignedCopy(const PixelView& v, std::vector<uint8_t>& store) {
  const size_t row = size_t(v.width) * 4;
  // The returned view points into `store`, which must outlive it and must not be resized
  // meanwhile.
  store.resize(row * size_t(v.height));
  for (int32_t y = 0; y < v.height; ++y) std::memcpy(&store[row * size_t(y)], v.Row(y), row);
  return PixelView{store.data(), int32_t(row), v.width, v.height};
}

}  // namespace

// A descriptor that cannot be used gives an empty view, so callers test base before anything else.
PixelView ViewOf(const MQBufferDescriptor* d) {
  PixelView v;
  if (!d || d->kind != kMQBufferPixels || d->format != kMQPixelFormatBGRA ||
      d->bitsPerPixel != 32 || !d->base)
    return v;
  // Taken in 64 bits because the difference of two extreme 32-bit edges would overflow.
  const int64_t width = int64_t(d->right) - d->left;
  const int64_t height = int64_t(d->bottom) - d->top;
  // The size limit keeps a packed row at 65536 bytes or less. Comparing rowBytes with the width
  // also turns away negative row lengths.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || d->rowBytes < width * 4)
    return v;
  v.base = d->base;
  v.rowBytes = d->rowBytes;
  v.width = int32_t(width);
  v.height = int32_t(height);
  return v;
}

MQBufferDescriptor DescribePixels(uint8_t* base, int32_t width, int32_t height, int32_t rowBytes) {
  MQBufferDescriptor d{};
  d.kind = kMQBufferPixels;
  d.format = kMQPixelFormatBGRA;
  d.right = width;
  d.bottom = height;
  d.base = base;
  d.rowBytes = rowBytes;
  d.bitsPerPixel = 32;
  return d;
}

EffectComponent::EffectComponent(uint32_t effectType, int32_t sources,
                                 std::vector<ParameterSpec> parameters,
                                 std::vector<std::string> panels)
    : type_(effectType),
      sources_(sources),
      parameters_(std::move(parameters)),
      panels_(std::move(panels)) {
  // Values are valid from the start, yet RenderFrame still asks for a successful Prepare.
  Reset();
}

void EffectComponent::Reset() {
  // values_ runs parallel to parameters_: the same index means the same parameter, and ValueOf
  // depends on it.
  values_.assign(parameters_.size(), Value{});
  for (size_t i = 0; i < parameters_.size(); ++i) {
    values_[i].number = parameters_[i].number;
    values_[i].colour = parameters_[i].colour;
    values_[i].text = parameters_[i].text;
  }
}

const std::vector<uint8_t>& EffectComponent::Description() {
  // Built once and then kept, so the pointer DispatchEffectCall hands out is not disturbed by
  // later requests.
  if (!description_.empty()) return description_;
  Atom root;
  for (size_t i = 0; i < parameters_.size(); ++i) {
    const ParameterSpec& p = parameters_[i];
    // Ids count from 1. The reference is used only until the next root.Add, which may move the
    // earlier children.
    Atom& parm = root.Add(kMQAtomParameter, int32_t(i + 1));
    parm.AddText(kMQAtomName, 1, p.name);
    // Names the atom under which Prepare later looks for this parameter's value.
    parm.AddI32(kMQAtomSettingsType, 1, int32_t(p.atom));
    parm.AddI32(kMQAtomKind, 1, int32_t(p.kind));
    if (p.kind == kMQKindNumber) {
      parm.AddI32(kMQAtomMinimum, 1, p.minimum);
      parm.AddI32(kMQAtomMaximum, 1, p.maximum);
    }
    if (p.kind == kMQKindColour) {
      parm.AddData(kMQAtomDefault, 1, ColourBytes(p.colour));
    } else if (p.kind == kMQKindText) {
      parm.AddText(kMQAtomDefault, 1, p.text);
    } else {
      parm.AddI32(kMQAtomDefault, 1, p.number);
    }
    for (size_t k = 0; k < p.items.size(); ++k)
      parm.AddText(kMQAtomItem, int32_t(k + 1), p.items[k]);
    parm.AddI32(kMQAtomPanel, 1, p.panel);
  }
  for (size_t k = 0; k < panels_.size(); ++k)
    root.AddText(kMQAtomPanelName, int32_t(k + 1), panels_[k]);
  description_ = WriteAtomContainer(root);
  return description_;
}

int32_t EffectComponent::Prepare(const uint8_t* settings, size_t size, int32_t mode) {
  // Starting from the defaults keeps values of an earlier call from leaking into this one.
  // Clearing prepared_ makes a failed Prepare block rendering.
  Reset();
  prepared_ = false;
  if (mode != kMQEffectModeRender && mode != kMQEffectModePreview) return kMQEffectBadSettings;
  // Empty settings are valid and mean all defaults.
  if (size > 0) {
    std::optional<Atom> root = ReadAtomContainer(settings, size);
    if (!root) return kMQEffectBadSettings;
    // Settings of another effect are not ours to render.
    if (const Atom* what = root->Find(kMQAtomWhat, 1);
        what && what->I32() && uint32_t(*what->I32()) != type_)
      return kMQEffectBadSettings;
    for (size_t i = 0; i < parameters_.size(); ++i) {
      const ParameterSpec& p = parameters_[i];
      const Atom* a = root->Find(p.atom, 1);
      // A missing parameter, or an atom with children where a value belongs, keeps the default.
      if (!a || !a->children.empty()) continue;
      Value& v = values_[i];
      if (p.kind == kMQKindColour) {
        // A colour of any other length is ignored, which also keeps the three reads inside the
        // data.
        if (a->data.size() == 6)
          v.colour = {GetU16BE(a->data.data()), GetU16BE(a->data.data() + 2),
                      GetU16BE(a->data.data() + 4)};
      } else if (p.kind == kMQKindText) {
        v.text = a->Text();
      } else if (std::optional<int32_t> n = a->I32()) {
        // Values come from saved projects: out of range takes the default.
        const bool fits = p.kind == kMQKindSwitch   ? (*n == 0 || *n == 1)
                          : p.kind == kMQKindChoice ? (*n >= 0 && size_t(*n) < p.items.size())
                                                    : (*n >= p.minimum && *n <= p.maximum);
        // With a range of 8 to 200 and a default of 48, a stored 500 leaves 48 in place, and the
        // remaining parameters are still read.
        if (fits) v.number = *n;
      }
    }
  }
  mode_ = mode;
  prepared_ = true;
  return 0;
}

int32_t EffectComponent::RenderFrame(const MQEffectFrame* frame) {
  if (!prepared_) return kMQEffectNotPrepared;
  // The scale is the divisor of the progress below, so zero must be refused here.
  if (!frame || frame->scale <= 0) return kMQEffectBadFrame;
  const PixelView dest = ViewOf(frame->dest);
  if (!dest.base) return kMQEffectBadFrame;
  PixelView a, b;
  if (sources_ >= 1) {
    a = ViewOf(frame->srcA);
    // Effects use the destination's size for reading the sources too, so a source of another size
    // would be read out of bounds.
    if (!a.base || a.width != dest.width || a.height != dest.height) return kMQEffectBadFrame;
  }
  if (sources_ >= 2) {
    b = ViewOf(frame->srcB);
    if (!b.base || b.width != dest.width || b.height != dest.height) return kMQEffectBadFrame;
  }
  // Time 15 at scale 30 is 0.5; times outside the transition are held at its ends.
  const double progress = std::clamp(double(frame->time) / double(frame->scale), 0.0, 1.0);
  // Effects read and write whole 32-bit pixels (and titles draw through Qt,
  // which wants aligned rows): rows that do not start on a 4-byte boundary
  // are worked on in aligned copies. A destination sharing memory with a
  // source is made aside as well, so no source pixel is read after it was
  // written.
  std::vector<uint8_t> copyA, copyB, aside;
  if (sources_ >= 1 && !Aligned(a)) a = AlignedCopy(a, copyA);
  if (sources_ >= 2 && !Aligned(b)) b = AlignedCopy(b, copyB);
  // Render gets null for a source the effect did not declare.
  const PixelView* pa = sources_ >= 1 ? &a : nullptr;
  const PixelView* pb = sources_ >= 2 ? &b : nullptr;
  if (Aligned(dest) && !Overlap(dest, pa) && !Overlap(dest, pb))
    return Render(dest, pa, pb, progress);
  // The scratch picture starts with the destination's pixels, so whatever Render leaves untouched
  // survives the copy back.
  const PixelView scratch = AlignedCopy(dest, aside);
  const int32_t result = Render(scratch, pa, pb, progress);
  // On failure the destination keeps its old content on this path.
  if (result == 0) {
    for (int32_t y = 0; y < dest.height; ++y)
      std::memcpy(dest.Row(y), scratch.Row(y), size_t(dest.width) * 4);
  }
  return result;
}

const ParameterSpec* EffectComponent::Spec(uint32_t atom) const {
  for (const ParameterSpec& p : parameters_)
    if (p.atom == atom) return &p;
  return nullptr;
}

const EffectComponent::Value* EffectComponent::ValueOf(uint32_t atom) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].atom == atom) return &values_[i];
  return nullptr;
}

// An atom the effect does not have reads as 0.
int32_t EffectComponent::Number(uint32_t atom) const {
  const Value* v = ValueOf(atom);
  return v ? v->number : 0;
}

Colour EffectComponent::ColourOf(uint32_t atom) const {
  const Value* v = ValueOf(atom);
  return v ? v->colour : Colour{};
}

const std::string& EffectComponent::Text(uint32_t atom) const {
  // A lasting empty string, because the function returns a reference and needs something to refer
  // to for an unknown atom.
  static const std::string kNone;
  const Value* v = ValueOf(atom);
  return v ? v->text : kNone;
}

int32_t DispatchEffectCall(MQComponentCall* call, void* storage, EffectComponent* (*factory)()) {
  if (!call) return kMQBadSelector;
  const intptr_t* p = call->params;
  const int slots = call->paramBytes / int(sizeof(intptr_t));
  // Slots beyond paramBytes read as 0, so the checks below treat a missing pointer like a null
  // one.
  auto at = [&](int i) -> intptr_t { return i < slots ? p[i] : 0; };
  auto* effect = static_cast<EffectComponent*>(storage);
  switch (call->selector) {
    case kMQOpen:
      if (MQ_ABI_MAJOR(call->abiVersion) != MQ_ABI_MAJOR(MQ_ABI_VERSION) || !at(0)) return kFailed;
      *reinterpret_cast<void**>(at(0)) = factory();
      return 0;
    case kMQClose:
      delete effect;
      return 0;
    case kMQVersion:
      return kComponentVersion;
    // Answered before the null check, so it works without an open effect.
    case kMQCanDo: {
      const auto s = int16_t(at(0));
      return (s < 0 && s >= kMQVersion) ||
                     (s >= kMQEffectGetParameterDescription && s <= kMQEffectEnd)
                 ? 1
                 : 0;
    }
    default:
      break;
  }
  if (!effect) return kMQBadSelector;
  switch (call->selector) {
    case kMQEffectGetParameterDescription: {
      auto** out = reinterpret_cast<const uint8_t**>(at(0));
      auto* size = reinterpret_cast<int32_t*>(at(1));
      if (!out || !size) return kMQEffectBadSettings;
      // The caller receives a pointer into the effect's own buffer, valid while the effect is
      // open.
      const std::vector<uint8_t>& d = effect->Description();
      *out = d.data();
      *size = int32_t(d.size());
      return 0;
    }
    case kMQEffectPrepare: {
      const auto* bytes = reinterpret_cast<const uint8_t*>(at(0));
      const intptr_t size = at(1);
      // Null bytes are accepted only with size 0. The sign is checked before the conversion to
      // size_t, where a negative size would become huge.
      if (size < 0 || (size > 0 && !bytes)) return kMQEffectBadSettings;
      return effect->Prepare(bytes, size_t(size), int32_t(at(2)));
    }
    case kMQEffectRender:
      return effect->RenderFrame(reinterpret_cast<const MQEffectFrame*>(at(0)));
    case kMQEffectEnd:
      effect->End();
      return 0;
    default:
      return kMQBadSelector;
  }
}

}  // namespace mqsdk
