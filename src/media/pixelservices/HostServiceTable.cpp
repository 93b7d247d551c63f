// The entries of the host service table that are not pixel services, and
// the table itself. Every entry is noexcept: its body runs inside the
// callback guard (PluginHost.h), so a failure becomes its result and the
// last error (kMQHostGetLastError), never an exception in the plug-in.
#include "media/pixelservices/HostServiceTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/DVArithmetic.h"
#include "foundation/Utilities.h"
#include "graphics/ColorTables.h"
#include "media/pixelservices/EffectCalls.h"
#include "media/pixelservices/FillServices.h"
#include "media/pixelservices/FilterServices.h"
#include "media/pixelservices/ColorServices.h"
#include "media/pixelservices/CompositeServices.h"
#include "media/pixelservices/CopyServices.h"
#include "media/MediaErrors.h"
#include "media/movie/MovieUtilities.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/pixelservices/PlanarServices.h"
#include "media/pixelservices/PluginHost.h"
#include "media/movie/QTWrappers.h"
#include "media/pixelservices/ResampleServices.h"
#include "media/pixelservices/ShadowServices.h"
#include "media/pixelservices/SoundMixServices.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"
#include "toolbox/Memory.h"

namespace media {

namespace {

// Upper bound for a width or height, shared by HostNewPixMap and EffectFrameSize. It has to stay
// within 32767, because sizes accepted under it are later narrowed to int16_t without another
// check.
constexpr int32_t kMaxFrameSide = 16383;
// What the sound conversion answers for a pair of kinds it does not convert.
constexpr long kErrUnsupportedConversion = -1;
// Works out to 268435456 bytes. HostNewBlock answers null for anything larger before it asks for
// memory.
constexpr int32_t kMaxBlockBytes = 256 << 20;
// Index into the preferences' settings bytes, read by FormatFlags. HostGetSettingsBit0 and
// HostGetSettingsBit1 each pick one bit of the byte found there, so moving it changes both
// answers.
constexpr size_t kFormatFlagsByte = 880;

// ---------------------------------------------------------------- helpers

NLNInputFilter& TopComposition(NLFilter* effect) {
  // The effect's own document is preferred. An effect that has none, or a null effect, falls back
  // to the current document, and the call fails if that yields no top composition either. HeaderOf
  // follows the same order, so both helpers settle on the same document for a given effect.
  NLModelDocument* document = effect ? effect->GetDocument() : GetCurrentDocument();
  if (!document) document = GetCurrentDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  Require(top != nullptr);
  return *top;
}

// Reads one byte of the settings through HeaderOf, which brings the fallback to the current
// document with it. It throws on failure, so it may be called only from inside a guarded body.
uint8_t FormatFlags(NLFilter* effect) {
  NLProjectPreferences* preferences = HeaderOf(effect).GetPreferences();
  Require(preferences != nullptr);
  return preferences->Settings()[kFormatFlagsByte];
}

// The parameter operations of the effect answer false for a name they do
// not know: that is 3000 to the plug-in.
void RequireEffect(bool answered) {
  if (!answered) FailWithError(kMQHostEffectRefused);
}

// The null check for the plug-in's pointer lives here, so callers pass it on unchecked. The time
// itself is worked out before this call, which means a bad effect reference is reported ahead of a
// null pointer.
void SetTime(MQTimeValue* out, const TimeValue& time) {
  Require(out != nullptr);
  out->count = time.count;
  out->numerator = time.rate.numerator;
  out->denominator = time.rate.denominator;
}

// ---------------------------------------------------------------- 0 - 19

int32_t HostDefineParameter(MQEffectRef e, const char* name, int16_t type, int16_t controlID,
                            const void* value, const void* aux1, const void*) noexcept {
  // Both the effect and the name are checked before the type is looked at, so a bad reference
  // fails even for type 0. Type 0 then answers 0 and defines nothing.
  return GuardedValue<int32_t>(0, [&] {
    NLFilter& effect = EffectOf(e);
    const std::string text = TextOf(name);
    if (type == 0) return int32_t(0);
    // Types form one contiguous range, and this test relies on that. A new type numbered outside
    // it would be refused here before the effect sees it.
    Require(type >= kParamLong && type <= kParamDoubleFloat);
    // A text default must end inside the text size; a block's size is given
    // by address (aux1) and bounded.
    int32_t blockSize = 0;
    // The length scan stops at kParamTextSize, so a text without a terminator is not read beyond
    // that. The longest text accepted is kParamTextSize - 1 characters, which leaves room for the
    // terminator. A null default skips the check.
    if (type == kParamText && value)
      Require(strnlen(static_cast<const char*>(value), kParamTextSize) < size_t(kParamTextSize));
    if (type == kParamBlock) {
      Require(aux1 != nullptr);
      // Copied bytewise because aux1 is an untyped address from the plug-in, with no promise of
      // alignment for an int32_t.
      std::memcpy(&blockSize, aux1, sizeof blockSize);
      Require(blockSize >= 0 && blockSize <= kMaxParamBlockSize);
    }
    // A name defined before keeps its list and type, whose default takes as
    // many bytes as it holds: the plug-in's value must be of that type and
    // have them.
    if (NLKeyFrameList* list = effect.FindListByName(text); list && value) {
      // Redefining under another type is refused when a value comes along, since its bytes would
      // be read as the list's type. Without a value there is nothing to read and this block is
      // skipped.
      Require(list->GetType() == type);
      // Bytes the plug-in really supplies: for text the length plus its terminator, for a block
      // the size read above, otherwise the fixed size of the type. If the held default is 4 bytes,
      // the text "ab" gives 3 and is refused, while "abc" gives 4 and passes.
      const int32_t given =
          type == kParamText ? int32_t(strnlen(static_cast<const char*>(value), kParamTextSize)) + 1
          : type == kParamBlock ? blockSize
                                : NLParameter::SizeOfType(type);
      const NLParameter* held = list->GetDefaultValue();
      Require(!held || held->GetDataSize() <= given);
    }
    // The block size goes along by address for blocks alone. Other types pass null, so a zero size
    // is never mistaken for a real one.
    return int32_t(effect.DefineParameter(text, type, controlID, value,
                                          type == kParamBlock ? &blockSize : nullptr));
  });
}

int32_t HostCreateParameterControl(MQEffectRef e, const char* name, int16_t, int16_t,
                                   const void*, const void*, const void*) noexcept {
  // The widgets of the controls pages are made by the page list above the
  // engine when the effect's pages are built; there is nothing to make here.
  return GuardedStatus([&] {
    // Both calls are made for their checks and their results dropped, so a bad reference or name
    // is still reported although no control is made.
    EffectOf(e);
    TextOf(name);
  });
}

int32_t HostGetParameterValue(MQEffectRef e, const char* name, int32_t time, void* buffer,
                              int32_t capacity) noexcept {
  // The effect makes a fresh parameter for the requested time and the unique_ptr frees it on
  // return, so the plug-in receives a copy of the bytes and no pointer into the effect. An unknown
  // name, a null buffer and a buffer that is too small share one error, kMQHostEffectRefused.
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    std::unique_ptr<NLParameter> value = effect.NewParameterValueAt(TextOf(name), time);
    RequireEffect(value != nullptr);
    const int32_t size = value->GetDataSize();
    // A value larger than the plug-in's buffer is refused, never written
    // past its end.
    RequireEffect(buffer != nullptr && capacity >= 0 && size <= capacity);
    // A value with no data leaves the buffer as it was, and the call still succeeds.
    if (size > 0 && value->GetData()) std::memcpy(buffer, value->GetData(), size_t(size));
  });
}

int32_t HostSetParameterValue(MQEffectRef e, const char* name, int32_t time, const void* value,
                              int32_t size) noexcept {
  // Two kinds of refusal are kept apart: a name without a list is the effect's refusal, whereas a
  // missing or short value is a bad parameter. The list must be found first, because its type
  // decides how the size is checked.
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    const std::string text = TextOf(name);
    NLKeyFrameList* list = effect.FindListByName(text);
    RequireEffect(list != nullptr);
    // The sign is tested before the casts to size_t below, where a negative size would turn into a
    // huge bound. For text, a size of 0 is refused too, as no terminator can fit: the scan gives
    // 0, and 0 < 0 is false.
    Require(value != nullptr && size >= 0);
    // The list reads as many bytes as its values hold: the plug-in's value
    // must have them.
    if (list->GetType() == kParamText)
      Require(strnlen(static_cast<const char*>(value), size_t(size)) < size_t(size));
    else
      Require(size >= list->GetValueSize());
    RequireEffect(effect.SetParameterValue(text, value, time, 0));
  });
}

