#include "editing/ProjectImportFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "editing/NLProjectEditor.h"
#include "foundation/Failure.h"
#include "movie/MovieErrors.h"

namespace fs = std::filesystem;

namespace projectimport {

std::string FollowShortcut(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  // canonical follows every link on the way and fails for one that leads
  // nowhere (missing target, or a loop).
  fs::path target = fs::canonical(path, error);
  return error ? path : target.string();
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string LastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

OSErr MakeFileSpec(const std::string& path, FSSpec* spec) { return PathToFSSpec(path, spec); }

std::vector<FSSpec> CollectFolderFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    paths.push_back(it->path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<FSSpec> files;
  for (const std::string& entry : paths) {
    std::string path = FollowShortcut(entry);
    if (IsFolder(path)) continue;
    FSSpec spec;
    OSErr result = MakeFileSpec(path, &spec);
    if (result != noErr && result != fnfErr) FailWithError(result);
    files.push_back(spec);
  }
  return files;
}

bool IsStillImageSignature(const unsigned char* bytes, size_t size) {
  auto startsWith = [&](std::initializer_list<unsigned char> magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), bytes);
  };
  return startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||  // PNG
         startsWith({0xFF, 0xD8, 0xFF}) ||                              // JPEG
         startsWith({'G', 'I', 'F', '8'}) ||                            // GIF
         startsWith({'I', 'I', 0x2A, 0x00}) ||                          // TIFF, little-endian
         startsWith({'M', 'M', 0x00, 0x2A}) ||                          // TIFF, big-endian
         // BMP: "BM", the file size, two reserved words of zero.
         (startsWith({'B', 'M'}) && size >= 10 && bytes[6] == 0 && bytes[7] == 0 &&
          bytes[8] == 0 && bytes[9] == 0);
}

bool IsStillImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 16> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  return IsStillImageSignature(head.data(), size_t(std::max<std::streamsize>(in.gcount(), 0)));
}

namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads exactly n bytes at an offset.
bool ReadExactly(const ByteReader& read, uint64_t at, uint8_t* out, size_t n) {
  return read(at, out, n) == n;
}

// The bytes walked at most: a file of more pieces than this is judged by
// these.
constexpr int kMaxPieces = 100000;

// A movie file: atoms, each a 32-bit size (1: a 64-bit size follows; 0: to
// the end of the file) and a type.
bool BeginsAsMovieFile(const uint8_t* head, size_t size) {
  if (size < 8) return false;
  static const char* const kTypes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot", "uuid"};
  for (const char* type : kTypes)
    if (Is(head + 4, type)) return true;
  return false;
}

RefusedFile ClassifyMovieFile(const ByteReader& read, uint64_t fileSize) {
  uint64_t at = 0;
  for (int n = 0; n < kMaxPieces && fileSize - at >= 8; ++n) {
    uint8_t h[16];
    if (!ReadExactly(read, at, h, 8)) return RefusedFile::kDamaged;
    uint64_t atomSize = Be32(h);
    uint64_t header = 8;
    if (atomSize == 0) return RefusedFile::kDamaged;  // runs to the end: nothing is missing
    if (atomSize == 1) {
      if (fileSize - at < 16) return RefusedFile::kCutShort;
      if (!ReadExactly(read, at + 8, h + 8, 8)) return RefusedFile::kDamaged;
      atomSize = Be64(h + 8);
      header = 16;
    }
    if (atomSize < header) return RefusedFile::kDamaged;
    if (atomSize > fileSize - at) return RefusedFile::kCutShort;
    at += atomSize;
  }
  // A few bytes after the last whole atom are the start of one that is missing.
  return at < fileSize && fileSize - at < 8 ? RefusedFile::kCutShort : RefusedFile::kDamaged;
}

