// The test plug-in: behaves as the tests configure it and logs each call
// ("open", "can 20004", "10002 3 77", "close"; one per line).
#include "Probe.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "mqsdk/Sdk.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

// A plug-in whose behaviour comes from one global configuration and whose calls end up in one
// global log. The exported entry notes open and close and hands the call to the SDK's Dispatch,
// which is given MakeProbe to create the instance. Most selectors then run through Answer, which
// logs the call, may sweep the host table, and refuses, throws or returns as configured.
// Configuration and log belong to the loaded module rather than to an instance, so they carry over
// from one test to the next until probe_configure and probe_clear_log are called.
ProbeConfig Defaults() {
  ProbeConfig c{};
  const int32_t implemented[] = {kMQSetup,   kMQRenderVideo, kMQParameterChanged, kMQSettingsEvent,
                                 kMQPreview, kMQPlayPreview, kMQDefinePages};
  for (int32_t s : implemented) c.implemented[c.implementedCount++] = s;
  c.capability[c.capabilityCount][0] = kMQCapOwnPreview;
  c.capability[c.capabilityCount++][1] = 1;
  return c;
}

// Read anew on each call, so a changed configuration also affects instances that are already open.
ProbeConfig gConfig = Defaults();
std::string gLog;

void Log(const std::string& line) { gLog += line + "\n"; }