int32_t HostGetParameterControlWindow(MQEffectRef e, const char* name, MQControlRef* out) noexcept {
  // The output pointer is checked before the lookup, so the control is not asked for when there is
  // nowhere to store it.
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(out != nullptr);
    *out = reinterpret_cast<MQControlRef>(effect.GetParameterControl(TextOf(name)));
  });
}

int32_t HostGetLocalTimeValue(MQEffectRef e, MQTimeValue* out) noexcept {
  return GuardedStatus([&] { SetTime(out, EffectOf(e).GetLocalTimeValue(1)); });
}

int32_t HostGetLocalTime(MQEffectRef e) noexcept {
  // A failure also answers 0, which is a possible time as well. A caller that must tell the two
  // apart has to read kMQHostGetLastError afterwards.
  return GuardedValue<int32_t>(0, [&] { return EffectOf(e).GetLocalTime(); });
}

int32_t HostMakeLocalTimeValue(MQEffectRef e, MQTimeValue* out) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    SetTime(out, effect.MakeTimeValue(effect.GetLocalTime()));
  });
}

int32_t HostGetProjectSettingsPair(MQEffectRef e, int32_t* first, int32_t* second) noexcept {
  // Despite the entry's name, the pair is the full frame size held by the header, with no scaling
  // by the effect. HostGetFrameSize starts from the same size and applies the effect's scales.
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(first && second);
    HeaderOf(&effect).GetFullFrameSize(first, second);
  });
}

int32_t HostGetFrameSize(MQEffectRef e, int32_t* width, int32_t* height) noexcept {
  return GuardedStatus([&] {
    Require(width && height);
    EffectFrameSize(EffectOf(e), width, height);
  });
}

int32_t HostGetFrameRect(MQEffectRef e, intptr_t, int32_t out[4]) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(out != nullptr);
    int32_t width = 0, height = 0;
    // Here the effect itself is asked for its frame size, not EffectFrameSize, which scales the
    // header's full frame. The two entries take different routes and should not be merged without
    // comparing their results.
    effect.GetFrameSize(&width, &height);
    // The order is left, right, top, bottom, unlike MQRect, which runs top, left, bottom, right. A
    // frame of 720 by 480 is written as 0, 720, 0, 480.
    out[0] = 0;
    out[1] = width;
    out[2] = 0;
    out[3] = height;
  });
}

int32_t HostCountInputs(MQEffectRef e) noexcept {
  return GuardedValue<int32_t>(0, [&] { return EffectOf(e).CountTracks(); });
}

int32_t HostGetDisplayName(MQEffectRef e, char* buffer, int32_t capacity) noexcept {
  return GuardedStatus([&] {
    const std::string& name = EffectOf(e).GetDisplayName();
    // Capacity counts the terminator, so it must be at least 1 for the subtraction below to stay
    // non-negative. With a capacity of 1 the result is an empty text.
    Require(buffer != nullptr && capacity > 0);
    // A long name is cut by bytes, without an error. With capacity 8, the name "Gaussian" yields
    // the seven bytes "Gaussia" and a terminator.
    const size_t n = std::min(name.size(), size_t(capacity - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
  });
}

void* HostNewBlock(MQEffectRef, int32_t size) noexcept {
  return GuardedValue<void*>(nullptr, [&]() -> void* {
    // A size out of range simply answers null and raises no failure, so the plug-in must test the
    // pointer itself.
    if (size <= 0 || size > kMaxBlockBytes) return nullptr;
    Ptr block = NewPtr(size);
    // Registration is what lets HostDisposeBlock find the block again later. A null block is not
    // registered, so a failed allocation leaves no entry behind.
    if (block) Objects().Add(block, PluginObjectKind::kBlock);
    return block;
  });
}

int32_t HostDisposeBlock(void* block) noexcept {
  return GuardedStatus([&] {
    // The second argument separates this entry from HostDisposeObject, which passes false to the
    // same call. A null block is accepted and ignored by both entries.
    if (block) Objects().Dispose(block, true);
  });
}

MQPixMapRef HostNewPixMap(int16_t kind, int32_t width, int32_t height, intptr_t) noexcept {
  return GuardedValue<MQPixMapRef>(nullptr, [&] {
    // Sides are checked as 32-bit values before they are narrowed. A width of 65537 would
    // otherwise become 1 in the int16_t casts and produce a map far smaller than the plug-in asked
    // for.
    Require(width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide);
    std::unique_ptr<NLPixMap> map;
    if (kind == kFormatCode8Bit) {
      CTabHandle grey = GetCTable(kGreyTableID);
      // Gives the grey table back when the branch ends, and also when building the map throws. The
      // local struct is there because the table is a plain handle without a destructor of its own.
      struct Table {
        CTabHandle t;
        ~Table() { DisposeCTable(t); }
      } keep{grey};
      map = std::make_unique<NLPixMap>(int16_t(width), int16_t(height), 8, grey, 0);
    } else {
      // A kind other than the 8-bit and 1-bit codes gets a depth of 32. The exact kind is kept
      // separately by SetFormatCode below, so formats that share a depth remain distinguishable.
      map = std::make_unique<NLPixMap>(int16_t(width), int16_t(height),
                                       int16_t(kind == kFormatCode1Bit ? 1 : 32), nullptr, 0);
    }
    map->SetFormatCode(kind);
    // The map is registered while the unique_ptr still owns it. If registration throws, the map is
    // freed with the pointer. Releasing first would leak it in that case.
    Objects().Add(map.get(), PluginObjectKind::kPixMap);
    return reinterpret_cast<MQPixMapRef>(map.release());
  });
}

int32_t HostDisposeObject(void* object) noexcept {
  return GuardedStatus([&] {
    if (object) Objects().Dispose(object, false);
  });
}

int32_t HostMarkAlphaDirty(MQPixMapRef map) noexcept {
  return GuardedStatus([&] { Objects().PixMap(map)->MarkAlphaDirty(); });
}

// ---------------------------------------------------------------- 26 - 35

// A sound handle's header and where its samples are, checked against the
// handle's size.
struct SoundLayout {
  SoundDescription desc{};
  long offset = 0;
  int64_t bytes = 0;
};
// Throws unless the sample range lies wholly inside the handle, so HostDescribeBuffer and
// HostLockBuffer can use the offset and byte count without further tests. Header values come from
// the handle's own contents and must not be used before this check.
SoundLayout ParseSound(Handle sound) {
  SoundLayout s;
  long frames = 0, frameSize = 0;
  FailIfError(ParseSoundHeader(sound, &s.desc, &s.offset, &frames, &frameSize));
  const int64_t size = GetHandleSize(sound);
  // Multiplied in 64 bits, since long can be 32 bits wide and two large header values would
  // overflow it.
  s.bytes = int64_t(frames) * int64_t(frameSize);
  // The byte count is compared with what remains after the offset, which avoids a sum that could
  // overflow. For a handle of 1000 bytes with offset 100, 450 frames of 2 bytes need 900 and pass,
  // while 451 need 902 and fail.
  Require(s.offset >= 0 && frames >= 0 && frameSize >= 0 && s.offset <= size &&
          s.bytes <= size - s.offset);
  return s;
}

int32_t HostDescribeBuffer(int16_t kind, void* object, void* out) noexcept {
  // The kind decides what out must point to: an MQBufferDescriptor for pixels, an MQSoundRecord
  // for sound. For another kind nothing is written and no failure is raised, so the caller's
  // memory keeps its old contents.
  return GuardedStatus([&] {
    if (kind == kMQBufferPixels) {
      Require(out != nullptr);
      Objects().PixMap(object)->GetBufferDescriptor(*static_cast<MQBufferDescriptor*>(out));
    } else if (kind == kMQBufferSound) {
      Require(out != nullptr && Objects().Has(object, PluginObjectKind::kSound));
      const SoundLayout s = ParseSound(static_cast<Handle>(object));
      MQSoundRecord record{};
      // The narrowing relies on ParseSound, which has already held the count to the size of the
      // handle.
      record.byteCount = int32_t(s.bytes);
      record.sampleRate = s.desc.sampleRate;
      record.sampleSize = s.desc.sampleSize;
      record.channelCount = s.desc.numChannels;
      record.compressionID = s.desc.compressionID;
      record.dataFormat = s.desc.dataFormat;
      std::memcpy(out, &record, sizeof record);
    }
  });
}

int32_t HostGetSettingsNames(MQEffectRef e, char** text, MQSettingsNamesRecord* out,
                             int32_t flags) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(text != nullptr && out != nullptr);
    MQSettingsNamesRecord record{};
    // The text is built before the block is allocated, so a failure while collecting labels leaves
    // nothing to free. The record is also filled locally and reaches the plug-in after the last
    // step that can fail.
    const std::string names = SettingsNamesText(effect, &record, flags);
    // The block is the plug-in's: kMQHostDisposeBlock frees it.
    Ptr block = NewPtrClear(kMQHostSettingsNamesBytes);
    FailIfNull(block);
    // No length test is needed here because SettingsNamesText keeps the text to
    // kMQHostSettingsNamesBytes - 1 bytes. The block arrives cleared, so the byte after the text
    // already serves as terminator.
    std::memcpy(block, names.data(), names.size());
    Objects().Add(block, PluginObjectKind::kBlock);
    *out = record;
    *text = block;
  });
}

