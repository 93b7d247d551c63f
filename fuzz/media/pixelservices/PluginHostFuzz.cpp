// What a plug-in can pass the host: the input is a string of calls into
// the host table, each with arguments taken from the bytes (kinds, sizes,
// capacities, times, texts, parameter types and values) and buffers of
// exactly the size the bytes say, so that any write or read past what the
// plug-in gave is caught. Objects are those the host handed out, or
// forged addresses. At the end the effect's parameters are tweened at a
// time from the bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/pixelservices/HostServiceTable.h"
#include "media/NLPixMap.h"
#include "media/NLTweener.h"
#include "media/pixelservices/PluginHost.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLPreset.h"
#include "support/FakeDocument.h"
#include "toolbox/ComponentRegistry.h"

namespace {

int32_t Silent(MQComponentCall* call, void*) {
  return call->selector == kMQOpen || call->selector == kMQClose || call->selector == kMQCanDo
             ? 0
             : kMQBadSelector;
}

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
  // A small size mostly, sometimes any 32-bit value.
  int32_t Size() {
    const uint8_t b = Byte();
    return b < 224 ? int32_t(b) : Word();
  }
  // Bytes of exactly the size asked (at most 4096).
  std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> out(std::min<size_t>(size, 4096));
    for (auto& b : out) b = Byte();
    return out;
  }
};

// The document of every run, kept (with its header and composition) until
// the process ends.
testsupport::FakeDocument* TheDocument() {
  static testsupport::FakeDocument* document = [] {
    auto* d = new testsupport::FakeDocument("/tmp/fuzz.mtq");
    SetCurrentDocument(d);
    uint8_t settings[kSettingsBlockSize] = {};
    settings[352] = 0xD0, settings[353] = 0x02;  // 720
    settings[356] = 0xE0, settings[357] = 0x01;  // 480
    d->header = new NLHeader(d, settings);
    d->top = new NLNInputFilter();
    d->top->AddTracks(2, 1);
    toolbox::ComponentResource resource;
    resource.type = kMQEffectPluginType;
    resource.subtype = kMQPluginOneInput;
    resource.manufacturer = FOUR_CHAR("MNTQ");
    resource.name = "Silent";
    toolbox::ComponentRegistry::Instance().Register(resource, &Silent);
    media::InstallHostServices();
    media::InstallTweener();
    return d;
  }();
  return document;
}

