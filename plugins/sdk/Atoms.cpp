/*
 * Converts between a tree of typed, numbered atoms and its big-endian byte form behind a 12-byte
 * container header. Reading goes through ReadAtomContainer, which checks the outer size and the
 * root's type around the recursive ReadAtom; writing goes through WriteAtomContainer and
 * WriteAtom. An atom is stored either as a parent with children or as a leaf with data, decided by
 * its child count. The Add functions build a tree in memory, and the Find functions and I32 take
 * values out of it.
 */
#include "mqsdk/Atoms.h"

namespace mqsdk {
namespace {

constexpr size_t kContainerHeader = 12;
// Size at 0, type at 4, id at 8, child count at 14; the writer sets the other bytes to zero.
constexpr size_t kAtomHeader = 20;
constexpr uint32_t kRootType = 0x7365616E;  // 'sean'

// Reads the atom at [p, p + size) whose header says it is `atomSize` long.
bool ReadAtom(const uint8_t* p, size_t room, int depth, Atom* atom, size_t* used) {
  // The depth limit bounds the recursion, and the room check must precede the header reads.
  if (depth > kMaxAtomDepth || room < kAtomHeader) return false;
  const uint32_t atomSize = GetU32BE(p);
  // The size counts the header itself, so less than 20 would make the subtraction for `left` wrap
  // around.
  if (atomSize < kAtomHeader || atomSize > room) return false;
  atom->type = GetU32BE(p + 4);
  atom->id = int32_t(GetU32BE(p + 8));
  const uint16_t childCount = GetU16BE(p + 14);
  const uint8_t* body = p + kAtomHeader;
  size_t left = atomSize - kAtomHeader;
  if (childCount == 0) {
    atom->data.assign(body, body + left);
  } else {
    atom->children.reserve(childCount);
    for (uint16_t i = 0; i < childCount; ++i) {
      Atom child;
      size_t childUsed = 0;
      // A child may use only what is left of its parent, so it cannot reach past the parent's end.
      if (!ReadAtom(body, left, depth + 1, &child, &childUsed)) return false;
      body += childUsed;
      left -= childUsed;
      atom->children.push_back(std::move(child));
    }
    if (left != 0) return false;  // a parent holds exactly its children
  }
  *used = atomSize;
  return true;
}

// Children take precedence: an atom that has any is written without its data.
void WriteAtom(const Atom& atom, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  PutU32BE(out, 0);  // size, patched below
  PutU32BE(out, atom.type);
  PutU32BE(out, uint32_t(atom.id));
  PutU16BE(out, 0);
  PutU16BE(out, uint16_t(atom.children.size()));
  PutU32BE(out, 0);
  if (atom.children.empty()) {
    out.insert(out.end(), atom.data.begin(), atom.data.end());
  } else {
    for (const Atom& child : atom.children) WriteAtom(child, out);
  }
  // The size is known only after the children are written. A leaf with four data bytes gets 24.
  const uint32_t size = uint32_t(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start + i] = uint8_t(size >> (24 - 8 * i));
}

}  // namespace

void PutU16BE(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  PutU16BE(out, uint16_t(v >> 16));
  PutU16BE(out, uint16_t(v));
}
uint16_t GetU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t GetU32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Looks at direct children only. The pointer is good until the children change.
const Atom* Atom::Find(uint32_t childType, int32_t childId) const {
  for (const Atom& c : children)
    if (c.type == childType && c.id == childId) return &c;
  return nullptr;
}

const Atom* Atom::FindFirst(uint32_t childType) const {
  for (const Atom& c : children)
    if (c.type == childType) return &c;
  return nullptr;
}

// The reference points into a vector, so adding another child to the same parent may invalidate
// it.
Atom& Atom::Add(uint32_t childType, int32_t childId) {
  children.push_back(Atom{childType, childId, {}, {}});
  return children.back();
}

Atom& Atom::AddData(uint32_t childType, int32_t childId, std::vector<uint8_t> bytes) {
  Atom& a = Add(childType, childId);
  a.data = std::move(bytes);
  return a;
}

Atom& Atom::AddI32(uint32_t childType, int32_t childId, int32_t value) {
  std::vector<uint8_t> bytes;
  PutU32BE(bytes, uint32_t(value));
  return AddData(childType, childId, std::move(bytes));
}

Atom& Atom::AddText(uint32_t childType, int32_t childId, std::string_view text) {
  return AddData(childType, childId, std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<int32_t> Atom::I32() const {
  // Data of any length but four is not a number and gives no value.
  if (data.size() != 4) return std::nullopt;
  return int32_t(GetU32BE(data.data()));
}

std::optional<Atom> ReadAtomContainer(const uint8_t* bytes, size_t size) {
  // The smallest container is 12 + 20 = 32 bytes. The container header's content is not examined.
  if (!bytes || size < kContainerHeader + kAtomHeader) return std::nullopt;
  Atom root;
  size_t used = 0;
  if (!ReadAtom(bytes + kContainerHeader, size - kContainerHeader, 0, &root, &used))
    return std::nullopt;
  if (root.type != kRootType) return std::nullopt;
  return root;
}

std::vector<uint8_t> WriteAtomContainer(const Atom& root) {
  std::vector<uint8_t> out(kContainerHeader, 0);
  // Only the children are taken from the argument; type and id are set here.
  Atom r = {kRootType, 1, {}, {}};
  r.children = root.children;
  // An empty root is written as a leaf without data, as the program does.
  WriteAtom(r, out);
  return out;
}

}  // namespace mqsdk