int32_t HostFindTrackByLabel(MQEffectRef e, const char* label, int32_t* index) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    const std::string wanted = TextOf(label);
    Require(index != nullptr);
    NLNInputFilter& top = TopComposition(&effect);
    // Track numbers run from 1 up to and including the count. The loop does not stop at a match,
    // so among equal labels the highest number is reported. Without a match the caller's index
    // keeps its value and the call still succeeds, so the caller should preset it.
    for (int32_t i = 1; i <= top.CountTracks(); ++i)
      if (top.GetTrackLabel(i) == wanted) *index = i;
  });
}

void* HostGetPixelWorld(MQEffectRef, MQPixMapRef map) noexcept {
  return GuardedValue<void*>(nullptr, [&]() -> void* { return Objects().PixMap(map)->GetWorld(); });
}

uint8_t* HostLockBuffer(int16_t kind, void* object) noexcept {
  return GuardedValue<uint8_t*>(nullptr, [&]() -> uint8_t* {
    if (kind == kMQBufferPixels) {
      // This locks the pixel handle through the toolbox and does not go through
      // NLPixMap::LockPixels, as HostLockPixels does. A lock taken here belongs with
      // HostUnlockBuffer, one taken there with HostUnlockPixels.
      PixMapHandle pixels = Objects().PixMap(object)->GetPixMapHandle();
      Require(pixels != nullptr && ::LockPixels(pixels));
      return reinterpret_cast<uint8_t*>(GetPixBaseAddr(pixels));
    }
    if (kind == kMQBufferSound) {
      Require(Objects().Has(object, PluginObjectKind::kSound));
      auto sound = static_cast<Handle>(object);
      // Parsing comes before the lock, so a malformed sound fails without leaving its handle
      // locked.
      const SoundLayout s = ParseSound(sound);
      // A handle's block may move while it is unlocked, so the address is taken after this call.
      // The returned pointer holds until HostUnlockBuffer and starts at the first sample, past the
      // header.
      HLock(sound);
      return reinterpret_cast<uint8_t*>(*sound) + s.offset;
    }
    return nullptr;
  });
}

int32_t HostUnlockBuffer(int16_t kind, void* object) noexcept {
  return GuardedStatus([&] {
    if (kind == kMQBufferPixels) {
      // A map without a pixel handle is passed over quietly here, whereas HostLockBuffer treats it
      // as a failure.
      if (PixMapHandle pixels = Objects().PixMap(object)->GetPixMapHandle()) ::UnlockPixels(pixels);
    } else if (kind == kMQBufferSound) {
      Require(Objects().Has(object, PluginObjectKind::kSound));
      HUnlock(static_cast<Handle>(object));
    }
  });
}

int32_t HostCheckAbort() noexcept {
  return GuardedValue<int32_t>(0, [] { return int32_t(CheckUserAbort()); });
}

int32_t HostGetEffectLength(MQEffectRef e) noexcept {
  return GuardedValue<int32_t>(0, [&] { return EffectOf(e).GetLengthCount(); });
}

// ---------------------------------------------------------------- 40 - 75

// The reserved entries (kMQHostReserved40, 51 and 64): no service stands
// behind them. Like every entry they save and restore the port; the answer
// and the last error are 1054.
int32_t HostNotImplemented() noexcept {
  // A refused entry returns at once and skips LeaveCallback, since there is no entered callback to
  // leave. The error is set after entering and before leaving, so it is stored within the pair.
  if (int32_t refused = EnterCallback()) return refused;
  Callbacks().callbackError = kMQHostNotProvided;
  LeaveCallback();
  return kMQHostNotProvided;
}

int32_t HostConvertSound(void* source, void* destination, int16_t fromKind,
                         int16_t toKind) noexcept {
  // Two directions are supported, kind 5 to 3 and kind 3 to 5. In both, source and destination
  // must be registered with the matching object type before the untyped pointers are cast, because
  // the kinds are just the plug-in's word for what they are.
  return GuardedStatus([&] {
    if (fromKind == 5 && toKind == 3) {
      Require(Objects().Has(source, PluginObjectKind::kSound) &&
              Objects().Has(destination, PluginObjectKind::kMovie));
      ImportSoundFileToMovie(static_cast<Handle>(source), static_cast<Movie>(destination), 0);
    } else if (fromKind == 3 && toKind == 5) {
      Require(Objects().Has(source, PluginObjectKind::kMovie) &&
              Objects().Has(destination, PluginObjectKind::kSound));
      ConvertMovieSound(static_cast<Movie>(source), static_cast<Handle>(destination));
    } else {
      FailWithError(kErrUnsupportedConversion);
    }
  });
}

int32_t HostSetControlAttribute(MQEffectRef e, const char* name, int16_t controlID,
                                int16_t attribute, intptr_t value) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    // An effect without pages has no widget to change, so the call succeeds and does nothing. The
    // test comes before the name is read, which means a bad name goes unreported in that case.
    if (effect.GetPageCount() == 0 || !effect.GetPages()) return;
    // A name takes precedence over the number: when both are given, controlID is ignored.
    const int16_t id = name ? effect.GetParameterControlID(TextOf(name)) : controlID;
    // The widget on the effect's pages takes it; an unknown control is
    // ignored there.
    effect.GetPages()->SetControlAttribute(id, attribute, value);
  });
}

int32_t HostSetParameterWidgetID(MQEffectRef e, const char* name, int16_t widgetID) noexcept {
  return GuardedStatus([&] { EffectOf(e).SetParameterWidgetID(TextOf(name), widgetID); });
}

int32_t HostControlEvent(MQEffectRef e, int16_t controlID, int32_t event, int32_t a,
                         int32_t b) noexcept {
  return GuardedStatus([&] { EffectOf(e).ControlEvent(controlID, event, a, b); });
}

int32_t HostEditKeyFrame(MQEffectRef e, const char* name, int32_t kind, const void* value,
                         int32_t size) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    const std::string text = TextOf(name);
    NLKeyFrameList* list = effect.FindListByName(text);
    RequireEffect(list != nullptr);
    // A null value is allowed and passed on, and size is then not looked at. Otherwise the same
    // size rules hold as in HostSetParameterValue, because the list reads as many bytes as its
    // values occupy.
    if (value) {
      Require(size >= 0);
      if (list->GetType() == kParamText)
        Require(strnlen(static_cast<const char*>(value), size_t(size)) < size_t(size));
      else
        Require(size >= list->GetValueSize());
    }
    effect.EditKeyFrame(text, kind, value);
  });
}

