// Parameter descriptions (from modules) and effect settings (from saved
// projects): the program's reader and writer, and the effects' own settings
// reader in the SDK. The first byte says which the rest is: its top bit set
// for a description, else settings of the effect its low two bits pick.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "HostEffects.h"
#include "movie/EffectParameters.h"

namespace {

Handle ToHandle(const uint8_t* data, size_t size) {
  Handle h = NewHandle(Size(size));
  if (h && size) std::memcpy(*h, data, size);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0];
  ++data;
  --size;
  static const uint32_t kTypes[] = {mqfx::kEdgeWipe, mqfx::kColourTint, mqfx::kBlur,
                                    mqfx::kDipToColour};
  auto effect = mqfx::MakeHostEffect(kTypes[which % 4]);

  if (which & 0x80) {
    // A description as a module might give it.
    Handle h = ToHandle(data, size);
    movie::EffectParameterDescription d;
    if (movie::ReadParameterDescription(h, &d) == noErr) {
      for (const movie::EffectParameter& p : d.parameters) {
        if (!movie::EffectValueFits(p, p.defaultValue)) __builtin_trap();
        if (p.panel < 0 || size_t(p.panel) >= std::max<size_t>(1, d.panels.size()))
          __builtin_trap();
      }
    }
    DisposeHandle(h);
    return 0;
  }

  // Settings as a project might hold them, read against a real description.
  const std::vector<uint8_t>& bytes = effect->Description();
  Handle description = ToHandle(bytes.data(), bytes.size());
  movie::EffectParameterDescription d;
  if (movie::ReadParameterDescription(description, &d) != noErr) __builtin_trap();
  Handle settings = ToHandle(data, size);
  const std::vector<movie::EffectValue> values = movie::ReadEffectValues(d, settings);
  for (size_t i = 0; i < values.size(); ++i)
    if (!movie::EffectValueFits(d.parameters[i], values[i])) __builtin_trap();
  if (QTCheckAtomContainer(settings) == noErr) {
    if (movie::WriteEffectValues(d, values, settings) != noErr) __builtin_trap();
    if (QTCheckAtomContainer(settings) != noErr) __builtin_trap();
    if (movie::ReadEffectValues(d, settings) != values) __builtin_trap();
  }
  DisposeHandle(settings);
  DisposeHandle(description);

  const int32_t r = effect->Prepare(data, size, kMQEffectModeRender);
  if (r != 0 && r != kMQEffectBadSettings) __builtin_trap();
  if (std::optional<mqsdk::Atom> root = mqsdk::ReadAtomContainer(data, size)) {
    const std::vector<uint8_t> again = mqsdk::WriteAtomContainer(*root);
    if (!mqsdk::ReadAtomContainer(again.data(), again.size())) __builtin_trap();
  }
  return 0;
}
