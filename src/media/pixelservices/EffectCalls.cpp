/*
 * Serves a plug-in's calls about the effect it runs in: fetching input pictures, sounds and
 * movies, taking back its output, and describing inputs and render settings. The Host entries run
 * inside a guard, turn the effect reference into an NLFilter and then ask either the effect's own
 * inputs or the top composition, rendered with some tracks switched off. Answers become plug-in
 * objects through HandToPlugin, which enters them in the Objects() registry. HostSetTrackAttribute
 * later looks the values up there, so a frame or sound must be registered before the plug-in can
 * give it back. Ownership follows the registry: an entry is added when the plug-in receives an
 * object and removed when the host takes it over.
 */
#include "media/pixelservices/EffectCalls.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/pixelservices/HostServiceTable.h"
#include "media/MediaErrors.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "media/pixelservices/PlanarServices.h"
#include "media/pixelservices/PluginHost.h"
#include "media/movie/QTWrappers.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"

namespace media {

namespace {

// Answer codes of a request's kind word.
constexpr int16_t kAnswerFrame = 2;
constexpr int16_t kAnswerMovie = 3;
constexpr int16_t kAnswerSound = 5;

// A missing document and a missing top composition fail the same Require, so callers can use the
// reference without a check of their own.
NLNInputFilter& TopComposition() {
  NLModelDocument* document = GetCurrentDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  Require(top != nullptr);
  return *top;
}

// Both sizes follow the handle twice without a check, so the frame must have been tested first, as
// NewPixMapFromFrame does.
int32_t Width(PixMapHandle frame) { return (*frame)->bounds.right - (*frame)->bounds.left; }
int32_t Height(PixMapHandle frame) { return (*frame)->bounds.bottom - (*frame)->bounds.top; }

// Copies 32-bit pixels row by row, stepping through each map by its own row length, so padding may
// differ. A width of 720 needs rows of at least 2880 bytes on both sides, or the call fails before
// a byte is written. The height is not checked here: the callers make the target with the height
// they pass.
void CopyRows(PixMapHandle from, PixMapHandle to, int32_t width, int32_t height) {
  const auto* src = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(from));
  auto* dst = reinterpret_cast<uint8_t*>(GetPixBaseAddr(to));
  Require(src != nullptr && dst != nullptr);
  const int32_t srcRow = GetPixRowBytes(from), dstRow = GetPixRowBytes(to);
  const size_t bytes = size_t(width) * 4;
  Require(size_t(srcRow) >= bytes && size_t(dstRow) >= bytes);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dst + ptrdiff_t(y) * dstRow, src + ptrdiff_t(y) * srcRow, bytes);
}

// What a request answered, made something the plug-in may hold: a frame
// becomes a map of its own (a map a movie drew for the request already is
// one), a sound handle becomes its own, a movie is recorded so that the
// sound conversion accepts it; numbers stay numbers.
intptr_t HandToPlugin(int16_t code, intptr_t answer, const NLFrameRequest* request) {
  // A zero answer goes back as it is and is never registered, whatever its code.
  if (!answer) return 0;
  switch (code) {
    case kAnswerFrame: {
      if (request && request->drawn && answer == reinterpret_cast<intptr_t>(request->drawn)) {
        // The unique_ptr owns the drawn map until the registry has it, so a failing Add deletes
        // the map instead of leaking it.
        std::unique_ptr<NLPixMap> map(request->drawn);
        map->SetFormatCode(kFormatCode32Bit);
        Objects().Add(map.get(), PluginObjectKind::kPixMap);
        return reinterpret_cast<intptr_t>(map.release());
      }
      // Here the answer is a frame handle, not an NLPixMap. Its pixels are copied before the frame
      // is disposed of; the other order would read released memory.
      auto frame = reinterpret_cast<PixMapHandle>(answer);
      NLPixMap* map = NewPixMapFromFrame(frame);
      // A frame an effect rendered for the request is the requester's to
      // dispose of; media frames are not touched.
      DisposeEffectFrame(frame);
      return reinterpret_cast<intptr_t>(map);
    }
    // The handle is registered, not copied. HostSetTrackAttribute takes a sound back only when it
    // finds it under this kind.
    case kAnswerSound:
      Objects().Add(reinterpret_cast<void*>(answer), PluginObjectKind::kSound);
      return answer;
    case kAnswerMovie:
      Objects().Add(reinterpret_cast<void*>(answer), PluginObjectKind::kMovie);
      return answer;
    default:
      return answer;
  }
}