int32_t HostFindKeyFrameTime(MQEffectRef e, const char* name, int32_t time,
                             int32_t flags) noexcept {
  return GuardedValue<int32_t>(-1, [&] {
    NLFilter& effect = EffectOf(e);
    // A null name is legal here, unlike in the other keyframe entry. It is passed on as an empty
    // string together with a true last argument, so the effect can tell it from a name that is
    // really empty.
    std::string text = name ? TextOf(name) : std::string();
    return effect.FindKeyFrameTime(&text, time, uint32_t(flags), name == nullptr);
  });
}

int32_t HostMakeTimeValue(MQEffectRef e, int32_t count, MQTimeValue* out) noexcept {
  return GuardedStatus([&] { SetTime(out, EffectOf(e).MakeTimeValue(count)); });
}

int32_t HostGetAttributeRecord(MQEffectRef e, int32_t out[6]) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(out != nullptr);
    // Filled locally and then spread over six words in a fixed order: both scales first, then
    // left, right, top, bottom. The scales are 16.16 fixed point, as EffectFrameSize uses them, so
    // 65536 means full size.
    MQAttributeRecord record{};
    effect.GetAttributeRecord(1, &record);
    out[0] = record.horizontalScale;
    out[1] = record.verticalScale;
    out[2] = record.left;
    out[3] = record.right;
    out[4] = record.top;
    out[5] = record.bottom;
  });
}

int32_t HostGetParameterInfo(MQEffectRef e, int16_t kind, const char* name, void* out) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    // Only the kinds whose answer has a known size.
    Require(out != nullptr && (kind == 1 || kind == 2));
    RequireEffect(effect.GetParameterInfo(TextOf(name), kind, out));
  });
}

int32_t HostSetAlphaMap(MQPixMapRef alpha, MQPixMapRef map) noexcept {
  // Ownership moves with this call. After it the given map is no longer registered as the
  // plug-in's own but as the alpha map of the target. A null alpha is accepted and hands the
  // target no map.
  return GuardedStatus([&] {
    NLPixMap* target = Objects().PixMap(map);
    NLPixMap* given = nullptr;
    if (alpha) {
      // Only a map the plug-in owns can be given away.
      Require(Objects().Has(alpha, PluginObjectKind::kPixMap));
      given = Objects().PixMap(alpha);
      // A map cannot become its own alpha map, which would make it its own owner in the registry.
      Require(given != target);
    }
    // The call takes the pointer by address and may change it, so a copy is passed and given stays
    // usable for the registration below.
    NLPixMap* taken = given;
    target->SetAlphaMap(&taken);
    // The map's alpha maps handed out before are gone now.
    PluginObjects& objects = Objects();
    // The target is removed and added again to drop the entries that hang on it. The given map is
    // registered after this, since doing it earlier would put its new entry among those being
    // dropped.
    objects.Remove(target);
    objects.Add(target, PluginObjectKind::kPixMap);
    if (given) {
      objects.Remove(given);
      objects.Add(given, PluginObjectKind::kAlphaMap, target);
    }
  });
}

MQPixMapRef HostGetAlphaMap(MQPixMapRef map) noexcept {
  return GuardedValue<MQPixMapRef>(nullptr, [&] {
    NLPixMap* owner = Objects().PixMap(map);
    NLPixMap* alpha = owner->GetAlphaMap(0);
    // The alpha map is registered under its owner, not as a map of the plug-in's own.
    // HostSetAlphaMap therefore refuses to give it away to another map. A map without alpha
    // answers null and registers nothing.
    if (alpha) Objects().Add(alpha, PluginObjectKind::kAlphaMap, owner);
    return reinterpret_cast<MQPixMapRef>(alpha);
  });
}

int32_t HostSetObjectAttribute(int16_t objectKind, void* object, int16_t attribute,
                               intptr_t value) noexcept {
  return GuardedStatus([&] {
    // One pair of object kind and attribute is handled, the format code of a map. Other pairs are
    // ignored without an error, and the object is not even looked up. HostGetObjectAttribute does
    // likewise and leaves the output untouched.
    if (objectKind == 1 && attribute == 1) Objects().PixMap(object)->SetFormatCode(int32_t(value));
  });
}

int32_t HostGetObjectAttribute(int16_t objectKind, void* object, int16_t attribute,
                               intptr_t* out) noexcept {
  return GuardedStatus([&] {
    if (objectKind == 1 && attribute == 1) {
      Require(out != nullptr);
      *out = Objects().PixMap(object)->GetFormatCode();
    }
  });
}

// Reads the stored error directly, without going through the guard, so that asking for the error
// cannot replace it.
int32_t HostGetLastError() noexcept { return Callbacks().callbackError; }

int32_t HostShowMessage(const char* t1, const char* t2, const char* t3, const char* t4) noexcept {
  return GuardedStatus([&] {
    // The texts joined by blank lines, cut to what the message holds.
    std::string message;
    const char* texts[] = {t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i) {
      // The separator is added for a null text as well. With "A", null, "B" and null the message
      // is "A", two blank-line separators, "B" and a final separator.
      if (i > 0) message += "\n\n";
      if (texts[i]) message.append(texts[i], strnlen(texts[i], kMQHostMessageBytes));
      // Stops once the limit is reached, so later texts are dropped whole. The resize below then
      // trims the text that crossed the limit.
      if (message.size() >= kMQHostMessageBytes - 1) break;
    }
    message.resize(std::min(message.size(), size_t(kMQHostMessageBytes - 1)));
    // When no sink is installed the message is discarded and the call still succeeds.
    if (ErrorAlertSink* sink = CurrentErrorAlertSink()) sink->ShowErrorBox(message, 0, 1, false);
  });
}

int32_t HostIsOnFirstRow(MQEffectRef e) noexcept {
  return GuardedValue<int32_t>(0, [&] {
    const int32_t row = EffectOf(e).GetEnclosingFilterTrackIndex();
    // Index 0 and index 1 both count as the first row.
    return int32_t(row == 0 || row == 1);
  });
}

int32_t HostGetPixelAspectRatio(MQEffectRef e, int32_t* horizontal, int32_t* vertical) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(horizontal && vertical);
    int32_t width = 0, height = 0;
    EffectFrameSize(effect, &width, &height);
    // Square pixels are the default, kept for sizes that do not belong to the current standard:
    // 720 by 480 under PAL gives 1:1. In the matching case 720 pixels at 8:9 correspond to 640
    // square ones, and 640 by 480 is 4:3. At 144:135 they correspond to 768, which with 576 rows
    // is 4:3 again.
    int32_t h = 1, v = 1;
    const bool wide = gTVStandardWide != 0;
    if (gTVStandardPAL) {
      if ((width == 720 && height == 576) || (width == 360 && height == 288)) {
        h = wide ? 36 : 144;
        v = wide ? 25 : 135;
      }
    } else if ((width == 720 && height == 480) || (width == 360 && height == 240)) {
      h = wide ? 6 : 8;
      v = wide ? 5 : 9;
    }
    *horizontal = h;
    *vertical = v;
  });
}

int32_t HostGetSettingsBit0(MQEffectRef e, int16_t* out) noexcept {
  return GuardedStatus([&] {
    Require(out != nullptr);
    *out = int16_t(FormatFlags(&EffectOf(e)) & 1);
  });
}

int32_t HostGetSettingsBit1(MQEffectRef e, int16_t* out) noexcept {
  return GuardedStatus([&] {
    Require(out != nullptr);
    *out = int16_t((FormatFlags(&EffectOf(e)) >> 1) & 1);
  });
}

int32_t HostSetFieldMode(MQPixMapRef map, int32_t mode) noexcept {
  return GuardedStatus([&] {
    // The field modes are taken to be consecutive values, from whole frame to second field. A mode
    // added outside that range would be refused here.
    Require(mode >= kWholeFrame && mode <= kSecondField);
    Objects().PixMap(map)->SetFieldMode(mode);
  });
}

int32_t HostLockPixels(MQPixMapRef map) noexcept {
  return GuardedStatus([&] { Objects().PixMap(map)->LockPixels(); });
}

