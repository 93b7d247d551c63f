#pragma once
// Atom containers as plug-ins see them: parameter descriptions and effect
// settings travel as the bytes of a container in its stored (big-endian)
// layout, so a module reads and writes them without the program's code.
// The reader checks every size and count and refuses damage as a whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mqsdk {

struct Atom {
  uint32_t type = 0;
  int32_t id = 0;
  std::vector<uint8_t> data;   // leaves only
  std::vector<Atom> children;  // an atom with children holds no data

  const Atom* Find(uint32_t childType, int32_t childId) const;
  const Atom* FindFirst(uint32_t childType) const;

  // Builders.
  Atom& Add(uint32_t childType, int32_t childId);
  Atom& AddData(uint32_t childType, int32_t childId, std::vector<uint8_t> bytes);
  Atom& AddI32(uint32_t childType, int32_t childId, int32_t value);
  Atom& AddText(uint32_t childType, int32_t childId, std::string_view text);

  std::optional<int32_t> I32() const;  // exactly four bytes
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

// Containers nest at most this deep; deeper data is damage.
constexpr int kMaxAtomDepth = 64;

// The container's top-level atoms under a root; nullopt for damaged bytes.
std::optional<Atom> ReadAtomContainer(const uint8_t* bytes, size_t size);
// The bytes of a container whose root holds root.children.
std::vector<uint8_t> WriteAtomContainer(const Atom& root);

void PutU16BE(std::vector<uint8_t>& out, uint16_t v);
void PutU32BE(std::vector<uint8_t>& out, uint32_t v);
uint16_t GetU16BE(const uint8_t* p);
uint32_t GetU32BE(const uint8_t* p);

}  // namespace mqsdk