// The frame part of a request for an input's picture: movies draw it at the
// effect's frame size (kMQHostGetFrameSize's).
NLFrameRequest PictureRequest(NLFilter& effect) {
  NLFrameRequest request;
  request.flags = NLFrameRequest::kFrameRequestPresent;
  int32_t width = 0, height = 0;
  EffectFrameSize(effect, &width, &height);
  request.width = int16_t(width);
  request.height = int16_t(height);
  return request;
}

// The format the plug-in keeps in the shared value, given to a fetched
// frame. The value is a format code: it is compared, never followed.
void ApplySharedFormat(NLPixMap& map) {
  const intptr_t wanted = Callbacks().sharedValue;
  // BGRA is what the fetched map already holds, so there is nothing to convert. Any other value
  // must be one of the two planar codes.
  if (wanted == kMQPixelFormatBGRA) return;
  Require(wanted == intptr_t(kPlanarFormatN411) || wanted == intptr_t(kPlanarFormatN420));
  NLNoxDVCodec* codec = CurrentEngineDVCodec();
  if (!codec || !codec->IsOpen()) FailWithError(invalidComponentID);
  // The open codec must use the same planar format the plug-in asked for. This is settled before
  // the map gets its planar buffer, so a mismatch fails with the map still plain 32-bit.
  Require(intptr_t(codec->GetPlanarFormat()) == wanted);
  int16_t width = 0, height = 0;
  GetPlanarFrameSize(0, &width, &height);
  map.AllocPlanarBuffer(width, height);
  map.RGBToPlanar();
}

// Lays the plug-in's record over the effect's. A scale of 0 means "keep the effect's own", so an
// override with scales 0 and 0x8000 changes just the vertical one. Everything from byte 8 on is
// taken as it stands, zeros included, so the two scales must stay in front of that offset.
void ApplyOverride(MQAttributeRecord& record, const MQAttributeRecord* override) {
  if (!override) return;
  if (override->horizontalScale != 0) record.horizontalScale = override->horizontalScale;
  if (override->verticalScale != 0) record.verticalScale = override->verticalScale;
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + 8,
              reinterpret_cast<const uint8_t*>(override) + 8, sizeof record - 8);
}

// Renders the top composition with track switches chosen by `on`; the
// switches are restored whatever happens.
template <class On>
PixMapHandle RenderWithLayers(int32_t time, int32_t duration, On on, NLFrameRequest* request) {
  NLNInputFilter& top = TopComposition();
  MQAttributeRecord record{};
  top.GetAttributeRecord(1, &record);
  top.SetAttribute(1, kAnswerFrame, 0);
  TimeValue at{time, top.GetEditRate()};
  TimeValue length{duration, top.GetEditRate()};
  struct Restore {
    NLNInputFilter& top;
    ~Restore() { top.PopTrackFlags(1); }
  };
  // The flags are pushed before the guard object exists, so a push that throws is not followed by
  // a pop. From the next line on, a return or an exception pops them.
  top.PushTrackFlags(1);
  Restore restore{top};
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    // A negative state leaves the track's switch alone, 0 turns it off and any other value turns
    // it on.
    const int state = on(top, i);
    if (state >= 0) top.SetTrackFlag(i, 1, state != 0);
  }
  int16_t kind = kAnswerFrame;
  intptr_t out = 0;
  top.DispatchAtTime(kSelectVideo, &kind, &out, &at, &length, request);
  // The dispatch may change the kind. An answer that is no longer a frame gives null rather than
  // being cast to a frame handle.
  return kind == kAnswerFrame ? reinterpret_cast<PixMapHandle>(out) : nullptr;
}

// Reads a signed 16-bit value stored low byte first, whatever the machine's byte order: bytes 0x34
// 0x12 give 0x1234, and 0xFF 0xFF gives -1.
int16_t SettingsShort(const NLProjectPreferences& preferences, size_t offset) {
  const uint8_t* s = preferences.Settings();
  return int16_t(uint16_t(s[offset] | s[offset + 1] << 8));
}

}  // namespace