int32_t HostUnlockPixels(MQPixMapRef map) noexcept {
  return GuardedStatus([&] {
    NLPixMap* pixels = Objects().PixMap(map);
    // An unlock without a lock is the plug-in's mistake, not the map's.
    Require(pixels->GetLockCount() > 0);
    pixels->UnlockPixels();
  });
}

int32_t HostGetPlanarFormat() noexcept {
  // A failure answers 0 and sets the last error. The codec must already exist and be open, because
  // this entry only queries it and does not open it.
  return GuardedValue<int32_t>(0, [] {
    NLNoxDVCodec* codec = CurrentEngineDVCodec();
    if (!codec || !codec->IsOpen()) FailWithError(invalidComponentID);
    return int32_t(codec->GetPlanarFormat());
  });
}

intptr_t HostGetSharedValue() noexcept { return Callbacks().sharedValue; }

int32_t HostSetSharedValue(MQEffectRef, intptr_t value) noexcept {
  return GuardedStatus([&] { Callbacks().sharedValue = value; });
}

int32_t HostAllocPlanarBuffer(MQPixMapRef map, int32_t sizeCode) noexcept {
  return GuardedStatus([&] {
    // Despite the shared name this is not a recursion: the arguments are an NLPixMap pointer and
    // an int16_t, which select the pixel service.
    FailIfError(HostAllocPlanarBuffer(Objects().PixMap(map), int16_t(sizeCode)));
  });
}

int32_t HostDecodeToPlanar(MQEffectRef e, int16_t sizeCode, MQPixMapRef source,
                           MQPixMapRef destination) noexcept {
  return GuardedValue<int32_t>(0, [&] {
    NLFilter& effect = EffectOf(e);
    Objects().PixMapOrNull(source);
    Objects().PixMapOrNull(destination);
    int16_t frameWidth = 0, frameHeight = 0;
    int32_t width = 0, height = 0;
    // Two sizes go to the codec: the one belonging to the size code and the effect's scaled frame.
    // EffectFrameSize limits the latter to 16383, so the casts to int16_t below keep its value.
    GetPlanarFrameSize(sizeCode, &frameWidth, &frameHeight);
    EffectFrameSize(effect, &width, &height);
    int32_t size = 0, offset = 0;
    return int32_t(EngineDVCodec().ConvertFrame(frameWidth, frameHeight,
                                                int16_t(width), int16_t(height), &size,
                                                &offset));
  });
}

// ---------------------------------------------------------------- 91 - 93

// The picture window for plug-in authors: the engine keeps the picture it
// was last asked to show; the window itself belongs to the interface above.
struct DebugWindow {
  bool open = false;
  int32_t redraws = 0;
} gDebugWindow;

int32_t HostShowDebugPicture(MQPixMapRef picture) noexcept {
  return GuardedStatus([&] {
    // The lookup checks the reference and its result is dropped. The window state holds no pointer
    // to the map, so the plug-in may dispose of it afterwards.
    Objects().PixMap(picture);
    gDebugWindow.open = true;
    ++gDebugWindow.redraws;
  });
}

int32_t HostCloseDebugWindow(int16_t keep) noexcept {
  return GuardedStatus([&] {
    // Closing also sets the redraw count back to 0, because the whole state is replaced. A
    // non-zero keep leaves both the open flag and the count alone.
    if (!keep) gDebugWindow = DebugWindow{};
  });
}

int32_t HostRedrawDebugWindow() noexcept {
  return GuardedStatus([] {
    if (gDebugWindow.open) ++gDebugWindow.redraws;
  });
}

// ---------------------------------------------------------------- pixel services

HostColorRecord ColorOf(const MQColorRecord* color) {
  Require(color != nullptr);
  HostColorRecord record;
  record.format = color->format;
  // The copy is sized by the host record, so the component arrays of MQColorRecord and
  // HostColorRecord must keep the same layout. Working on a copy also means the services never
  // hold the plug-in's own record.
  std::memcpy(record.component, color->component, sizeof record.component);
  return record;
}

Rect RectOf(const MQRect* rect) {
  Require(rect != nullptr);
  // Both structures run top, left, bottom, right, and this initializer depends on that order. A
  // null rectangle is refused, so the services' meaning of null as the whole map cannot be reached
  // through the table.
  return Rect{rect->top, rect->left, rect->bottom, rect->right};
}

int16_t Short(int32_t value) {
  // Refuses a value that does not fit, since a plain cast would change it silently: 40000 would
  // turn into -25536.
  Require(value >= INT16_MIN && value <= INT16_MAX);
  return int16_t(value);
}

NLPixMap* Map(MQPixMapRef ref) { return Objects().PixMap(ref); }
NLPixMap* MapOrNull(MQPixMapRef ref) { return Objects().PixMapOrNull(ref); }

// The pixel services answer a code; the table's entries look the maps up
// first (a map the host never handed out is -50) and keep the guard's
// last error.
template <class Body>
int32_t Pixels(Body&& body) noexcept {
  // The body runs inside the guard, so a throw from a map lookup or a Require and an error code
  // returned by the service end the same way. FailIfError turns the code into a failure, which the
  // guard then records. Lookups belong inside the lambda: outside it a throw would meet noexcept
  // and end the program.
  return GuardedStatus([&] { FailIfError(body()); });
}

