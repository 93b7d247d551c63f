#pragma once
// Reads one named section of an x86-64 ELF file (a module) as bytes, without
// loading the file: the program lists effects and builds their pages from
// modules whose code never runs until an effect opens its component. Every
// offset, size and index of the file is checked; damage answers resNotFound
// and nothing past the bytes is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/ToolboxTypes.h"

namespace toolbox {

// Section that carries a module's compiled resource table.
constexpr char kModuleResourceSection[] = ".mq_rsrc";

// Files larger than this are not modules of ours.
constexpr size_t kMaxModuleFileSize = size_t(256) << 20;

// noErr and the section's bytes; resNotFound for a file that is not a
// 64-bit little-endian ELF, is damaged, or has no such section (or one
// without file bytes).
OSErr ReadElfSection(const uint8_t* bytes, size_t size, std::string_view name,
                     std::vector<uint8_t>* out);
// The same from a file: fnfErr when it cannot be read.
OSErr ReadElfSectionFromFile(const std::string& path, std::string_view name,
                             std::vector<uint8_t>* out);

}  // namespace toolbox
