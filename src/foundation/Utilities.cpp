#include "foundation/Utilities.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/MemoryHelpers.h"
#include "system/DiskSpace.h"
#include "system/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/PString.h"
#include "toolbox/ResourceModule.h"

// ---- Strings and files

int CompareMbcs(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  const int r = std::strcmp(a, b);  // compares as unsigned bytes
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

// A name is taken by anything there, even a dangling link.
bool PathIsTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void MakeFileSpecFromPath(const std::string& path, FSSpec* spec) {
  FSSpec local;
  const OSErr err = PathToFSSpec(path, spec ? spec : &local);
  if (err != fnfErr) FailIfError(err);
}

bool FileSpecExists(const FSSpec* spec) {
  if (!spec) FailWithError(paramErr);
  std::string path;
  FailIfError(FSSpecToPath(*spec, &path));
  return sys::FileExists(path) || sys::FolderExists(path);
}

void MakeFileSpecInFolder(FSSpec* out, const FSSpec* folderOf, const char* name) {
  if (!out || !folderOf || !name) FailWithError(paramErr);
  int32_t dirID = folderOf->parID;
  if (FSSpecIsFolder(*folderOf)) FailIfError(FSSpecDirID(*folderOf, &dirID));
  const Str255 leaf(name);
  const OSErr err = FSMakeFSSpec(folderOf->vRefNum, dirID, leaf, out);
  if (err != fnfErr) FailIfError(err);
}

bool PointInRect32(Point32 point, const Rect32& rect) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
         point.y < rect.bottom;
}

// ---- Disk space

bool GetDiskFreeBytes(const char* root, uint64_t* freeBytes) {
  if (!root || !freeBytes) return false;
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(root, &space) != sys::kNoError) return false;
  *freeBytes = space.freeBytes;
  return true;
}

uint64_t GetFreeDiskKB(const FSSpec* spec) {
  if (!spec) return 0;
  uint64_t bytes = 0;
  // The file may not exist yet: then its folder tells the volume.
  std::string path;
  if (FSSpecToPath(*spec, &path) == noErr && GetDiskFreeBytes(path.c_str(), &bytes))
    return bytes / 1024;
  FSSpec parent;
  if (FSSpecParent(*spec, &parent) == noErr && FSSpecToPath(parent, &path) == noErr &&
      GetDiskFreeBytes(path.c_str(), &bytes))
    return bytes / 1024;
  return 0;
}

bool IsDiskSpaceShort(const FSSpec* spec, uint64_t bytes) {
  return GetFreeDiskKB(spec) < bytes / 1024;
}

// ---- Abort poll

namespace {

UserAbortPoll& UserAbortPollSlot() {
  static UserAbortPoll poll;
  return poll;
}

}  // namespace

void SetUserAbortPoll(UserAbortPoll poll) { UserAbortPollSlot() = std::move(poll); }

bool CheckUserAbort() {
  const UserAbortPoll& poll = UserAbortPollSlot();
  return poll && poll();
}

// ---- Names

void MakeUniqueFileName(std::string& path) {
  if (!PathIsTaken(path)) return;
  const size_t slash = path.rfind('/');
  const size_t leafStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A leading dot ("/x/.hidden") starts the name, not an extension.
  if (dot == std::string::npos || dot <= leafStart) dot = path.size();
  const std::string stem = path.substr(0, dot);
  const std::string extension = path.substr(dot);
  for (long n = 0; n < 999; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + extension;
    if (!PathIsTaken(candidate)) {
      path = std::move(candidate);
      return;
    }
  }
  FailWithError(dupFNErr);
}

namespace {

RandomNumberSource& RandomSourceSlot() {
  static RandomNumberSource source;
  return source;
}

long DefaultRandomNumber() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<long>(generator() & 0x7FFFFFFFu);
}

}  // namespace

void SetRandomNumberSource(RandomNumberSource source) { RandomSourceSlot() = std::move(source); }

long NextRandomNumber() {
  const RandomNumberSource& source = RandomSourceSlot();
  return source ? source() : DefaultRandomNumber();
}