template <class Proc>
Proc At(const NLFilter& effect, int index) {
  return reinterpret_cast<Proc>(effect.GetHostTable().entries[index]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheDocument()->notices.clear();
  media::ResetCallbacks();
  NLOneInputFilter effect(nullptr, "Silent", 0);
  MQAttributeRecord record{0x10000, 0x10000, 0, 0, 480, 720, 0, 0, 0};
  effect.SetAttributeRecord(1, &record);
  const auto e = reinterpret_cast<MQEffectRef>(&effect);
  Reader in{data, size};
  std::vector<void*> handed;  // what the host gave out
  auto object = [&]() -> void* {
    const uint8_t pick = in.Byte();
    if (pick < 128 && !handed.empty()) return handed[pick % handed.size()];
    if (pick < 192) return reinterpret_cast<void*>(intptr_t(in.Word()));
    return nullptr;
  };
  // Texts end where the call interface says they do; their length (past
  // 255 too) and bytes are the input's. Null now and then.
  auto text = [&](std::vector<uint8_t>& storage) -> const char* {
    const uint8_t length = in.Byte();
    if (length == 255) return nullptr;
    storage = in.Bytes(size_t(length) + (length > 200 ? 100 : 0));
    storage.push_back(0);
    return reinterpret_cast<const char*>(storage.data());
  };
  const char* names[] = {"A", "B", "Text", "Block"};
  for (int step = 0; step < 64 && in.n > 0; ++step) {
    std::vector<uint8_t> t1, value;
    const char* name = names[in.Byte() % 4];
    switch (in.Byte() % 16) {
      case 0: {  // a parameter of any type with a default of any size
        // The default holds what its type needs (a block the size it is
        // said to have, a text its terminator): the size of a block and
        // the type are the input's.
        const int16_t type = int16_t(in.Byte() % 11);
        value = in.Bytes(size_t(std::max(0, in.Size())));
        value.resize(std::max<size_t>(value.size(), 12));
        if (type == kParamText) value.back() = 0;
        int32_t blockSize = (in.Byte() & 1) ? in.Size() : int32_t(value.size());
        if (blockSize > int32_t(value.size())) value.resize(size_t(std::min(blockSize, 1 << 16)));
        if (blockSize > int32_t(value.size())) blockSize = int32_t(value.size());
        At<MQHostDefineParameterProc>(effect, 0)(e, name, type, int16_t(in.Byte()),
                                                 value.empty() ? nullptr : value.data(),
                                                 &blockSize, nullptr);
        break;
      }
      case 1: {  // a value into a buffer of the capacity given
        value.resize(size_t(std::max(0, std::min(in.Size(), 4096))));
        At<MQHostGetParameterValueProc>(effect, 2)(e, name, in.Word(),
                                                   value.empty() ? nullptr : value.data(),
                                                   int32_t(value.size()));
        break;
      }
      case 2: {  // a value of the size given
        value = in.Bytes(size_t(std::max(0, in.Size())));
        At<MQHostSetParameterValueProc>(effect, 3)(e, name, in.Word() % 1000,
                                                   value.empty() ? nullptr : value.data(),
                                                   int32_t(value.size()));
        break;
      }
      case 3: {
        MQPixMapRef map = At<MQHostNewPixMapProc>(effect, 17)(int16_t(in.Byte() % 7), in.Size(),
                                                              in.Size(), 0);
        if (map) handed.push_back(map);
        break;
      }
      case 4:
        At<MQHostDisposeProc>(effect, 18)(object());
        break;
      case 5: {
        void* block = At<MQHostNewBlockProc>(effect, 15)(e, in.Size());
        if (block) handed.push_back(block);
        break;
      }
      case 6:
        At<MQHostDisposeProc>(effect, 16)(object());
        break;
      case 7: {
        std::vector<char> buffer(size_t(in.Byte()));
        At<MQHostGetDisplayNameProc>(effect, 14)(e, buffer.empty() ? nullptr : buffer.data(),
                                                 in.Size());
        break;
      }
      case 8: {
        std::vector<uint8_t> t2, t3, t4;
        At<MQHostShowMessageProc>(effect, 62)(text(t1), text(t2), text(t3), text(t4));
        break;
      }
      case 9: {
        char* names28 = nullptr;
        MQSettingsNamesRecord r{};
        if (At<MQHostGetSettingsNamesProc>(effect, 28)(e, &names28, &r, in.Word()) == 0)
          handed.push_back(names28);
        break;
      }
      case 10: {
        MQBufferDescriptor d{};
        At<MQHostDescribeBufferProc>(effect, 26)(int16_t(in.Byte() % 3), object(), &d);
        break;
      }
      case 11: {
        int16_t kind = int16_t(in.Byte() % 4);
        MQAttributeRecord override{in.Word(), in.Word(), int16_t(in.Word()), 0, 0, 0, 0, 0, 0};
        const intptr_t got = At<MQHostFetchInputProc>(effect, 10)(
            e, in.Byte() % 4, int16_t(in.Byte() % 13), &kind, in.Word(), in.Word(),
            (in.Byte() & 1) ? &override : nullptr);
        if (got && kind == 2) handed.push_back(reinterpret_cast<void*>(got));
        break;
      }
      case 12:
        At<MQHostSetTrackAttributeProc>(effect, 12)(e, int16_t(in.Byte() % 3),
                                                    int16_t(in.Byte() % 6),
                                                    intptr_t(object()));
        break;
      case 13:
        At<MQHostSetSharedValueProc>(effect, 73)(e, intptr_t(in.Word()));
        break;
      case 14: {
        const MQColorRecord colour{uint32_t(in.Byte() % 6), {uint16_t(in.Word()), 0, 0}, 0};
        const MQRect rect{int16_t(in.Word()), int16_t(in.Word()), int16_t(in.Word()),
                          int16_t(in.Word())};
        At<MQHostFillRectProc>(effect, 84)(reinterpret_cast<MQPixMapRef>(object()), &colour,
                                           &rect);
        break;
      }
      default: {
        value = in.Bytes(size_t(std::max(0, in.Size())));
        At<MQHostEditKeyFrameProc>(effect, 46)(e, text(t1), in.Word(),
                                               value.empty() ? nullptr : value.data(),
                                               int32_t(value.size()));
        break;
      }
    }
    // The output frame is the renderer's: taken at once.
    for (int kind = 1; kind <= 2; ++kind) {
      int16_t code = 0;
      intptr_t output = 0;
      effect.GetAttribute(kind, &code, &output);
      if (code == 2 && output) DisposeEffectFrame(reinterpret_cast<PixMapHandle>(output));
      effect.SetAttribute(kind, 0, 0);
    }
    // Objects the host took back or disposed of are no longer handed out.
    std::vector<void*> live;
    for (void* h : handed)
      if (media::Objects().Find(h, nullptr)) live.push_back(h);
    handed.swap(live);
  }
  effect.EvaluateParametersAt(in.Word());
  media::ResetCallbacks();
  return 0;
}