// Every entry of the host table once, as a careless plug-in would call it:
// an address the host never gave where an object goes, sizes that do not
// fit, no record where one is asked for. The effect is the real one.
void SweepEntries(const mqsdk::Host& host) {
  const MQEffectRef e = host.Effect();
  auto* forged = reinterpret_cast<MQPixMapRef>(intptr_t(0x1234));
  void* object = reinterpret_cast<void*>(intptr_t(0x5678));
  auto* sound = reinterpret_cast<MQHandleRef>(intptr_t(0x9abc));
  char name[300];
  // Gives 299 characters before the terminator, longer than a name of 255 bytes can be, yet still
  // a valid C string.
  std::memset(name, 'n', sizeof name);  // no end inside 255 bytes
  name[sizeof name - 1] = 0;
  int32_t words[8] = {};
  int16_t half = 0;
  float level = 50;
  MQColorRecord colour{5, {0, 0, 0}, 0};
  MQRect rect{0, 0, 1, 1};
  MQFloatRect frect{0, 0, 1, 1};
  MQPoint point{0, 0};
  MQTimeValue time{};
  // The line is written once the entry has returned, as "entry 6 15" for an entry 6 that answers
  // 15.
  auto log = [](int index, intptr_t answer) {
    Log("entry " + std::to_string(index) + " " + std::to_string(answer));
  };
  // Slots are called without a null check, so the sweep needs a host table with entries 0 to 93
  // all filled in.
  auto at = [&](int index) { return host.Table()->entries[index]; };
// Casts the slot to the entry's own signature, calls it and widens the answer, number or pointer
// alike, to one integer type for the log. The type named must match the entry, as the cast hides
// any mismatch.
#define MQ_CALL(index, Type, ...) log(index, intptr_t(reinterpret_cast<Type>(at(index))(__VA_ARGS__)))
  MQ_CALL(0, MQHostDefineParameterProc, e, name, kMQParamLong, 1, words, nullptr, nullptr);
  MQ_CALL(1, MQHostDefineParameterProc, e, nullptr, 0, 0, nullptr, nullptr, nullptr);
  // The capacity of -1 goes with a name that no parameter has, so the entry has two reasons to
  // refuse.
  MQ_CALL(2, MQHostGetParameterValueProc, e, "Missing", 0, words, -1);
  MQ_CALL(3, MQHostSetParameterValueProc, e, "Missing", 0, words, 1);
  MQ_CALL(4, MQHostGetControlProc, e, "Missing", nullptr);
  MQ_CALL(5, MQHostTimeValueProc, e, nullptr);
  MQ_CALL(6, MQHostEffectProc, e);
  MQ_CALL(7, MQHostTimeValueProc, e, &time);
  MQ_CALL(8, MQHostWordPairProc, e, nullptr, nullptr);
  MQ_CALL(9, MQHostWordPairProc, e, nullptr, words);
  MQ_CALL(10, MQHostFetchInputProc, e, 99, 1, nullptr, 0, 0, nullptr);
  MQ_CALL(11, MQHostGetFrameRectProc, e, 0, nullptr);
  MQ_CALL(12, MQHostSetTrackAttributeProc, e, 1, 2, intptr_t(forged));
  MQ_CALL(13, MQHostEffectProc, e);
  MQ_CALL(14, MQHostGetDisplayNameProc, e, name, -3);
  MQ_CALL(15, MQHostNewBlockProc, e, -5);
  MQ_CALL(16, MQHostDisposeProc, object);
  // A width of -1 and a height of 1048576: one dimension below the valid range and one very large.
  MQ_CALL(17, MQHostNewPixMapProc, 5, -1, 1 << 20, 0);
  MQ_CALL(18, MQHostDisposeProc, object);
  MQ_CALL(19, MQHostPixMapProc, forged);
  MQ_CALL(20, MQHostApplyChannelTablesProc, forged, nullptr, nullptr, nullptr, nullptr, forged);
  // The null tables come with a count of 1 << 30, so an entry that trusted the count would read
  // through a null pointer.
  MQ_CALL(21, MQHostWarpProc, nullptr, nullptr, 1 << 30, -1, 1, 0, forged, forged);
  MQ_CALL(22, MQHostCompositeOverProc, forged, forged, &half);
  MQ_CALL(23, MQHostFillColorProc, forged, 1 << 20, 0, 0, 255);
  MQ_CALL(24, MQHostMatteProc, forged, &level, 0, 3, 0, &rect);
  MQ_CALL(25, MQHostMatteProc, forged, &level, 0, 1, 0, &rect);
  MQ_CALL(26, MQHostDescribeBufferProc, 2, object, words);
  MQ_CALL(27, MQHostDescribeInputProc, e, 99, 0, nullptr);
  MQ_CALL(28, MQHostGetSettingsNamesProc, e, nullptr, nullptr, -1);
  MQ_CALL(29, MQHostFindTrackByLabelProc, e, name, words);
  MQ_CALL(30, MQHostPixelWorldProc, e, forged);
  MQ_CALL(31, MQHostLockBufferProc, 1, object);
  MQ_CALL(32, MQHostUnlockBufferProc, 2, object);
  MQ_CALL(33, MQHostPlainProc);
  MQ_CALL(34, MQHostEffectProc, e);
  MQ_CALL(35, MQHostGetRenderInfoProc, e, nullptr);
  MQ_CALL(36, MQHostTwoMapsValueProc, forged, forged, 1);
  MQ_CALL(37, MQHostTwoMapsProc, forged, forged);
  MQ_CALL(38, MQHostCopyFieldProc, forged, forged, 1, 2);
  MQ_CALL(39, MQHostCopyChannelProc, forged, 99, forged);
  MQ_CALL(40, MQHostPlainProc);
  MQ_CALL(41, MQHostConvertSoundProc, object, object, 5, 3);
  MQ_CALL(42, MQHostMixSoundProc, sound, sound);
  MQ_CALL(43, MQHostSetControlAttributeProc, e, name, 1, 1, 0);
  MQ_CALL(44, MQHostSetWidgetIDProc, e, name, 1);
  MQ_CALL(45, MQHostControlEventProc, e, 0, 0, 0, 0);
  MQ_CALL(46, MQHostEditKeyFrameProc, e, "Missing", 1, words, -1);
  MQ_CALL(47, MQHostFindKeyFrameTimeProc, e, name, 0, 1);
  MQ_CALL(48, MQHostMakeTimeValueProc, e, 5, nullptr);
  MQ_CALL(49, MQHostCopyRectProc, forged, forged, &rect, nullptr);
  MQ_CALL(50, MQHostGetAttributeRecordProc, e, nullptr);
  MQ_CALL(51, MQHostPlainProc);
  MQ_CALL(52, MQHostMixPixMapsProc, forged, forged, &level, forged);
  MQ_CALL(53, MQHostGetParameterInfoProc, e, 7, "Missing", words);
  MQ_CALL(54, MQHostSetAlphaMapProc, forged, forged);
  MQ_CALL(55, MQHostGetAlphaMapProc, forged);
  MQ_CALL(56, MQHostCopyThroughMatteProc, forged, forged, forged, forged, 0, 0, &point);
  MQ_CALL(57, MQHostSetObjectAttributeProc, 1, object, 1, 5);
  MQ_CALL(58, MQHostGetObjectAttributeProc, 1, object, 1, nullptr);
  MQ_CALL(59, MQHostPlainProc);
  MQ_CALL(60, MQHostResampleProc, forged, forged, &frect);
  MQ_CALL(61, MQHostLimitProc, forged, 1 << 20, -1);
  MQ_CALL(62, MQHostShowMessageProc, name, name, name, name);
  MQ_CALL(63, MQHostEffectProc, e);
  MQ_CALL(64, MQHostPlainProc);
  MQ_CALL(65, MQHostWordPairProc, e, nullptr, nullptr);
  // Called once without a place for the answer and, in the next entry, once with one.
  MQ_CALL(66, MQHostSettingsBitProc, e, nullptr);
  MQ_CALL(67, MQHostSettingsBitProc, e, &half);
  MQ_CALL(68, MQHostPixMapValueProc, forged, 7);
  MQ_CALL(69, MQHostPixMapProc, forged);
  MQ_CALL(70, MQHostPixMapProc, forged);
  MQ_CALL(71, MQHostPlainProc);
  MQ_CALL(72, MQHostGetSharedValueProc);
  MQ_CALL(73, MQHostSetSharedValueProc, e, intptr_t(forged));
  MQ_CALL(74, MQHostPixMapValueProc, forged, 1);
  MQ_CALL(75, MQHostDecodeToPlanarProc, e, 0, forged, forged);
  MQ_CALL(76, MQHostConvertColorProc, &colour, nullptr);
  MQ_CALL(77, MQHostMixWithColorProc, forged, forged, &colour, 1, &level);
  MQ_CALL(78, MQHostTintThroughMatteProc, forged, forged, forged, &colour, 1);
  MQ_CALL(79, MQHostTwoMapsProc, forged, forged);
  MQ_CALL(80, MQHostBlendThroughMaskProc, forged, forged, forged, &half);
  MQ_CALL(81, MQHostTwoMapsValueProc, forged, forged, 0);
  MQ_CALL(82, MQHostRectToFieldLinesProc, forged, &rect, nullptr);
  MQ_CALL(83, MQHostScaleAlphaProc, forged, &level);
  MQ_CALL(84, MQHostFillRectProc, forged, &colour, &rect);
  MQ_CALL(85, MQHostCopyRectProc, forged, forged, &rect, &rect);
  MQ_CALL(86, MQHostShadowProc, forged, forged, 1, 1, &colour, &level, &level);
  MQ_CALL(87, MQHostPixMapProc, forged);
  MQ_CALL(88, MQHostMultiplyByMatteProc, forged, forged, 0);
  MQ_CALL(89, MQHostFillAlphaRampProc, forged, &rect, 0, 255, 99);
  MQ_CALL(90, MQHostSetPixMapFormatProc, forged, nullptr);
  MQ_CALL(91, MQHostPixMapProc, forged);
  MQ_CALL(92, MQHostCloseDebugWindowProc, 0);
  MQ_CALL(93, MQHostPlainProc);
#undef MQ_CALL
  // What the sweep left in the shared value goes back to a plain format.
  reinterpret_cast<MQHostSetSharedValueProc>(at(73))(e, 0);
}