// Copies a 32-bit frame into a new map registered for the plug-in; the frame stays the caller's.
// The depth check matters because CopyRows moves four bytes a pixel, and the size limit keeps the
// narrowing to int16_t exact. The map is released from its unique_ptr after registration, so an
// earlier failure deletes it.
NLPixMap* NewPixMapFromFrame(PixMapHandle frame) {
  Require(frame != nullptr && *frame != nullptr && (*frame)->pixelSize == 32);
  const int32_t width = Width(frame), height = Height(frame);
  Require(width > 0 && height > 0 && width <= 16383 && height <= 16383);
  auto map = std::make_unique<NLPixMap>(int16_t(width), int16_t(height), 32);
  map->SetFormatCode(kFormatCode32Bit);
  CopyRows(frame, map->GetPixMapHandle(), width, height);
  Objects().Add(map.get(), PluginObjectKind::kPixMap);
  return map.release();
}

// The reverse of NewPixMapFromFrame: a new renderer frame with the map's pixels. Planar maps and
// maps in a field mode are refused, since the copy expects whole-frame rows of four-byte pixels.
// The map and its registry entry are left for the caller to deal with.
PixMapHandle NewFrameFromPixMap(NLPixMap& map) {
  Require(map.GetDepth() == 32 && !map.HasPlanarBuffer() && map.GetFieldMode() == kWholeFrame);
  const Rect bounds = map.GetBounds();
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  PixMapHandle frame = EffectHost().NewFrame(width, height);
  FailIfNull(frame);
  CopyRows(map.GetPixMapHandle(), frame, width, height);
  return frame;
}

intptr_t FetchInputFrame(NLFilter& effect, int32_t input, int32_t time, int32_t value,
                         NLFrameRequest* request) {
  int16_t kind = kAnswerFrame;
  intptr_t out = 0;
  // The duration must be positive, so a value of 0 or below counts as 1.
  TimeValue duration{value > 0 ? value : 1, effect.GetEditRate()};
  effect.GetTrackEndInRate(input, kSelectVideo, &kind, &out, time, &duration, request);
  return out;
}

PixMapHandle RenderLayersFrom(int32_t firstTrack, int32_t time, int32_t duration, int32_t width,
                              int32_t height) {
  // The layers below come back at the size the effect works at.
  NLFrameRequest request;
  NLFrameRequest* asked = nullptr;
  // With an unusable size no request is passed and the render goes on without one. The upper limit
  // also keeps both casts to int16_t exact.
  if (width > 0 && height > 0 && width <= 16383 && height <= 16383) {
    request.flags = NLFrameRequest::kFrameRequestPresent;
    request.width = int16_t(width);
    request.height = int16_t(height);
    asked = &request;
  }
  return RenderWithLayers(
      time, duration,
      [firstTrack](NLNInputFilter& top, int32_t i) {
        // Turns off type 1 tracks from firstTrack upward and leaves the other switches as they
        // are. With firstTrack 3 and four tracks of type 1, tracks 3 and 4 go off while 1 and 2
        // keep their state.
        return top.GetTrackType(i) == 1 && i >= firstTrack ? 0 : -1;
      },
      asked);
}

// Unlike RenderLayersFrom, this sets the switch of every track, whatever its type: the chosen one
// on, the rest off, even if it was off before.
PixMapHandle RenderSingleLayer(int32_t track, int32_t time, int32_t duration) {
  return RenderWithLayers(
      time, duration, [track](NLNInputFilter&, int32_t i) { return i == track ? 1 : 0; }, nullptr);
}