// WAVE and AIFF: the container's size against the file's, and the format
// of the samples where the format chunk is among the first bytes.
RefusedFile ClassifySoundFile(const uint8_t* head, size_t size, uint64_t fileSize, bool wave) {
  const uint64_t declared = uint64_t(wave ? Le32(head + 4) : Be32(head + 4)) + 8;
  for (size_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = head + at;
    const uint64_t chunkSize = wave ? Le32(chunk + 4) : Be32(chunk + 4);
    const uint8_t* body = chunk + 8;
    const size_t have = size - at - 8;
    if (wave && Is(chunk, "fmt ") && have >= 16) {
      uint16_t tag = Le16(body);
      if (tag == 0xFFFE && have >= 26) tag = Le16(body + 24);
      const int channels = Le16(body + 2), bits = Le16(body + 14);
      if (tag != 1 || channels > 2 || Le32(body + 4) > 65535 || (bits != 8 && bits != 16))
        return RefusedFile::kUnreadable;
      break;
    }
    if (!wave && Is(chunk, "COMM") && have >= 18) {
      const int channels = Be16(body), bits = Be16(body + 6);
      const bool compressed = Is(head + 8, "AIFC") && have >= 22 && !Is(body + 18, "NONE") &&
                              !Is(body + 18, "twos") && !Is(body + 18, "sowt");
      // The rate's exponent: 65536 Hz and more have 2^16 or more.
      const bool fast = (Be16(body + 8) & 0x7FFF) >= 16383 + 16;
      if (compressed || channels > 2 || fast || (bits != 8 && bits != 16))
        return RefusedFile::kUnreadable;
      break;
    }
    at += size_t(std::min<uint64_t>(8 + chunkSize + (chunkSize & 1), size));
  }
  return declared > fileSize ? RefusedFile::kCutShort : RefusedFile::kDamaged;
}

// A PNG file: after its signature, chunks of a 32-bit length, a type, the
// data and a check; it ends with its IEND chunk.
RefusedFile ClassifyPng(const ByteReader& read, uint64_t fileSize) {
  uint64_t at = 8;
  for (int n = 0; n < kMaxPieces; ++n) {
    uint8_t h[8];
    if (fileSize - at < 12) return RefusedFile::kCutShort;
    if (!ReadExactly(read, at, h, 8)) return RefusedFile::kDamaged;
    const uint64_t length = Be32(h);
    if (length > 0x7FFFFFFF) return RefusedFile::kDamaged;
    if (length + 12 > fileSize - at) return RefusedFile::kCutShort;
    if (Is(h + 4, "IEND")) return RefusedFile::kDamaged;
    at += length + 12;
  }
  return RefusedFile::kDamaged;
}

}  // namespace

RefusedFile ClassifyRefusedFile(const ByteReader& read, uint64_t fileSize) {
  uint8_t head[4096] = {};
  const size_t size = read(0, head, size_t(std::min<uint64_t>(sizeof head, fileSize)));
  if (fileSize == 0) return RefusedFile::kCutShort;  // nothing at all
  if (BeginsAsMovieFile(head, size)) return ClassifyMovieFile(read, fileSize);
  if (size >= 12 && Is(head, "RIFF") && Is(head + 8, "WAVE"))
    return ClassifySoundFile(head, size, fileSize, true);
  if (size >= 12 && Is(head, "FORM") && (Is(head + 8, "AIFF") || Is(head + 8, "AIFC")))
    return ClassifySoundFile(head, size, fileSize, false);
  if (IsStillImageSignature(head, size)) {
    if (head[0] == 0x89) return ClassifyPng(read, fileSize);
    uint8_t tail[2] = {};
    if (head[0] == 0xFF && fileSize >= 2 && ReadExactly(read, fileSize - 2, tail, 2) &&
        !(tail[0] == 0xFF && tail[1] == 0xD9))
      return RefusedFile::kCutShort;  // a JPEG ends with its end-of-image marker
    return RefusedFile::kDamaged;
  }
  return RefusedFile::kUnreadable;
}

long ImportRefusalReason(const std::string& path, long error) {
  // Failures of the content: the file opened, its bytes did not make a movie.
  const bool content = error == kErrImportDamaged || error == resNotFound ||
                       error == badFormat || error == eofErr || error == paramErr ||
                       (error <= -2001 && error >= -2099 && error != dvStreamDamagedErr &&
                        error != kErrNotAMovie) ||
                       (error <= -8960 && error >= -8999);
  if (!content) return error;
  std::ifstream in(path, std::ios::binary);
  std::error_code sizeError;
  const uint64_t fileSize = fs::file_size(path, sizeError);
  if (!in || sizeError) return error;
  auto read = [&in](uint64_t at, uint8_t* out, size_t n) -> size_t {
    in.clear();
    in.seekg(std::streamoff(at));
    in.read(reinterpret_cast<char*>(out), std::streamsize(n));
    return size_t(std::max<std::streamsize>(in.gcount(), 0));
  };
  switch (ClassifyRefusedFile(read, fileSize)) {
    case RefusedFile::kCutShort:
      return kErrImportCutShort;
    case RefusedFile::kDamaged:
      return kErrImportDamaged;
    case RefusedFile::kUnreadable:
      break;
  }
  return kErrImportUnreadable;
}

}  // namespace projectimport