int32_t ApplyChannelTablesEntry(MQPixMapRef source, const uint8_t* red, const uint8_t* green,
                                const uint8_t* blue, const uint8_t* alpha,
                                MQPixMapRef destination) noexcept {
  return Pixels([&] {
    return HostApplyChannelTables(Map(source), red, green, blue, alpha, Map(destination));
  });
}
int32_t WarpEntry(const float* rows, const float* columns, int32_t rowCount, int32_t columnCount,
                  int32_t bilinear, intptr_t reserved, MQPixMapRef source,
                  MQPixMapRef destination) noexcept {
  return Pixels([&] {
    return HostWarpByCoordinateMaps(rows, columns, rowCount, columnCount, bilinear, reserved,
                                    Map(source), Map(destination));
  });
}
int32_t CompositeOverEntry(MQPixMapRef destination, MQPixMapRef source,
                           int16_t* resultHolder) noexcept {
  return Pixels([&] { return HostCompositeOver(Map(destination), Map(source), resultHolder); });
}
int32_t FillColorEntry(MQPixMapRef map, int32_t c1, int32_t c2, int32_t c3,
                       int32_t alpha) noexcept {
  return Pixels([&] { return HostFillColor(Map(map), Short(c1), Short(c2), Short(c3), alpha); });
}
int32_t DeinterlaceCopyEntry(MQPixMapRef source, MQPixMapRef destination,
                             int32_t fieldFlag) noexcept {
  return Pixels([&] { return HostDeinterlaceCopy(Map(source), Map(destination), fieldFlag); });
}
int32_t SwapFieldDominanceEntry(MQPixMapRef a, MQPixMapRef b) noexcept {
  return Pixels([&] { return HostSwapFieldDominance(Map(a), Map(b)); });
}
int32_t CopyFieldEntry(MQPixMapRef source, MQPixMapRef destination, int32_t sourceField,
                       int32_t destinationField) noexcept {
  return Pixels([&] {
    return HostCopyField(Map(source), Map(destination), sourceField, destinationField);
  });
}
int32_t CopyChannelEntry(MQPixMapRef source, int32_t channel, MQPixMapRef destination) noexcept {
  return Pixels([&] { return HostCopyChannel(Map(source), channel, Map(destination)); });
}
int32_t CopyPixMapRectEntry(MQPixMapRef source, MQPixMapRef destination, const MQRect* sourceRect,
                            const MQRect* destinationRect) noexcept {
  return Pixels([&] {
    const Rect from = RectOf(sourceRect), to = RectOf(destinationRect);
    return HostCopyPixMapRect(Map(source), Map(destination), &from, &to);
  });
}
int32_t MixPixMapsEntry(MQPixMapRef first, MQPixMapRef second, const float* level,
                        MQPixMapRef destination) noexcept {
  return Pixels(
      [&] { return HostMixPixMaps(Map(first), Map(second), level, Map(destination)); });
}
int32_t CopyThroughMatteEntry(MQPixMapRef a, MQPixMapRef b, MQPixMapRef matte,
                              MQPixMapRef destination, intptr_t reserved1, intptr_t reserved2,
                              const MQPoint* offset) noexcept {
  return Pixels([&] {
    Require(offset != nullptr);
    // Point takes the vertical offset first. The fields are both numbers, so swapping them would
    // compile and shift the picture along the wrong axis.
    const Point at{offset->v, offset->h};
    return HostCopyThroughMatte(Map(a), Map(b), MapOrNull(matte), Map(destination), reserved1,
                                reserved2, &at);
  });
}
int32_t ResampleEntry(MQPixMapRef destination, MQPixMapRef source,
                      const MQFloatRect* rect) noexcept {
  return Pixels([&] {
    Require(rect != nullptr);
    HostFloatRect r;
    r.left = rect->left;
    r.top = rect->top;
    r.right = rect->right;
    r.bottom = rect->bottom;
    return HostResample(Map(destination), Map(source), &r);
  });
}
int32_t LimitEntry(MQPixMapRef map, int32_t chromaLimit, int32_t lumaLimit) noexcept {
  return Pixels([&] {
    return HostLimitToBroadcastLevels(Map(map), Short(chromaLimit), Short(lumaLimit));
  });
}
int32_t ConvertColorEntry(const MQColorRecord* source, MQColorRecord* destination) noexcept {
  return Pixels([&] {
    const HostColorRecord from = ColorOf(source);
    Require(destination != nullptr);
    // Starts from the plug-in's destination record, so what it already holds, its format included,
    // is visible to the conversion. Both records are copied before anything is written back, so
    // source and destination may be the same record.
    HostColorRecord to = ColorOf(destination);
    const int32_t result = HostConvertColorRecord(&from, &to);
    // The write-back comes before the result is examined by Pixels, so the destination is
    // overwritten with the local copy even when the conversion reports an error.
    destination->format = to.format;
    std::memcpy(destination->component, to.component, sizeof to.component);
    return result;
  });
}
int32_t MixWithColorEntry(MQPixMapRef source, MQPixMapRef destination, const MQColorRecord* color,
                          int32_t alphaFlag, const float* level) noexcept {
  return Pixels([&] {
    const HostColorRecord c = ColorOf(color);
    return HostMixWithColor(Map(source), Map(destination), &c, uint8_t(alphaFlag), level);
  });
}
int32_t TintThroughMatteEntry(MQPixMapRef source, MQPixMapRef destination, MQPixMapRef matte,
                              const MQColorRecord* color, int32_t alphaFlag) noexcept {
  return Pixels([&] {
    const HostColorRecord c = ColorOf(color);
    return HostTintThroughMatte(Map(source), Map(destination), MapOrNull(matte), &c, uint8_t(alphaFlag));
  });
}
int32_t CopyPixMapContentsEntry(MQPixMapRef source, MQPixMapRef destination) noexcept {
  return Pixels([&] { return HostCopyPixMapContents(Map(source), Map(destination)); });
}
int32_t BlendThroughMaskEntry(MQPixMapRef destination, MQPixMapRef source, MQPixMapRef mask,
                              int16_t* resultHolder) noexcept {
  return Pixels([&] {
    return HostBlendThroughMask(Map(destination), Map(source), Map(mask), resultHolder);
  });
}
int32_t MatchPixMapFormatEntry(MQPixMapRef a, MQPixMapRef b, int32_t format) noexcept {
  return Pixels([&] { return HostMatchPixMapFormat(Map(a), Map(b), format); });
}
int32_t RectToFieldLinesEntry(MQPixMapRef map, const MQRect* in, MQRect* out) noexcept {
  return Pixels([&] {
    const Rect from = RectOf(in);
    Require(out != nullptr);
    // The input was copied to a local before this, so in and out may point to the same rectangle.
    // The output is written whatever the result; if the service fails before setting it, the
    // plug-in sees an empty rectangle.
    Rect to{};
    const int32_t result = HostRectToFieldLines(Map(map), &from, &to);
    *out = MQRect{to.top, to.left, to.bottom, to.right};
    return result;
  });
}
int32_t ScaleAlphaEntry(MQPixMapRef map, const float* level) noexcept {
  return Pixels([&] { return HostScaleAlpha(Map(map), level); });
}
int32_t FillRectEntry(MQPixMapRef map, const MQColorRecord* color, const MQRect* rect) noexcept {
  return Pixels([&] {
    const HostColorRecord c = ColorOf(color);
    const Rect r = RectOf(rect);
    return HostFillRect(Map(map), &c, &r);
  });
}
int32_t StretchRectEntry(MQPixMapRef source, MQPixMapRef destination, const MQRect* sourceRect,
                       const MQRect* destinationRect) noexcept {
  return Pixels([&] {
    const Rect from = RectOf(sourceRect), to = RectOf(destinationRect);
    return HostStretchRect(Map(source), Map(destination), &from, &to);
  });
}
int32_t InvertPixMapEntry(MQPixMapRef map) noexcept {
  return Pixels([&] { return HostInvertPixMap(Map(map)); });
}
int32_t MultiplyByMatteEntry(MQPixMapRef matte, MQPixMapRef map, int32_t invert) noexcept {
  return Pixels([&] { return HostMultiplyByMatte(Map(matte), Map(map), uint8_t(invert)); });
}
int32_t FillAlphaRampEntry(MQPixMapRef map, const MQRect* rect, int32_t start, int32_t end,
                           int32_t mode) noexcept {
  return Pixels([&] {
    const Rect r = RectOf(rect);
    return HostFillAlphaRamp(Map(map), &r, start, end, mode);
  });
}
int32_t MatteEntry(MQPixMapRef map, const float* size, int32_t value, int32_t mode,
                   int32_t halfVertical, const MQRect* rect) noexcept {
  return Pixels([&] {
    const Rect r = RectOf(rect);
    return HostMatteFilter(Map(map), size, value, mode, halfVertical, &r);
  });
}
int32_t BoxFilterSumEntry(MQPixMapRef map, const float* size, int32_t value, int32_t mode,
                          int32_t halfVertical, const MQRect* rect) noexcept {
  return Pixels([&] {
    const Rect r = RectOf(rect);
    return HostBoxFilterSum(Map(map), size, value, mode, halfVertical, &r);
  });
}
int32_t ShadowEntry(MQPixMapRef map, MQPixMapRef shape, int32_t dx, int32_t dy,
                    const MQColorRecord* color, const float* softness,
                    const float* opacity) noexcept {
  return Pixels([&] {
    // The converted colour is local to the lambda and its address is valid just for the duration
    // of the call. The shape may be null, while the map itself may not.
    const HostColorRecord c = ColorOf(color);
    return HostShadow(Map(map), MapOrNull(shape), dx, dy, &c, softness, opacity);
  });
}
int32_t MixSoundEntry(MQHandleRef first, MQHandleRef second) noexcept {
  return Pixels([&] {
    // Only sound handles the plug-in holds.
    Require(Objects().Has(first, PluginObjectKind::kSound) &&
            Objects().Has(second, PluginObjectKind::kSound));
    // The cast is sound only after the registry has confirmed both references as sound handles.
    // The same handle for both passes this check.
    return HostMixSoundBuffers(reinterpret_cast<Handle>(first), reinterpret_cast<Handle>(second));
  });
}
int32_t SetPixMapFormatEntry(MQPixMapRef map, const MQBufferDescriptor* wanted) noexcept {
  return Pixels([&] { return HostSetPixMapFormat(Map(map), wanted); });
}

// A slot filled with exactly the entry's type.
template <class Proc>
MQHostProc Slot(Proc entry) {
  // The cast would accept any function, so the type check lies in the parameter: callers name Proc
  // explicitly, and an entry whose signature differs fails to compile. Leaving out the template
  // argument would remove that protection.
  return reinterpret_cast<MQHostProc>(entry);
}

// Compares the last named index with the number of entries, so growing the table without naming
// the new end stops the build. It does not see whether MakeTable fills a slot; that has to be kept
// up by hand.
static_assert(kMQHostRedrawDebugWindow == MQ_HOST_ENTRY_COUNT - 1, "every slot has a name");

