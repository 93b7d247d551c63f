/*
 * Lets an effect component run as a host plug-in by translating between their two ways of holding
 * parameters. The constructor reads the effect's description once into a list that the other
 * methods work from: DefinePages registers each parameter with the host under its name, and
 * SettingsAt later asks for values by the same names and packs them into an atom container.
 * RenderVideo prepares the effect with those settings, gathers or makes the source maps, lets the
 * effect draw and hands the result to the host. Host functions are looked up by number on each
 * call.
 */
#include "PluginForm.h"

#include <algorithm>
#include <cstring>

#include "mqsdk/Atoms.h"
#include "plugin_abi/MQHostEntries.h"

namespace mqfx {
namespace {

using mqsdk::Atom;

constexpr int16_t kFrame = 2;
constexpr size_t kTextBytes = 256;  // a text parameter's value with its terminator

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "#") + item;
  return out;
}

// The host's pixels of a 32-bit map as the effect reads them; width 0 when
// the map is not one.
MQBufferDescriptor PixelsOf(const mqsdk::Host& host, MQPixMapRef map) {
  // Every failure gives an empty descriptor, so callers need only test base. The bounds are passed
  // on as a width and a height.
  auto describe = host.Entry<MQHostDescribeBufferProc>(26);
  MQBufferDescriptor d{};
  if (!map || !describe || describe(kMQBufferPixels, map, &d) != 0 || !d.base ||
      d.bitsPerPixel != 32 || d.right <= d.left || d.bottom <= d.top)
    return MQBufferDescriptor{};
  return mqsdk::DescribePixels(d.base, d.right - d.left, d.bottom - d.top, d.rowBytes);
}

}  // namespace

std::vector<FormParameter> FormParameters(mqsdk::EffectComponent& effect) {
  std::vector<FormParameter> out;
  const std::vector<uint8_t>& bytes = effect.Description();
  const std::optional<Atom> root = mqsdk::ReadAtomContainer(bytes.data(), bytes.size());
  if (!root) return out;
  std::vector<int32_t> perPage;
  // Parameters are numbered from 1 without gaps; the first missing number ends the list.
  for (int32_t id = 1;; ++id) {
    const Atom* parm = root->Find(kMQAtomParameter, id);
    if (!parm) break;
    FormParameter p;
    auto number = [&](uint32_t type, int32_t fallback) {
      const Atom* a = parm->Find(type, 1);
      return a && a->I32() ? *a->I32() : fallback;
    };
    if (const Atom* name = parm->Find(kMQAtomName, 1)) p.name = name->Text();
    p.atom = uint32_t(number(kMQAtomSettingsType, 0));
    p.kind = uint32_t(number(kMQAtomKind, 0));
    p.minimum = number(kMQAtomMinimum, 0);
    p.maximum = number(kMQAtomMaximum, 0);
    if (const Atom* d = parm->Find(kMQAtomDefault, 1)) {
      // A colour default is three big-endian 16-bit values, 6 bytes in all; data of another size
      // is not taken as a colour.
      if (p.kind == kMQKindColour && d->data.size() == 6)
        p.colour = {mqsdk::GetU16BE(d->data.data()), mqsdk::GetU16BE(d->data.data() + 2),
                    mqsdk::GetU16BE(d->data.data() + 4)};
      else if (p.kind == kMQKindText)
        p.text = d->Text();
      else if (d->I32())
        p.number = *d->I32();
    }
    for (int32_t k = 1; const Atom* item = parm->Find(kMQAtomItem, k); ++k)
      p.items.push_back(item->Text());
    p.page = std::clamp(number(kMQAtomPanel, 0), 0, 254) + 1;
    if (perPage.size() < size_t(p.page)) perPage.resize(size_t(p.page), 0);
    const int32_t k = perPage[size_t(p.page - 1)]++;
    // The page goes in the high byte and the item in the low one: the third parameter of panel 0
    // has page 1 and k = 2, so 1 << 8 | 8 = 264.
    p.controlID = int16_t(p.page << 8 | (3 * k + 2));
    out.push_back(std::move(p));
  }
  return out;
}

