#include "editing/ProjectImportFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/Failure.h"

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

}  // namespace projectimport