MQHostTable MakeTable() {
  // The table starts cleared, so a slot that is not assigned below stays null. Assignments go by
  // index name, which makes their order irrelevant. A new service needs its index, its procedure
  // type and a line here.
  MQHostTable t{};
  t.count = MQ_HOST_TABLE_COUNT;
  t.version = MQ_HOST_TABLE_VERSION;
  MQHostProc* e = t.entries;
  e[kMQHostDefineParameter] = Slot<MQHostDefineParameterProc>(&HostDefineParameter);
  e[kMQHostCreateParameterControl] = Slot<MQHostDefineParameterProc>(&HostCreateParameterControl);
  e[kMQHostGetParameterValue] = Slot<MQHostGetParameterValueProc>(&HostGetParameterValue);
  e[kMQHostSetParameterValue] = Slot<MQHostSetParameterValueProc>(&HostSetParameterValue);
  e[kMQHostGetParameterControlWindow] = Slot<MQHostGetControlProc>(&HostGetParameterControlWindow);
  e[kMQHostGetLocalTimeValue] = Slot<MQHostTimeValueProc>(&HostGetLocalTimeValue);
  e[kMQHostGetLocalTime] = Slot<MQHostEffectProc>(&HostGetLocalTime);
  e[kMQHostMakeLocalTimeValue] = Slot<MQHostTimeValueProc>(&HostMakeLocalTimeValue);
  e[kMQHostGetProjectSettingsPair] = Slot<MQHostWordPairProc>(&HostGetProjectSettingsPair);
  e[kMQHostGetFrameSize] = Slot<MQHostWordPairProc>(&HostGetFrameSize);
  e[kMQHostFetchInput] = Slot<MQHostFetchInputProc>(&HostFetchInput);
  e[kMQHostGetFrameRect] = Slot<MQHostGetFrameRectProc>(&HostGetFrameRect);
  e[kMQHostSetTrackAttribute] = Slot<MQHostSetTrackAttributeProc>(&HostSetTrackAttribute);
  e[kMQHostCountInputs] = Slot<MQHostEffectProc>(&HostCountInputs);
  e[kMQHostGetDisplayName] = Slot<MQHostGetDisplayNameProc>(&HostGetDisplayName);
  e[kMQHostNewBlock] = Slot<MQHostNewBlockProc>(&HostNewBlock);
  e[kMQHostDisposeBlock] = Slot<MQHostDisposeProc>(&HostDisposeBlock);
  e[kMQHostNewPixMap] = Slot<MQHostNewPixMapProc>(&HostNewPixMap);
  e[kMQHostDisposeObject] = Slot<MQHostDisposeProc>(&HostDisposeObject);
  e[kMQHostMarkAlphaDirty] = Slot<MQHostPixMapProc>(&HostMarkAlphaDirty);
  e[kMQHostApplyChannelTables] = Slot<MQHostApplyChannelTablesProc>(&ApplyChannelTablesEntry);
  e[kMQHostWarp] = Slot<MQHostWarpProc>(&WarpEntry);
  e[kMQHostCompositeOver] = Slot<MQHostCompositeOverProc>(&CompositeOverEntry);
  e[kMQHostFillColor] = Slot<MQHostFillColorProc>(&FillColorEntry);
  e[kMQHostMatte] = Slot<MQHostMatteProc>(&MatteEntry);
  e[kMQHostBoxFilterSum] = Slot<MQHostMatteProc>(&BoxFilterSumEntry);
  e[kMQHostDescribeBuffer] = Slot<MQHostDescribeBufferProc>(&HostDescribeBuffer);
  e[kMQHostDescribeInput] = Slot<MQHostDescribeInputProc>(&HostDescribeInput);
  e[kMQHostGetSettingsNames] = Slot<MQHostGetSettingsNamesProc>(&HostGetSettingsNames);
  e[kMQHostFindTrackByLabel] = Slot<MQHostFindTrackByLabelProc>(&HostFindTrackByLabel);
  e[kMQHostGetPixelWorld] = Slot<MQHostPixelWorldProc>(&HostGetPixelWorld);
  e[kMQHostLockBuffer] = Slot<MQHostLockBufferProc>(&HostLockBuffer);
  e[kMQHostUnlockBuffer] = Slot<MQHostUnlockBufferProc>(&HostUnlockBuffer);
  e[kMQHostCheckAbort] = Slot<MQHostPlainProc>(&HostCheckAbort);
  e[kMQHostGetEffectLength] = Slot<MQHostEffectProc>(&HostGetEffectLength);
  e[kMQHostGetRenderInfo] = Slot<MQHostGetRenderInfoProc>(&HostGetRenderInfo);
  e[kMQHostDeinterlaceCopy] = Slot<MQHostTwoMapsValueProc>(&DeinterlaceCopyEntry);
  e[kMQHostSwapFieldDominance] = Slot<MQHostTwoMapsProc>(&SwapFieldDominanceEntry);
  e[kMQHostCopyField] = Slot<MQHostCopyFieldProc>(&CopyFieldEntry);
  e[kMQHostCopyChannel] = Slot<MQHostCopyChannelProc>(&CopyChannelEntry);
  e[kMQHostReserved40] = Slot<MQHostPlainProc>(&HostNotImplemented);
  e[kMQHostConvertSound] = Slot<MQHostConvertSoundProc>(&HostConvertSound);
  e[kMQHostMixSound] = Slot<MQHostMixSoundProc>(&MixSoundEntry);
  e[kMQHostSetControlAttribute] = Slot<MQHostSetControlAttributeProc>(&HostSetControlAttribute);
  e[kMQHostSetParameterWidgetID] = Slot<MQHostSetWidgetIDProc>(&HostSetParameterWidgetID);
  e[kMQHostControlEvent] = Slot<MQHostControlEventProc>(&HostControlEvent);
  e[kMQHostEditKeyFrame] = Slot<MQHostEditKeyFrameProc>(&HostEditKeyFrame);
  e[kMQHostFindKeyFrameTime] = Slot<MQHostFindKeyFrameTimeProc>(&HostFindKeyFrameTime);
  e[kMQHostMakeTimeValue] = Slot<MQHostMakeTimeValueProc>(&HostMakeTimeValue);
  e[kMQHostCopyPixMapRect] = Slot<MQHostCopyRectProc>(&CopyPixMapRectEntry);
  e[kMQHostGetAttributeRecord] = Slot<MQHostGetAttributeRecordProc>(&HostGetAttributeRecord);
  e[kMQHostReserved51] = Slot<MQHostPlainProc>(&HostNotImplemented);
  e[kMQHostMixPixMaps] = Slot<MQHostMixPixMapsProc>(&MixPixMapsEntry);
  e[kMQHostGetParameterInfo] = Slot<MQHostGetParameterInfoProc>(&HostGetParameterInfo);
  e[kMQHostSetAlphaMap] = Slot<MQHostSetAlphaMapProc>(&HostSetAlphaMap);
  e[kMQHostGetAlphaMap] = Slot<MQHostGetAlphaMapProc>(&HostGetAlphaMap);
  e[kMQHostCopyThroughMatte] = Slot<MQHostCopyThroughMatteProc>(&CopyThroughMatteEntry);
  e[kMQHostSetObjectAttribute] = Slot<MQHostSetObjectAttributeProc>(&HostSetObjectAttribute);
  e[kMQHostGetObjectAttribute] = Slot<MQHostGetObjectAttributeProc>(&HostGetObjectAttribute);
  e[kMQHostGetLastError] = Slot<MQHostPlainProc>(&HostGetLastError);
  e[kMQHostResample] = Slot<MQHostResampleProc>(&ResampleEntry);
  e[kMQHostLimit] = Slot<MQHostLimitProc>(&LimitEntry);
  e[kMQHostShowMessage] = Slot<MQHostShowMessageProc>(&HostShowMessage);
  e[kMQHostIsOnFirstRow] = Slot<MQHostEffectProc>(&HostIsOnFirstRow);
  e[kMQHostReserved64] = Slot<MQHostPlainProc>(&HostNotImplemented);
  e[kMQHostGetPixelAspectRatio] = Slot<MQHostWordPairProc>(&HostGetPixelAspectRatio);
  e[kMQHostGetSettingsBit0] = Slot<MQHostSettingsBitProc>(&HostGetSettingsBit0);
  e[kMQHostGetSettingsBit1] = Slot<MQHostSettingsBitProc>(&HostGetSettingsBit1);
  e[kMQHostSetFieldMode] = Slot<MQHostPixMapValueProc>(&HostSetFieldMode);
  e[kMQHostLockPixels] = Slot<MQHostPixMapProc>(&HostLockPixels);
  e[kMQHostUnlockPixels] = Slot<MQHostPixMapProc>(&HostUnlockPixels);
  e[kMQHostGetPlanarFormat] = Slot<MQHostPlainProc>(&HostGetPlanarFormat);
  e[kMQHostGetSharedValue] = Slot<MQHostGetSharedValueProc>(&HostGetSharedValue);
  e[kMQHostSetSharedValue] = Slot<MQHostSetSharedValueProc>(&HostSetSharedValue);
  e[kMQHostAllocPlanarBuffer] = Slot<MQHostPixMapValueProc>(&HostAllocPlanarBuffer);
  e[kMQHostDecodeToPlanar] = Slot<MQHostDecodeToPlanarProc>(&HostDecodeToPlanar);
  e[kMQHostConvertColor] = Slot<MQHostConvertColorProc>(&ConvertColorEntry);
  e[kMQHostMixWithColor] = Slot<MQHostMixWithColorProc>(&MixWithColorEntry);
  e[kMQHostTintThroughMatte] = Slot<MQHostTintThroughMatteProc>(&TintThroughMatteEntry);
  e[kMQHostCopyPixMapContents] = Slot<MQHostTwoMapsProc>(&CopyPixMapContentsEntry);
  e[kMQHostBlendThroughMask] = Slot<MQHostBlendThroughMaskProc>(&BlendThroughMaskEntry);
  e[kMQHostMatchPixMapFormat] = Slot<MQHostTwoMapsValueProc>(&MatchPixMapFormatEntry);
  e[kMQHostRectToFieldLines] = Slot<MQHostRectToFieldLinesProc>(&RectToFieldLinesEntry);
  e[kMQHostScaleAlpha] = Slot<MQHostScaleAlphaProc>(&ScaleAlphaEntry);
  e[kMQHostFillRect] = Slot<MQHostFillRectProc>(&FillRectEntry);
  e[kMQHostStretchRect] = Slot<MQHostCopyRectProc>(&StretchRectEntry);
  e[kMQHostShadow] = Slot<MQHostShadowProc>(&ShadowEntry);
  e[kMQHostInvertPixMap] = Slot<MQHostPixMapProc>(&InvertPixMapEntry);
  e[kMQHostMultiplyByMatte] = Slot<MQHostMultiplyByMatteProc>(&MultiplyByMatteEntry);
  e[kMQHostFillAlphaRamp] = Slot<MQHostFillAlphaRampProc>(&FillAlphaRampEntry);
  e[kMQHostSetPixMapFormat] = Slot<MQHostSetPixMapFormatProc>(&SetPixMapFormatEntry);
  e[kMQHostShowDebugPicture] = Slot<MQHostPixMapProc>(&HostShowDebugPicture);
  e[kMQHostCloseDebugWindow] = Slot<MQHostCloseDebugWindowProc>(&HostCloseDebugWindow);
  e[kMQHostRedrawDebugWindow] = Slot<MQHostPlainProc>(&HostRedrawDebugWindow);
  return t;
}

}  // namespace

