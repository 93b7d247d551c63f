/*
 * Turns an effect's description atoms into a list of typed parameters, then reads and writes
 * values for that list in a settings container. ReadParameterDescription comes first, and the
 * value vectors match its parameters by position. In the settings, a value is a top-level leaf
 * whose type is the parameter's atom and whose id is 1, held as big-endian bytes or plain text.
 * Parameters that cannot be used are dropped from the list, and stored values that do not fit give
 * way to the default.
 */
#include "movie/EffectParameters.h"

#include <algorithm>

#include "plugin_abi/MQEffectComponent.h"
#include "toolbox/ByteOrder.h"

namespace movie {
namespace {

// A leaf's bytes; false for a missing atom or one with children.
bool LeafBytes(QTAtomContainer c, QTAtom parent, uint32_t type, QTAtomID id, std::string* out) {
  // Both lookups must succeed before *out is touched, so a caller's string survives a failure.
  QTAtom a = QTFindChildByID(c, parent, type, id, nullptr);
  if (!a) return false;
  int32_t size = 0;
  Ptr data = nullptr;
  if (QTGetAtomDataPtr(c, a, &size, &data) != noErr || size < 0) return false;
  out->assign(data, size_t(size));
  return true;
}

// Takes exactly 4 bytes and leaves *out alone otherwise, so callers can ignore the result for an
// optional field and keep the value it had.
bool LeafI32(QTAtomContainer c, QTAtom parent, uint32_t type, int32_t* out) {
  std::string bytes;
  if (!LeafBytes(c, parent, type, 1, &bytes) || bytes.size() != 4) return false;
  *out = toolbox::ReadI32BE(reinterpret_cast<const uint8_t*>(bytes.data()));
  return true;
}

// The limit counts bytes, and is the same one EffectValueFits holds text to.
std::string Cut(std::string s) {
  if (s.size() > kMaxEffectText) s.resize(kMaxEffectText);
  return s;
}

// The value as its atom holds it; false when the bytes do not fit the kind.
bool DecodeValue(uint32_t kind, const std::string& bytes, EffectValue* v) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (kind == kMQKindColour) {
    if (bytes.size() != 6) return false;
    // Red, green and blue as 16 bits each: the bytes FF FF 00 00 80 00 give 65535, 0 and 32768.
    v->colour = {toolbox::ReadU16BE(p), toolbox::ReadU16BE(p + 2), toolbox::ReadU16BE(p + 4)};
  } else if (kind == kMQKindText) {
    v->text = Cut(bytes);
  } else {
    // Numbers, switches and choices share this signed form, so FF FF FF FE reads as -2. Ranges are
    // left to EffectValueFits.
    if (bytes.size() != 4) return false;
    v->number = toolbox::ReadI32BE(p);
  }
  return true;
}

// The inverse of DecodeValue, with the layouts kept in step; text is written at its full length,
// without a cut.
std::vector<uint8_t> EncodeValue(uint32_t kind, const EffectValue& v) {
  std::vector<uint8_t> out;
  if (kind == kMQKindColour) {
    toolbox::PutU16BE(out, v.colour.red);
    toolbox::PutU16BE(out, v.colour.green);
    toolbox::PutU16BE(out, v.colour.blue);
  } else if (kind == kMQKindText) {
    out.assign(v.text.begin(), v.text.end());
  } else {
    toolbox::PutU32BE(out, uint32_t(v.number));
  }
  return out;
}

// Needed because DecodeValue and EncodeValue treat a kind they do not recognise as a 4-byte
// number.
bool KnownKind(uint32_t kind) {
  return kind == kMQKindNumber || kind == kMQKindSwitch || kind == kMQKindChoice ||
         kind == kMQKindColour || kind == kMQKindText;
}

}  // namespace

bool EffectValueFits(const EffectParameter& p, const EffectValue& v) {
  if (p.kind == kMQKindSwitch) return v.number == 0 || v.number == 1;
  // Choices count from 0: with three items, 0 to 2 fit and 3 does not.
  if (p.kind == kMQKindChoice) return v.number >= 0 && size_t(v.number) < p.items.size();
  if (p.kind == kMQKindNumber) return v.number >= p.minimum && v.number <= p.maximum;
  if (p.kind == kMQKindText) return v.text.size() <= kMaxEffectText;
  return true;
}