// Kinds 1 to 8 and 10 ask one of the effect's inputs, 9 renders the layers below the effect, and
// 11 renders one track of the top composition. The result belongs to the plug-in through the
// registry; a failure or an unknown kind gives 0.
intptr_t HostFetchInput(MQEffectRef e, int32_t input, int16_t kind, int16_t* inOutKind,
                       int32_t time, int32_t value, const MQAttributeRecord* override) noexcept {
  return GuardedValue<intptr_t>(0, [&]() -> intptr_t {
    NLFilter& effect = EffectOf(e);
    Require(inOutKind != nullptr);
    const bool frameKind = kind == 1 || kind == 6 || kind == 7 || kind == 8 || kind == 10;
    // The record has to be in place before the fetch below. Without an override it is written back
    // unchanged.
    if (frameKind) {
      MQAttributeRecord record{};
      effect.GetAttributeRecord(1, &record);
      ApplyOverride(record, override);
      effect.SetAttributeRecord(1, &record);
    }
    intptr_t answer = 0;
    // The fetch works on a copy of the kind, so a fetch that fails leaves the plug-in's word
    // untouched.
    int16_t code = *inOutKind;
    NLFrameRequest request;
    NLFrameRequest* asked = nullptr;
    switch (kind) {
      case 1:
      case 6:
        Require(input >= 1 && input <= effect.CountTracks());
        request = PictureRequest(effect);
        asked = &request;
        {
          TimeValue duration{value > 0 ? value : 1, effect.GetEditRate()};
          effect.GetTrackEndInRate(input, kind, &code, &answer, time, &duration, asked);
        }
        break;
      case 2:
      case 3:
      case 4:
      case 5: {
        Require(input >= 1 && input <= effect.CountTracks());
        TimeValue duration{value > 0 ? value : 1, effect.GetEditRate()};
        effect.GetTrackEndInRate(input, kind, &code, &answer, time, &duration, nullptr);
        break;
      }
      // These kinds always ask for a video frame and ignore the incoming code, whereas 1 and 6
      // pass their own selector and code through.
      case 7:
      case 8:
      case 10:
        Require(input >= 1 && input <= effect.CountTracks());
        code = kAnswerFrame;
        request = PictureRequest(effect);
        asked = &request;
        answer = FetchInputFrame(effect, input, time, value, asked);
        break;
      // The plug-in's time counts from the effect's start, but the top composition is rendered in
      // sequence time: for an effect starting at 100, time 5 renders at 105. The input number
      // plays no part here.
      case 9: {
        int32_t start = 0, end = 0, width = 0, height = 0;
        effect.GetExtentInSequence(&start, &end);
        EffectFrameSize(effect, &width, &height);
        code = kAnswerFrame;
        answer = reinterpret_cast<intptr_t>(
            RenderLayersFrom(effect.GetTrackIndex(), start + time, 1, width, height));
        break;
      }
      // Here input is a track number of the top composition, not an input of the effect, so it is
      // not checked against the effect's track count.
      case 11: {
        int32_t start = 0, end = 0;
        effect.GetExtentInSequence(&start, &end);
        code = kAnswerFrame;
        answer = reinterpret_cast<intptr_t>(RenderSingleLayer(input, start + time, 1));
        break;
      }
      default:
        return 0;
    }
    *inOutKind = code;
    const intptr_t result = HandToPlugin(code, answer, asked);
    // Frames from kinds 9 and 11 skip this step and stay 32-bit, as do answers that turned out to
    // be movies or sounds.
    if (frameKind && code == kAnswerFrame && result) {
      try {
        ApplySharedFormat(*reinterpret_cast<NLPixMap*>(result));
      } catch (...) {
        // The map is already registered, but the plug-in will never learn its address, so it has
        // to be disposed of here before the failure goes on to the guard.
        Objects().Dispose(reinterpret_cast<void*>(result), false);
        throw;
      }
    }
    return result;
  });
}

int32_t HostSetTrackAttribute(MQEffectRef e, int16_t kind, int16_t code, intptr_t value) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    // Other kinds are ignored and still report success; the value is neither used nor taken over.
    if (kind != 1 && kind != 2) return;
    PluginObjectKind objectKind;
    // objectKind is set by Find alone, so it may be read only once known has been found true. Both
    // branches below check that first.
    const bool known = value && Objects().Find(reinterpret_cast<void*>(value), &objectKind);
    if (code == kAnswerFrame && value) {
      // The output frame: a map the plug-in holds becomes a frame of the
      // renderer's; an address the host never handed out is refused.
      Require(known);
      NLPixMap* map = Objects().PixMap(reinterpret_cast<void*>(value));
      // The frame is made while the map is still whole and registered. If that fails, the plug-in
      // keeps its map.
      PixMapHandle frame = NewFrameFromPixMap(*map);
      if (objectKind == PluginObjectKind::kPixMap) {
        // The entry goes before the object does, so the registry never holds the address of a
        // deleted map. Objects of another kind stay registered and alive.
        Objects().Remove(map);
        delete map;
      }
      effect.SetAttribute(kind, code, reinterpret_cast<intptr_t>(frame));
      return;
    }
    if (code == kAnswerSound && value) {
      // A sound handle passes to the host.
      Require(known && objectKind == PluginObjectKind::kSound);
      // Removed without being disposed of, because the handle lives on in the effect's attribute.
      Objects().Remove(reinterpret_cast<void*>(value));
    }
    effect.SetAttribute(kind, code, value);
  });
}