// One pass with a flag for being inside a style, where nothing but '>' counts. A backslash outside
// a style makes the next character literal; one at the very end is kept. An unclosed style drops
// the rest. For example, <12>x\<y gives x<y.
std::string PlainText(std::string_view runList) {
  std::string out;
  bool inStyle = false;
  for (size_t i = 0; i < runList.size(); ++i) {
    const char c = runList[i];
    if (inStyle) {
      inStyle = c != '>';
    } else if (c == '<') {
      inStyle = true;
    } else if (c == '\\' && i + 1 < runList.size()) {
      out += runList[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// Escapes the three marks so that PlainText gives back the same text: a<b becomes a\<b.
std::string AsRunList(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<' || c == '>' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

PluginForm::PluginForm(std::unique_ptr<mqsdk::EffectComponent> effect) : effect_(std::move(effect)) {
  if (effect_) parameters_ = FormParameters(*effect_);
}

// Without an effect no selector is accepted; RenderVideo counts on this, as it uses the effect
// untested.
bool PluginForm::Implements(int16_t selector) const {
  return effect_ &&
         (selector == kMQSetup || selector == kMQDefinePages || selector == kMQRenderVideo);
}

int32_t PluginForm::DefinePages(mqsdk::Host& host) {
  auto define = host.Entry<MQHostDefineParameterProc>(0);
  auto attribute = host.Entry<MQHostSetControlAttributeProc>(43);
  if (!define || !attribute) return kMQHostNotProvided;
  const MQEffectRef e = host.Effect();
  for (const FormParameter& p : parameters_) {
    const char* name = p.name.c_str();
    int32_t status = 0;
    if (p.kind == kMQKindNumber) {
      status = define(e, name, kMQParamLong, p.controlID, &p.number, nullptr, nullptr);
      const int32_t range[2] = {p.minimum, p.maximum};
      if (status >= 0) attribute(e, name, 0, 1, reinterpret_cast<intptr_t>(range));
    } else if (p.kind == kMQKindSwitch) {
      const uint8_t on = p.number != 0 ? 1 : 0;
      status = define(e, name, kMQParamBool, p.controlID, &on, nullptr, nullptr);
    } else if (p.kind == kMQKindColour) {
      const uint16_t rgb[3] = {p.colour.red, p.colour.green, p.colour.blue};
      status = define(e, name, kMQParamColour, p.controlID, rgb, nullptr, nullptr);
    } else if (p.kind == kMQKindChoice || p.kind == kMQKindText) {
      // A choice is held as its item's text, as the combo box shows it.
      char value[kTextBytes] = {};
      // A choice's default is an index; the cast turns a negative one into a huge number, so
      // anything outside the list gives an empty text.
      const std::string text =
          p.kind == kMQKindText ? AsRunList(p.text)
          : size_t(p.number) < p.items.size() ? p.items[size_t(p.number)]
                                              : std::string();
      // At most 255 bytes are copied into the zeroed buffer, so a terminator remains.
      std::memcpy(value, text.data(), std::min(text.size(), kTextBytes - 1));
      status = define(e, name, kMQParamText, p.controlID, value, nullptr, nullptr);
      if (status >= 0 && p.kind == kMQKindChoice) {
        const std::string items = Joined(p.items);
        attribute(e, name, 0, 4, reinterpret_cast<intptr_t>(items.c_str()));
      }
    }
    // Positive statuses count as success; the first negative one stops, leaving the earlier
    // parameters defined.
    if (status < 0) return status;
  }
  return 0;
}

std::vector<uint8_t> PluginForm::SettingsAt(mqsdk::Host& host, int32_t time) const {
  auto value = host.Entry<MQHostGetParameterValueProc>(2);
  const MQEffectRef e = host.Effect();
  auto read = [&](const FormParameter& p, void* buffer, int32_t capacity) {
    return value && value(e, p.name.c_str(), time, buffer, capacity) == 0;
  };
  Atom root;
  for (const FormParameter& p : parameters_) {
    if (p.kind == kMQKindNumber) {
      int32_t n = p.number;
      // A failed read may have touched the buffer, so the default is put back. The clamp below
      // needs minimum <= maximum.
      if (!read(p, &n, sizeof n)) n = p.number;
      root.AddI32(p.atom, 1, std::clamp(n, p.minimum, p.maximum));
    } else if (p.kind == kMQKindSwitch) {
      uint8_t on = p.number != 0;
      if (!read(p, &on, sizeof on)) on = p.number != 0;
      root.AddI32(p.atom, 1, on != 0 ? 1 : 0);
    } else if (p.kind == kMQKindColour) {
      const uint16_t fallback[3] = {p.colour.red, p.colour.green, p.colour.blue};
      uint16_t rgb[3];
      if (!read(p, rgb, sizeof rgb)) std::memcpy(rgb, fallback, sizeof rgb);
      std::vector<uint8_t> bytes;
      for (uint16_t c : rgb) mqsdk::PutU16BE(bytes, c);
      root.AddData(p.atom, 1, std::move(bytes));
    } else if (p.kind == kMQKindChoice || p.kind == kMQKindText) {
      char text[kTextBytes + 1] = {};  // a terminator past what the host may write
      const bool got = read(p, text, int32_t(kTextBytes));
      const std::string shown(text, strnlen(text, kTextBytes));
      if (p.kind == kMQKindText) {
        root.AddText(p.atom, 1, got ? PlainText(shown) : p.text);
      } else {
        // The text is turned back into an index: with items A and B, B gives 1. An unknown text
        // gives the default, and of equal items the first wins.
        const auto at = std::find(p.items.begin(), p.items.end(), shown);
        root.AddI32(p.atom, 1,
                    got && at != p.items.end() ? int32_t(at - p.items.begin()) : p.number);
      }
    }
  }
  return mqsdk::WriteAtomContainer(root);
}

int32_t PluginForm::RenderVideo(mqsdk::Host& host) {
  const MQEffectRef e = host.Effect();
  auto localTime = host.Entry<MQHostEffectProc>(6);
  auto length = host.Entry<MQHostEffectProc>(34);
  auto fetch = host.Entry<MQHostFetchInputProc>(10);
  auto frameSize = host.Entry<MQHostWordPairProc>(9);
  auto frameRect = host.Entry<MQHostGetFrameRectProc>(11);
  auto output = host.Entry<MQHostSetTrackAttributeProc>(12);
  auto newMap = host.Entry<MQHostNewPixMapProc>(17);
  auto dispose = host.Entry<MQHostDisposeProc>(18);
  // Checked together before anything is fetched, so this return has no maps to dispose.
  if (!localTime || !length || !fetch || !frameSize || !frameRect || !output || !newMap ||
      !dispose)
    return kMQHostNotProvided;
  const int32_t time = localTime(e);
  const std::vector<uint8_t> settings = SettingsAt(host, time);
  if (int32_t status = effect_->Prepare(settings.data(), settings.size(), kMQEffectModeRender))
    return status;

  // The sources the effect takes, each the input's frame at the time; a
  // missing one is a clear frame of the other's (or the programme's) size.
  const int32_t sources = effect_->Sources();
  MQPixMapRef maps[2] = {nullptr, nullptr};
  auto release = [&] {
    for (MQPixMapRef& m : maps)
      if (m) dispose(m), m = nullptr;
  };
  for (int32_t i = 0; i < std::min<int32_t>(sources, 2); ++i) {
    int16_t code = kFrame;
    // The kind is passed by address and tested again afterwards: the answer is used as a map only
    // if the kind is still kFrame.
    const intptr_t answer = fetch(e, i + 1, 1, &code, time, 1, nullptr);
    if (answer && code == kFrame) maps[i] = reinterpret_cast<MQPixMapRef>(answer);
  }
  int32_t width = 0, height = 0;
  for (MQPixMapRef m : maps)
    if (const MQBufferDescriptor d = PixelsOf(host, m); d.base && width == 0)
      width = d.right, height = d.bottom;
  if (width == 0) {
    // The composition's frame, else the programme's frame size.
    int32_t rect[4] = {};
    // The rectangle holds left, right, top, bottom: 0, 720, 0, 576 gives 720 by 576.
    if (frameRect(e, 0, rect) == 0 && rect[1] > rect[0] && rect[3] > rect[2]) {
      width = rect[1] - rect[0], height = rect[3] - rect[2];
    } else if (frameSize(e, &width, &height) != 0 || width <= 0 || height <= 0) {
      release();
      return kMQHostBadParameter;
    }
  }
  // An effect with no source still needs one map to draw on.
  const int32_t needed = std::max<int32_t>(sources, 1);
  for (int32_t i = 0; i < needed; ++i) {
    // A fetched map that PixelsOf rejects is disposed and replaced by a new one of the chosen
    // size.
    if (maps[i] && PixelsOf(host, maps[i]).base) continue;
    if (maps[i]) dispose(maps[i]);
    maps[i] = newMap(5, width, height, 0);
    const MQBufferDescriptor d = PixelsOf(host, maps[i]);
    if (!d.base) {
      release();
      return mqsdk::kOutOfMemory;
    }
    // Row by row, because rowBytes may be larger than the visible width.
    for (int32_t y = 0; y < d.bottom; ++y)
      std::memset(d.base + intptr_t(y) * d.rowBytes, 0, size_t(d.right) * 4);
  }

  // The effect draws over the first source's frame, which goes out.
  const MQBufferDescriptor a = PixelsOf(host, maps[0]);
  const MQBufferDescriptor b = sources >= 2 ? PixelsOf(host, maps[1]) : MQBufferDescriptor{};
  const int32_t span = length(e);
  // The first source, when there is one, and the destination are the same pixels, so the effect
  // reads and overwrites them in place. The time is kept at 0 or more and the length at 1 or more.
  const MQEffectFrame frame{sources >= 1 ? &a : nullptr, sources >= 2 ? &b : nullptr, &a,
                            std::max<int32_t>(time, 0), std::max<int32_t>(span, 1)};
  const int32_t status = effect_->RenderFrame(&frame);
  // Taken out of maps first so that release disposes only the second map. The result is disposed
  // here if drawing failed, otherwise passed to the host.
  MQPixMapRef result = maps[0];
  maps[0] = nullptr;
  release();
  if (status != 0) {
    dispose(result);
    return status;
  }
  return output(e, 1, kFrame, reinterpret_cast<intptr_t>(result));
}

}  // namespace mqfx