void MakeRandomFileSpec(const char* folder, const char* baseName, const char* extension,
                        FSSpec* spec) {
  if (!folder || !spec) FailWithError(paramErr);
  std::string base = baseName ? baseName : "";
  if (base.size() > 50) base.resize(50);
  std::string ext = extension ? extension : "";
  if (!ext.empty() && ext[0] != '.') ext.insert(0, 1, '.');
  std::string dir = folder;
  if (dir.empty() || dir.back() != '/') dir += '/';

  // Random names collide only by bad luck; a source that keeps answering
  // taken names must end in a failure, not a hang.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::string path = dir + base + "-" + std::to_string(NextRandomNumber()) + ext;
    if (PathIsTaken(path)) continue;
    MakeFileSpecFromPath(path, spec);
    return;
  }
  FailWithError(dupFNErr);
}

namespace {

// The components of a path with "." and empty ones dropped and ".." taken
// back on the text. An absolute path cannot climb above its root; a
// relative one keeps its leading "..".
std::vector<std::string> PathComponents(const std::string& path, bool absolute) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  return parts;
}

}  // namespace

bool MakeRelativePath(const std::string& from, const std::string& to, std::string& out) {
  out.clear();
  const bool fromAbsolute = !from.empty() && from[0] == '/';
  const bool toAbsolute = !to.empty() && to[0] == '/';
  if (fromAbsolute != toAbsolute) return false;

  std::vector<std::string> folders = PathComponents(from, fromAbsolute);
  // `from` names a file; its folders are all but the last component
  // (a trailing '/' says it names a folder itself).
  if (!folders.empty() && from.back() != '/') folders.pop_back();
  const std::vector<std::string> target = PathComponents(to, toAbsolute);

  size_t common = 0;
  while (common < folders.size() && common < target.size() && folders[common] == target[common])
    ++common;
  // Climbing out of a folder reached by ".." would need the current folder's name.
  for (size_t k = common; k < folders.size(); ++k)
    if (folders[k] == "..") return false;

  for (size_t k = common; k < folders.size(); ++k) out += "../";
  for (size_t k = common; k < target.size(); ++k) {
    out += target[k];
    out += '/';
  }
  if (out.empty())
    out = ".";
  else
    out.pop_back();
  return true;
}

// ---- Fitting texts to a width