OSErr ReadParameterDescription(QTAtomContainer description, EffectParameterDescription* out) {
  if (!out) return paramErr;
  *out = EffectParameterDescription{};
  if (OSErr err = QTCheckAtomContainer(description); err != noErr) return err;
  const int16_t count =
      QTCountChildrenOfType(description, kParentAtomIsContainer, kMQAtomParameter);
  // Too many parameters refuse the whole description, while a single bad one is only skipped. *out
  // is already cleared, so it is empty on this return.
  if (count > kMaxEffectParameters) return invalidAtomContainerErr;
  for (int16_t i = 1; i <= count; ++i) {
    QTAtom parm =
        QTFindChildByIndex(description, kParentAtomIsContainer, kMQAtomParameter, i, nullptr);
    if (!parm) continue;
    EffectParameter p;
    int32_t atom = 0, kind = 0;
    std::string name;
    if (!LeafI32(description, parm, kMQAtomSettingsType, &atom) ||
        !LeafI32(description, parm, kMQAtomKind, &kind) ||
        !LeafBytes(description, parm, kMQAtomName, 1, &name) || !KnownKind(uint32_t(kind)))
      continue;  // a parameter we cannot show is left out
    p.atom = uint32_t(atom);
    p.kind = uint32_t(kind);
    p.name = Cut(name);
    LeafI32(description, parm, kMQAtomPanel, &p.panel);
    if (p.kind == kMQKindNumber) {
      // Either bound may be missing and then keeps its initial value; a range that ends up
      // reversed drops the parameter.
      LeafI32(description, parm, kMQAtomMinimum, &p.minimum);
      LeafI32(description, parm, kMQAtomMaximum, &p.maximum);
      if (p.maximum < p.minimum) continue;
    }
    if (p.kind == kMQKindChoice) {
      const int16_t items = QTCountChildrenOfType(description, parm, kMQAtomItem);
      if (items <= 0 || items > kMaxEffectParameters) continue;
      for (int16_t k = 0; k < items; ++k) {
        std::string item;
        // Item ids start at 1 and values at 0, so value k picks the item with id k + 1. Stopping
        // at a gap leaves the list short, and the size test below then drops the parameter.
        if (!LeafBytes(description, parm, kMQAtomItem, QTAtomID(k + 1), &item)) break;
        p.items.push_back(Cut(item));
      }
      if (p.items.size() != size_t(items)) continue;  // ids are 1..n without gaps
    }
    std::string dflt;
    EffectValue v;
    // A default must decode and fit. A number with range 10 to 20 and a stored default of 50
    // starts at 10; the other kinds keep the initial EffectValue.
    if (LeafBytes(description, parm, kMQAtomDefault, 1, &dflt) && DecodeValue(p.kind, dflt, &v) &&
        EffectValueFits(p, v))
      p.defaultValue = v;
    else if (p.kind == kMQKindNumber)
      p.defaultValue.number = p.minimum;
    out->parameters.push_back(std::move(p));
  }
  const int16_t panels =
      QTCountChildrenOfType(description, kParentAtomIsContainer, kMQAtomPanelName);
  for (int16_t k = 1; k <= panels && k <= kMaxEffectParameters; ++k) {
    std::string name;
    // Stops at the first missing id, so panels[k] is always the name with id k + 1.
    if (!LeafBytes(description, kParentAtomIsContainer, kMQAtomPanelName, k, &name)) break;
    out->panels.push_back(Cut(name));
  }
  // A parameter on a panel that has no name goes on the first.
  for (EffectParameter& p : out->parameters)
    if (p.panel < 0 || size_t(p.panel) >= std::max<size_t>(1, out->panels.size())) p.panel = 0;
  return noErr;
}

std::vector<EffectValue> ReadEffectValues(const EffectParameterDescription& description,
                                          QTAtomContainer settings) {
  std::vector<EffectValue> values;
  // An unreadable container is no error here: every parameter simply gets its default.
  const bool readable = QTCheckAtomContainer(settings) == noErr;
  for (const EffectParameter& p : description.parameters) {
    EffectValue v = p.defaultValue;
    std::string bytes;
    // Decoded into a separate value, so one that decodes but does not fit never replaces the
    // default.
    EffectValue read;
    if (readable && LeafBytes(settings, kParentAtomIsContainer, p.atom, 1, &bytes) &&
        DecodeValue(p.kind, bytes, &read) && EffectValueFits(p, read))
      v = read;
    values.push_back(std::move(v));
  }
  return values;
}

// Values go in one by one without a range check, and the first error ends the loop with the
// earlier ones already written.
OSErr WriteEffectValues(const EffectParameterDescription& description,
                        const std::vector<EffectValue>& values, QTAtomContainer settings) {
  if (values.size() != description.parameters.size()) return paramErr;
  if (OSErr err = QTCheckAtomContainer(settings); err != noErr) return err;
  for (size_t i = 0; i < values.size(); ++i) {
    const EffectParameter& p = description.parameters[i];
    const std::vector<uint8_t> bytes = EncodeValue(p.kind, values[i]);
    QTAtom a = QTFindChildByID(settings, kParentAtomIsContainer, p.atom, 1, nullptr);
    OSErr err = noErr;
    if (a) {
      err = QTSetAtomData(settings, a, int32_t(bytes.size()), bytes.data());
      if (err == notLeafAtomErr) {  // a parent in the way: replaced whole
        err = QTRemoveAtom(settings, a);
        // Clearing the atom sends control to the insertion below, which runs only if the removal
        // succeeded.
        a = 0;
      }
    }
    if (!a && err == noErr)
      err = QTInsertChild(settings, kParentAtomIsContainer, p.atom, 1, 0, int32_t(bytes.size()),
                          bytes.data(), nullptr);
    if (err != noErr) return err;
  }
  return noErr;
}

}  // namespace movie