class Probe final : public mqsdk::EffectPlugin {
 public:
  // The list ends at implementedCount or after 16 entries, whichever comes first.
  bool Implements(int16_t selector) const override {
    for (int32_t i = 0; i < gConfig.implementedCount && i < 16; ++i)
      if (gConfig.implemented[i] == selector) return true;
    return false;
  }
  // Logged before the lookup, so a question about an unlisted capability shows up too, answered
  // with 0.
  int32_t Capability(int16_t selector) const override {
    Log("can " + std::to_string(selector));
    for (int32_t i = 0; i < gConfig.capabilityCount && i < 8; ++i)
      if (gConfig.capability[i][0] == selector) return gConfig.capability[i][1];
    return 0;
  }
  // Methods that go through With lend their host to the one Answer call that follows, which is
  // what makes a sweep possible there. The methods that call Answer directly never sweep, whatever
  // the configuration says.
  int32_t Setup(mqsdk::Host& h) override { return With(h).Answer(kMQSetup, {}); }
  int32_t RenderVideo(mqsdk::Host& h) override { return With(h).Answer(kMQRenderVideo, {}); }
  int32_t ParameterChanged(mqsdk::Host&, int32_t code, intptr_t value) override {
    return Answer(kMQParameterChanged, {intptr_t(code), value});
  }
  int32_t SettingsEvent(mqsdk::Host&, const MQPreviewRect* r, const MQEventRecord* e) override {
    // Missing records are logged as -1, so a call without either reads as the selector followed by
    // -1 -1 -1.
    return Answer(kMQSettingsEvent, {r ? r->left : -1, r ? r->right : -1, e ? e->what : -1});
  }
  int32_t Preview(mqsdk::Host&, const MQPreviewRect* r, int32_t code, intptr_t value, int32_t flags,
                  MQPixMapRef) override {
    // The map argument is left out of the log; the line holds only the left edge, code, value and
    // flags.
    return Answer(kMQPreview, {r ? r->left : -1, intptr_t(code), value, intptr_t(flags)});
  }
  // Not among the default selectors, so it answers kMQBadSelector until a test configures it as
  // implemented.
  int32_t RenderSound(mqsdk::Host& h) override { return With(h).Answer(kMQRenderSound, {}); }
  int32_t PlayPreview(mqsdk::Host&, intptr_t a, intptr_t b) override {
    return Answer(kMQPlayPreview, {a, b});
  }
  int32_t DefinePages(mqsdk::Host& h) override { return With(h).Answer(kMQDefinePages, {}); }