// Fills a local description and copies it out at the end, so a failing call leaves the plug-in's
// record as it was.
int32_t HostDescribeInput(MQEffectRef e, int16_t input, int32_t time,
                      MQInputDescription* out) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(out != nullptr);
    NLNInputFilter& top = TopComposition();
    const bool nInput = dynamic_cast<NLNInputFilter*>(&effect) != nullptr;
    // An N-input effect names a track of the top composition by its input number. Any other effect
    // is described by its own track, and input is ignored.
    const int32_t index = nInput ? input : effect.GetTrackIndex();
    NLTrack* track = top.GetTrack(index);
    Require(track != nullptr);
    MQInputDescription d{};
    d.word[1] = effect.GetLengthCount();
    d.word[2] = effect.GetEditRate().numerator;
    d.word[3] = effect.GetEditRate().denominator;
    int32_t at = time;
    // The top composition's time already is sequence time. Other effects count from their own
    // start, which is added: start 100 and time 5 ask at 105.
    if (&effect != static_cast<NLFilter*>(&top)) {
      int32_t start = 0, end = 0;
      effect.GetExtentInSequence(&start, &end);
      at += start;
    }
    d.word[4] = top.GetTrackFlag(index, 1) ? 1 : 0;
    d.word[7] = (track->GetFlags() & kTrackAuxiliary) ? 1 : 0;
    d.word[8] = 0;  // the effect's per-type value: the model keeps none
    // Sends one request for the track and reports the track's type, or -1 when the request counted
    // nothing. Flags are ORed in, so the auxiliary bit already set in word 7 survives the first
    // call.
    auto ask = [&](int16_t selector, int32_t* type, int32_t* count, int32_t* flags) {
      NLRequest request;
      request.kind = int16_t(d.word[8]);
      request.requester = &effect;
      int16_t kind = 0;
      intptr_t answer = 0;
      TimeValue duration{1, top.GetEditRate()};
      top.GetTrackEndInRate(index, selector, &kind, &answer, at, &duration, &request);
      const bool found = request.count > 0;
      *type = found ? int32_t(track->GetType()) : -1;
      *count = request.count;
      *flags |= int32_t(request.flags);
    };
    ask(kSelectRenderKind, &d.word[5], &d.word[6], &d.word[7]);
    ask(kSelectCount, &d.word[9], &d.word[10], &d.word[11]);
    *out = d;
  });
}

int32_t HostGetRenderInfo(MQEffectRef e, MQRenderInfo* out) noexcept {
  return GuardedStatus([&] {
    NLFilter& effect = EffectOf(e);
    Require(out != nullptr);
    NLProjectPreferences& settings = *HeaderOf(&effect).GetPreferences();
    MQRenderInfo info{};
    info.localTime = effect.GetLocalTime();
    info.fieldValue = effect.GetRequestValue();
    int32_t width = 0, height = 0;
    EffectFrameSize(effect, &width, &height);
    const bool pal = (settings.Settings()[880] & 1) != 0;
    // The scales compare the effect's frame with a full-size reference chosen by its family: 720
    // or 640 by 480, or with the pal bit set 720 by 576 or 540. A 320 by 240 frame is measured
    // against 640 by 480, so it scales by one half both ways.
    int32_t referenceWidth = 720, referenceHeight = 480;
    if (pal) {
      referenceHeight = height == 540 || height == 270 ? 540 : 576;
    } else if (width == 640 || width == 320) {
      referenceWidth = 640;
    }
    // Scales are 16.16 fixed point: 360 of 720 gives 0x8000 and full size gives 0x10000. The shift
    // is done in 64 bits so that it cannot overflow before the division.
    info.horizontalScale = int32_t((int64_t(width) << 16) / referenceWidth);
    info.verticalScale = int32_t((int64_t(height) << 16) / referenceHeight);
    MQAttributeRecord record{};
    // This is the same record HostFetchInput rewrites for frame kinds, so an override given there
    // shows in the values read here.
    effect.GetAttributeRecord(1, &record);
    info.fieldWord = record.fieldWord;
    info.word18 = record.word18;
    // Two settings words share one value, word 60 in the upper half and word 64 in the lower: 1
    // and 2 give 0x00010002.
    info.formatPair =
        int32_t(uint32_t(settings.SettingsWord(60)) << 16 | uint32_t(settings.SettingsWord(64)));
    info.compressionInstance = GetStandardCompressionInstance();
    info.videoValue = 0;  // the effect's per-type value: the model keeps none
    info.setting44 = settings.SettingsWord(44);
    info.setting48 = SettingsShort(settings, 48);
    // Only N-input effects get this setting; the others see 0.
    info.setting50 =
        dynamic_cast<NLNInputFilter*>(&effect) != nullptr ? SettingsShort(settings, 50) : 0;
    info.setting52 = SettingsShort(settings, 52);
    *out = info;
  });
}

}  // namespace media