// ---------------------------------------------------------------- public

NLFilter& EffectOf(MQEffectRef effect) {
  // Only null can be detected. The reference is otherwise taken as an NLFilter pointer, so unlike
  // maps and sounds it is not looked up in the registry.
  Require(effect != nullptr);
  return *reinterpret_cast<NLFilter*>(effect);
}

NLHeader& HeaderOf(NLFilter* effect) {
  // Falls back to the current document as TopComposition does. The preferences are required here
  // as well as the header, so a caller of HeaderOf fails early in a document that is not fully set
  // up.
  NLModelDocument* document = effect ? effect->GetDocument() : nullptr;
  if (!document) document = GetCurrentDocument();
  NLHeader* header = document ? document->GetHeader() : nullptr;
  Require(header != nullptr && header->GetPreferences() != nullptr);
  return *header;
}

// Scales the header's full frame by the effect's two scales. It throws when a scaled side falls
// outside 0 to kMaxFrameSide, so callers run it inside the guard. Width is stored before height is
// computed, so on a failure the outputs should not be used.
void EffectFrameSize(NLFilter& effect, int32_t* width, int32_t* height) {
  MQAttributeRecord record{};
  effect.GetAttributeRecord(1, &record);
  int32_t fullWidth = 0, fullHeight = 0;
  HeaderOf(&effect).GetFullFrameSize(&fullWidth, &fullHeight);
  auto scaled = [](int32_t size, int32_t scale) {
    // A 16.16 multiplication rounded to nearest by adding half of 65536. For size 720 and scale
    // 32768, one half, the sum is 23625728, and shifting gives 360. The 64-bit product matters for
    // large scales: 720 at fifty times full size already exceeds 32 bits.
    const int64_t v = (int64_t(size) * int64_t(scale) + 0x8000) >> 16;
    Require(v >= 0 && v <= kMaxFrameSide);
    return int32_t(v);
  };
  *width = scaled(fullWidth, record.horizontalScale);
  *height = scaled(fullHeight, record.verticalScale);
}

std::string SettingsNamesText(NLFilter& effect, MQSettingsNamesRecord* record, int32_t flags) {
  NLNInputFilter& top = TopComposition(&effect);
  *record = MQSettingsNamesRecord{};
  // The list always opens with this entry, whatever the flags. Each label added later ends in "#",
  // and the last one is removed at the end.
  std::string text = "Current#";
  // An effect that is itself a composition has its index taken as 0 rather than asked for. The
  // label is then looked up in the top composition under that same index.
  const bool nInput = dynamic_cast<NLNInputFilter*>(&effect) != nullptr;
  record->trackIndex = nInput ? 0 : effect.GetTrackIndex();
  const std::string own = top.GetTrackLabel(record->trackIndex);
  // Copies at most one byte less than the field holds. The record was reset just above, and that
  // leaves the last byte as the terminator when a long label is cut.
  std::strncpy(record->label, own.c_str(), sizeof record->label - 1);
  record->trackCount = top.CountTracks();
  bool seenMarked = false;
  // Four flag bits choose the labels: 1 for unmarked tracks before the first marked one, 2 for
  // unmarked tracks after it, 4 for the first marked track, 8 for later marked ones. For unmarked
  // A, marked M, unmarked B, marked N and flags 5, the text is "Current#A#M", with firstMarked 2
  // and lastMarked 4.
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    const bool marked = track && (track->GetFlags() & kTrackAuxiliary) != 0;
    bool append = false;
    if (marked && !seenMarked) {
      record->firstMarked = i;
      seenMarked = true;
      append = (flags & 4) != 0;
    } else if (marked) {
      // Reached from the second marked track on and overwritten by later ones. With a single
      // marked track lastMarked keeps its initial value. Both indexes are recorded whether or not
      // the flags ask for the label.
      record->lastMarked = i;
      append = (flags & 8) != 0;
    } else {
      append = (flags & (seenMarked ? 2 : 1)) != 0;
    }
    if (!append) continue;
    // A label that does not fit the block (with its "#" and the
    // terminator) is left out whole.
    const std::string label = top.GetTrackLabel(i) + "#";
    // One byte is held back for the terminator that HostGetSettingsNames relies on. The loop goes
    // on after a label that does not fit, so a shorter one further down may still be added.
    if (text.size() + label.size() <= size_t(kMQHostSettingsNamesBytes - 1)) text += label;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

const MQHostTable& HostServiceTable() {
  // Built on the first call and kept until the program ends, so the address handed out by
  // InstallHostServices stays valid. Initialisation of a local static runs once even when several
  // threads arrive together.
  static const MQHostTable table = MakeTable();
  return table;
}

void InstallHostServices() {
  // The guard goes in before the table is registered, because the entries depend on it as soon as
  // a plug-in can call them.
  InstallCallbackGuard();
  RegisterHostServices(&HostServiceTable());
}

}  // namespace media