 private:
  Probe& With(mqsdk::Host& host) {
    host_ = &host;
    return *this;
  }
  mqsdk::Host* host_ = nullptr;
  // The order matters: the call is logged first, so refused and throwing calls leave a line as
  // well. Then come the sweep, the refusal, the throw and finally the configured result. A
  // selector set both to throw and to return a result therefore throws.
  int32_t Answer(int16_t selector, std::initializer_list<intptr_t> args) {
    std::string line = std::to_string(selector);
    for (intptr_t a : args) line += " " + std::to_string(a);
    Log(line);
    mqsdk::Host* host = host_;  // valid for this call only
    // Cleared before anything can throw or return early, so a later call that lends no host cannot
    // pick up a stale pointer.
    host_ = nullptr;
    if (host && gConfig.sweepSelector == selector && Implements(selector) && host->Table())
      SweepEntries(*host);
    if (!Implements(selector)) return kMQBadSelector;
    // Three ways to fail: the SDK's own Failure with a chosen code, an allocation failure, and for
    // any other kind a standard exception.
    if (gConfig.throwSelector == selector) {
      if (gConfig.throwKind == kProbeThrowFailure) throw mqsdk::Failure{gConfig.throwCode};
      if (gConfig.throwKind == kProbeThrowBadAlloc) throw std::bad_alloc();
      throw std::runtime_error("probe");
    }
    // Each row holds selector, answer and instance error, and the first row for the selector wins.
    // A row of selector, -1 and 5 sets instance error 5 and answers -1; an error of 0 leaves the
    // instance error alone. Without a row the answer is 0.
    for (int32_t i = 0; i < gConfig.resultCount && i < 8; ++i) {
      if (gConfig.result[i][0] != selector) continue;
      if (gConfig.result[i][2] != 0) SetInstanceError(gConfig.result[i][2]);
      return gConfig.result[i][1];
    }
    return 0;
  }
};

mqsdk::EffectPlugin* MakeProbe() { return new Probe(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t MQEntry_Probe(MQComponentCall* call,
                                                                        void* storage) {
  if (call && call->selector == kMQOpen) {
    Log("open");
    // Returning here skips Dispatch, so a refused open creates no instance through it, although
    // its "open" line stays in the log.
    if (gConfig.refuseOpen) return gConfig.refuseOpen;
  }
  // Written before Dispatch handles the close, so the line comes ahead of anything logged while
  // the instance is being torn down.
  if (call && call->selector == kMQClose) Log("close");
  return mqsdk::Dispatch(call, storage, &MakeProbe);
}

// The configuration is copied, so the caller's structure need not outlive the call. Null brings
// back the defaults; the log is kept in both cases.
extern "C" __attribute__((visibility("default"))) void probe_configure(const ProbeConfig* config) {
  gConfig = config ? *config : Defaults();
}

// Returns the full length without the terminator even when the copy is cut short. A caller can ask
// with null and 0 first and then pass a buffer one byte larger. With "open" and its line break in
// the log, 5 bytes, a capacity of 4 yields "ope" and the answer 5.
extern "C" __attribute__((visibility("default"))) int32_t probe_log(char* buffer,
                                                                    int32_t capacity) {
  if (buffer && capacity > 0) {
    const size_t n = std::min(gLog.size(), size_t(capacity - 1));
    std::memcpy(buffer, gLog.data(), n);
    buffer[n] = 0;
  }
  return int32_t(gLog.size());
}

// Empties the log only; the configuration stays as it was.
extern "C" __attribute__((visibility("default"))) void probe_clear_log() { gLog.clear(); }
