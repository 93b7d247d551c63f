#pragma once
// Small services of the engine: file and disk checks, unique and random file
// names, relative paths, shortening paths to a width, byte-size texts,
// version numbers and the convolution kernels handed to effect plug-ins.
// Paths are POSIX paths ('/' separators, root "/").
#include <cstdint>
#include <functional>
#include <string>

#include "toolbox/FileSpec.h"
#include "toolbox/ToolboxTypes.h"

// ---- Strings and files

// Compares two texts character by character (UTF-8 byte order is code-point
// order): negative, 0 or positive. Null sorts before any text.
int CompareMbcs(const char* a, const char* b);

// The file spec of a path into *spec (null: only the check is wanted). A missing
// file (-43) is fine; any other error fails.
void MakeFileSpecFromPath(const std::string& path, FSSpec* spec);

// True when the file or folder the file spec names exists. A file spec that cannot be
// turned into a path fails with its conversion error.
bool FileSpecExists(const FSSpec* spec);

// The file spec of name in the folder of another file spec: inside it when it names a
// folder, else beside the file it names. A missing file (-43) is fine; any
// other error fails.
void MakeFileSpecInFolder(FSSpec* out, const FSSpec* folderOf, const char* name);

struct Point32 {
  int32_t x = 0;
  int32_t y = 0;
};
struct Rect32 {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
// left <= x < right and top <= y < bottom.
bool PointInRect32(Point32 point, const Rect32& rect);

// ---- Disk space (64-bit throughout)

// Bytes free to this user on the volume that holds root; false when the
// volume cannot be read.
bool GetDiskFreeBytes(const char* root, uint64_t* freeBytes);
// Free space of the file spec's volume in KB; 0 when it cannot be read.
uint64_t GetFreeDiskKB(const FSSpec* spec);
// Free KB < bytes / 1024.
bool IsDiskSpaceShort(const FSSpec* spec, uint64_t bytes);

// ---- Abort poll

// Long operations call this between steps; true when the user asked them to
// stop. The program installs the keyboard's abort poll at start-up (Esc,
// Ctrl+C, Ctrl+Break or Enter); without one nothing stops them. An empty
// function removes it.
using UserAbortPoll = std::function<bool()>;
void SetUserAbortPoll(UserAbortPoll poll);
bool CheckUserAbort();

// ---- Names

// When the path is taken, the name becomes name-0, name-1, ... (folder and
// extension kept) until it is free; fails with -48 when 999 names are taken.
void MakeUniqueFileName(std::string& path);

// Random numbers for generated names. The default draws from a generator
// seeded at start; tests install their own. An empty function restores it.
using RandomNumberSource = std::function<long()>;
void SetRandomNumberSource(RandomNumberSource source);
long NextRandomNumber();  // 0 .. 2^31 - 1

// A spec in the folder named "<at most 50 bytes of baseName>-<random>" plus
// the extension (a '.' is put in front when it has none), drawn again until
// no such file exists. A missing file (-43) is fine; other errors fail, and
// so does a source that keeps drawing taken names (-48).
void MakeRandomFileSpec(const char* folder, const char* baseName, const char* extension,
                        FSSpec* spec);

// Path of `to` relative to the folder of the file `from`: "../" for each
// folder of `from` below the common folders, then the rest of `to`. The paths
// are compared component by component, case-sensitively, after "." and ".."
// are resolved on their text. False, with out empty, when there is no
// relative path (one path absolute and the other not).
bool MakeRelativePath(const std::string& from, const std::string& to, std::string& out);

// ---- Fitting texts to a width

// Width of a text in some font, in pixels.
using TextWidthFunction = std::function<int(const std::string&)>;

// The path when it fits; else the folders before the file name are cut from
// the right and replaced by "..." ("/home/projects/.../clip.mov"), keeping at
// least the first folder; when no such form fits, TruncateTextToWidth.
std::string CompactPathForWindow(const TextWidthFunction& measure, int width,
                                 const std::string& path);
// The text when it fits; else cut from the right and ended with "...". Cuts
// never split a UTF-8 character.
std::string TruncateTextToWidth(const TextWidthFunction& measure, int width,
                                const std::string& text);

// ---- Sizes and numbers

// Length-prefixed size text into a 256-byte buffer: below 1 MB the kilobytes
// as an integer with string 19063; below 1 GB megabytes "%.1f" with string
// 19064; else gigabytes with string 19065. Negative sizes count as 0.
void FormatByteSize(unsigned char* out, int64_t kilobytes);

// Truncation toward zero; values beyond the 64-bit range give its limits and
// not-a-number gives 0.
int64_t FloatToInt64(float value);

// The first four bytes of the 'vers' resource id (major; minor and patch
// nibbles; stage; pre-release); version[0] is 255 when there is none.
void GetVersResource(uint8_t version[4], short id);

// Versions: major in the top byte, minor and patch in the high and low
// nibbles of the next byte.
constexpr uint32_t MakeVersion(int major, int minor, int patch) {
  return (uint32_t(major & 0xFF) << 24) | (uint32_t(minor & 0xF) << 20) |
         (uint32_t(patch & 0xF) << 16);
}
bool VersionAtLeast(uint32_t have, uint32_t need);
bool VersionAtLeastParts(uint32_t have, int major, int minor, int patch);
bool VersionEquals(uint32_t have, int major, int minor, int patch);
// The stored version is the given one or newer.
inline bool CompareVersionNumbers(uint32_t have, int major, int minor, int patch) {
  return VersionAtLeastParts(have, major, minor, patch);
}

// ---- Convolution kernels for the effect host

constexpr short kGaussianKernel = 1;
constexpr short kBoxKernel = 2;
// Widths outside these bounds are clamped so that every coefficient, the
// size and the scale fit in 16 bits (a zero width would divide by zero).
constexpr double kMinGaussianWidth = 0.01;
constexpr double kMaxGaussianWidth = 100.0;
constexpr double kMaxBoxWidth = 16383.0;

// Fills the handle with the kernel's signed 16-bit coefficients and sets its
// size and scale (the divisor that normalises it); the handle's state is
// kept. Another type changes nothing. -50 for a null argument, or the memory
// error of resizing the handle.
OSErr BuildConvolutionKernel(short type, double width, Handle kernel, short* size, short* scale);