namespace {

// The start of the UTF-8 character that ends at `end`.
size_t PreviousCharacter(const std::string& text, size_t end) {
  if (end == 0) return 0;
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string TruncateTextToWidth(const TextWidthFunction& measure, int width,
                                const std::string& text) {
  if (measure(text) <= width) return text;
  size_t n = text.size();
  while (n > 0) {
    n = PreviousCharacter(text, n);
    std::string candidate = text.substr(0, n) + "...";
    if (measure(candidate) <= width) return candidate;
  }
  return "...";
}

std::string CompactPathForWindow(const TextWidthFunction& measure, int width,
                                 const std::string& path) {
  if (measure(path) <= width) return path;
  const size_t last = path.rfind('/');
  const size_t firstStart = path.find_first_not_of('/');
  const size_t firstEnd =
      firstStart == std::string::npos ? std::string::npos : path.find('/', firstStart);
  // There must be a folder between the first one and the file name to cut.
  if (last != std::string::npos && firstEnd != std::string::npos && firstEnd < last) {
    const size_t keep = firstEnd + 1;  // the first folder and its '/'
    const std::string tail = path.substr(last);
    for (size_t k = PreviousCharacter(path, last); k >= keep; k = PreviousCharacter(path, k)) {
      std::string candidate = path.substr(0, k) + "..." + tail;
      if (measure(candidate) <= width) return candidate;
      if (k == keep) break;
    }
  }
  return TruncateTextToWidth(measure, width, path);
}

// ---- Sizes and numbers

namespace {

// The units after a size: " KB", " MB", " GB".
constexpr long kStrSizeKilobytes = 19063;
constexpr long kStrSizeMegabytes = 19064;
constexpr long kStrSizeGigabytes = 19065;

std::string OneDecimal(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

}  // namespace

void FormatByteSize(unsigned char* out, int64_t kilobytes) {
  if (!out) return;
  if (kilobytes < 0) kilobytes = 0;
  // Compared in kilobytes, so the size never overflows on its way to bytes.
  std::string text;
  if (kilobytes < 1024)
    text = std::to_string(kilobytes) + LoadAppString(kStrSizeKilobytes);
  else if (kilobytes < 1024 * 1024)
    text = OneDecimal(static_cast<double>(kilobytes) / 1024.0) + LoadAppString(kStrSizeMegabytes);
  else
    text = OneDecimal(static_cast<double>(kilobytes) / (1024.0 * 1024.0)) +
           LoadAppString(kStrSizeGigabytes);
  CToPStr(text.c_str(), out);
}

int64_t FloatToInt64(float value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact in a float; anything at or beyond it does not fit.
  if (value >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

void GetVersResource(uint8_t version[4], short id) {
  if (!version) return;
  std::memset(version, 0, 4);
  version[0] = 255;
  const toolbox::ResourceModule* source = toolbox::CurrentResourceSource();
  if (!source) return;
  const auto data = source->Data(FOUR_CHAR("vers"), id);
  // A record too short to hold the version counts as none.
  if (!data || data->size() < 4) return;
  std::memcpy(version, data->data(), 4);
}

namespace {

int VersionMajor(uint32_t v) { return int(v >> 24); }
int VersionMinor(uint32_t v) { return int((v >> 20) & 0xF); }
int VersionPatch(uint32_t v) { return int((v >> 16) & 0xF); }

}  // namespace

bool VersionAtLeast(uint32_t have, uint32_t need) {
  if (VersionMajor(have) != VersionMajor(need)) return VersionMajor(have) > VersionMajor(need);
  if (VersionMinor(have) != VersionMinor(need)) return VersionMinor(have) > VersionMinor(need);
  return VersionPatch(have) >= VersionPatch(need);
}

bool VersionAtLeastParts(uint32_t have, int major, int minor, int patch) {
  return VersionAtLeast(have, MakeVersion(major, minor, patch));
}

bool VersionEquals(uint32_t have, int major, int minor, int patch) {
  return (have >> 16) == (MakeVersion(major, minor, patch) >> 16);
}

// ---- Convolution kernels

namespace {

std::vector<int16_t> GaussianCoefficients(double width) {
  width = std::fabs(width);
  if (!(width >= kMinGaussianWidth)) width = kMinGaussianWidth;  // also not-a-number
  if (width > kMaxGaussianWidth) width = kMaxGaussianWidth;

  const double d = 2.0 * width * width;
  double c = 1.0 / (d * 3.141592654);
  while (c < 10) c *= 10;

  // One side of the kernel, centre first.
  std::vector<int16_t> half{static_cast<int16_t>(c)};
  for (int i = 1;; ++i) {
    const double k = c * std::exp(-(double(i) * i) / d);
    if (static_cast<long>(k) < 1) break;
    half.push_back(static_cast<int16_t>(k + 0.5));
  }

  std::vector<int16_t> kernel(half.rbegin(), half.rend());
  kernel.insert(kernel.end(), half.begin() + 1, half.end());
  return kernel;
}

std::vector<int16_t> BoxCoefficients(double width) {
  if (!(width >= 0)) width = 0;  // also not-a-number
  if (width > kMaxBoxWidth) width = kMaxBoxWidth;
  return std::vector<int16_t>(1 + static_cast<size_t>(2 * width), 1);
}

}  // namespace

OSErr BuildConvolutionKernel(short type, double width, Handle kernel, short* size, short* scale) {
  if (type != kGaussianKernel && type != kBoxKernel) return noErr;
  if (!kernel || !size || !scale) return paramErr;

  const std::vector<int16_t> coefficients =
      type == kGaussianKernel ? GaussianCoefficients(width) : BoxCoefficients(width);
  long sum = 0;
  for (int16_t k : coefficients) sum += k;

  const SignedByte state = HGetState(kernel);
  HUnlock(kernel);
  const long bytes = static_cast<long>(coefficients.size() * sizeof(int16_t));
  ResizeOrReallocateHandle(kernel, bytes);
  const OSErr err = MemError();
  if (err != noErr) {
    HSetState(kernel, state);
    return err;
  }
  HLock(kernel);
  // Stored in memory order: the effect host reads them as native shorts.
  std::memcpy(*kernel, coefficients.data(), static_cast<size_t>(bytes));
  HSetState(kernel, state);

  *size = static_cast<short>(coefficients.size());
  *scale = static_cast<short>(sum);
  return noErr;
}
