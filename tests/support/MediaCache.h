#pragma once
// Media the tests make, kept by what made it: ffmpeg makes the same bytes
// from the same command, and a test program's every test runs in a process
// of its own, so without it each made its sources anew (most of what a
// media test spends, for a tool's start costs more than the test's own
// work). A file is kept by a key that says everything its bytes depend on
// (the command without the file's path, the tool's version, the bytes of
// files it reads), in a folder of the build's that every test process and
// both builds of one checkout share. A test is always handed a copy of its
// own to change as it likes.
#include <cstdint>
#include <string>

namespace testsupport {

// The folder the build keeps it in: one for the builds of a checkout
// (compiled into the build's TestPaths.cpp).
const char* MediaCacheDir();
// The folder: $MONTAQ_TEST_MEDIA_CACHE when set (none when it is set
// empty), else MediaCacheDir(). Made when missing; empty when there is
// none.
std::string MediaCacheFolder();

// Copies the file kept under `key` to `path`: false when none is kept (or
// the folder is missing, or the copy failed). With `said`, only a file
// kept with words, which it gets.
bool FetchMadeMedia(const std::string& folder, const std::string& key, const std::string& path,
                    std::string* said = nullptr);
// Keeps a copy of the file at `path` under `key`, with the words `said`
// when not empty (what the tool printed while it made it). Files bigger
// than `kMaxKeptFile` are not kept; when the folder holds more than
// `kMaxKeptTotal`, the files used longest ago go.
void KeepMadeMedia(const std::string& folder, const std::string& key, const std::string& path,
                   const std::string& said = "");
constexpr uintmax_t kMaxKeptFile = uintmax_t(256) << 20;
constexpr uintmax_t kMaxKeptTotal = uintmax_t(3) << 30;

// The first line `ffmpeg -version` prints, asked once for each ffmpeg
// binary (by its identity on disk) and kept in the folder; empty when
// ffmpeg is missing.
std::string ToolVersion(const std::string& folder);

// A digest of bytes, 32 hex digits, for naming what is kept.
std::string Digest(const std::string& bytes);

}  // namespace testsupport
