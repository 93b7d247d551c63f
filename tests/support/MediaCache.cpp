/*
 * Keeps generated media in a shared folder so that later test processes can copy it instead of
 * making it again. A key is digested into a base name, under which the media, the full key and
 * optionally the tool's words lie as sibling files. Fetching opens the media, compares the stored
 * key, copies to the caller's path and refreshes the kept file's time; keeping writes key and
 * words first, then the media, then trims the folder by those times. Processes share no lock: they
 * rely on renaming finished files into place and on open descriptors outliving a removal.
 */
#include "support/MediaCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/TestPaths.h"

namespace testsupport {

namespace {

// Two FNV-1a sums of different starts: 128 bits, plenty for naming files.
std::string Hex(uint64_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Digits are filled from the right, lowest four bits first, so the width stays 16 and high zeros
  // remain: 0x1f ends in "1f" after fourteen zeros.
  for (int i = 15; i >= 0; --i, v >>= 4) out[size_t(i)] = kDigits[v & 15];
  return out;
}

uint64_t Fnv(const std::string& bytes, uint64_t sum) {
  // The loop variable is unsigned so that bytes above 127 are not sign-extended into the upper
  // bits of the sum; the product wraps modulo 2^64.
  for (unsigned char c : bytes) sum = (sum ^ c) * 0x100000001b3ull;
  return sum;
}

// A name no other process writes at the same time, in the folder.
std::string Scratch(const std::string& folder) {
  static std::atomic<unsigned> count{0};
  std::ostringstream name;
  // The process id separates processes, and the counter separates calls and threads within one.
  // Bound finds leftovers by the "tmp-" prefix, so change both together.
  name << folder << "/tmp-" << getpid() << "-" << ++count << "-" << std::time(nullptr);
  return name.str();
}

// Writes `text` to `path` whole or not at all (a temporary name, renamed).
bool WriteWhole(const std::string& folder, const std::string& path, const std::string& text) {
  const std::string tmp = Scratch(folder);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings a failed open or a full disk to light before the rename; the inner
    // block then closes the stream.
    if (!out.flush()) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Copies an open file to `to` (made or emptied); false when it failed.
bool CopyOpen(int from, const std::string& to, int mode) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) return false;
  bool ok = true;
  for (;;) {
    // Null offsets make the call advance both descriptors' own positions. If it fails part way,
    // the read and write loop below goes on from that point without repeating or skipping bytes.
    const ssize_t n = ::copy_file_range(from, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Not between these files: read and write.
    char buffer[1 << 16];
    for (;;) {
      const ssize_t r = ::read(from, buffer, sizeof buffer);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ok = r == 0;
        break;
      }
      // A write may take fewer bytes than asked: of 65536 read, 40000 may go out first and the
      // remaining 25536 on the next turn.
      for (ssize_t at = 0; at < r;) {
        const ssize_t w = ::write(out, buffer + at, size_t(r - at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ok = false;
          break;
        }
        at += w;
      }
      if (!ok) break;
    }
    break;
  }
  // The close comes first in the expression so that it also runs after a failed copy; an error it
  // reports counts as a failure too. The caller still owns `from`, and a partial `to` is left in
  // place.
  return ::close(out) == 0 && ok;
}

std::string KeyFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".key"; }
std::string MediaFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".media"; }
std::string SaidFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".said"; }

// Removes the files used longest ago while the folder holds more than the
// bound, down to three quarters of it; and leftovers of writers that died.
void Bound(const std::string& folder) {
  struct Kept {
    std::string name;
    timespec used;
    uintmax_t size;
  };
  std::vector<Kept> kept;
  uintmax_t total = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Only temporary files untouched for over an hour go, since a younger one may still be in
    // another process's hands.
    if (name.rfind("tmp-", 0) == 0 && now - st.st_mtime > 3600) ::unlink((folder + "/" + name).c_str());
    // The length test keeps the subtraction from wrapping on short names. Only media sizes enter
    // the total; key and word files are not counted.
    if (name.size() < 6 || name.compare(name.size() - 6, 6, ".media") != 0) continue;
    kept.push_back({name.substr(0, name.size() - 6), st.st_mtim, uintmax_t(st.st_size)});
    total += uintmax_t(st.st_size);
  }
  ::closedir(dir);
  if (total <= kMaxKeptTotal) return;
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const Kept& k : kept) {
    // Trimming starts above 3 GiB but runs on down to 2.25 GiB, so the next few files kept do not
    // each set it off again.
    if (total <= kMaxKeptTotal / 4 * 3) break;
    ::unlink(MediaFile(folder, k.name).c_str());
    ::unlink(KeyFile(folder, k.name).c_str());
    ::unlink(SaidFile(folder, k.name).c_str());
    total -= k.size;
  }
}

}  // namespace

// The empty string gives just the two starting values in hex. Equal digests are not taken as equal
// keys: FetchMadeMedia compares the whole stored key.
std::string Digest(const std::string& bytes) {
  return Hex(Fnv(bytes, 0xcbf29ce484222325ull)) + Hex(Fnv(bytes, 0x84222325cbf29ce4ull));
}

std::string MediaCacheFolder() {
  const char* set = std::getenv("MONTAQ_TEST_MEDIA_CACHE");
  const std::string folder = set ? set : MediaCacheDir();
  if (folder.empty()) return folder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The folder is tested itself because create_directories also returns false when it already
  // exists. With the error code overloads a failure gives an empty name, not an exception.
  return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

bool FetchMadeMedia(const std::string& folder, const std::string& key, const std::string& path, std::string* said) {
  if (folder.empty()) return false;
  const std::string name = Digest(key);
  const std::string media = MediaFile(folder, name);
  // Opened first: a file removed by another process's bound stays whole
  // for this copy.
  const int in = ::open(media.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::ifstream keyIn(KeyFile(folder, name), std::ios::binary);
  std::stringstream keyText;
  keyText << keyIn.rdbuf();
  bool ok = keyIn && keyText.str() == key;
  if (ok && said) {
    std::ifstream saidIn(SaidFile(folder, name), std::ios::binary);
    std::stringstream saidText;
    saidText << saidIn.rdbuf();
    ok = saidIn && !saidText.str().empty();
    // The words are handed over before the copy, so `*said` may have changed even when the call
    // returns false.
    if (ok) *said = saidText.str();
  }
  // On a miss the copy is skipped and `path` stays untouched; a copy that fails midway can leave a
  // partial file there.
  ok = ok && CopyOpen(in, path, 0666);
  ::close(in);
  // Its time says when it was last used, for the bound.
  if (ok) ::utimensat(AT_FDCWD, media.c_str(), nullptr, 0);
  return ok;
}

void KeepMadeMedia(const std::string& folder, const std::string& key, const std::string& path,
                   const std::string& said) {
  if (folder.empty()) return;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uintmax_t(st.st_size) > kMaxKeptFile) return;
  const std::string name = Digest(key);
  // The key first: a media file is only ever beside its key.
  if (!WriteWhole(folder, KeyFile(folder, name), key)) return;
  // The words go in before the media as well, so a fetch that finds newly kept media can find its
  // words.
  if (!said.empty() && !WriteWhole(folder, SaidFile(folder, name), said)) return;
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  const std::string tmp = Scratch(folder);
  // The media is copied under a temporary name and renamed when complete, so a fetch cannot open a
  // half-written one.
  const bool copied = CopyOpen(in, tmp, 0644);
  ::close(in);
  if (!copied || ::rename(tmp.c_str(), MediaFile(folder, name).c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  Bound(folder);
}

std::string ToolVersion(const std::string& folder) {
  static std::mutex guard;
  static std::string known, knownFor;
  // The lock is held while ffmpeg runs, so threads asking at the same time wait for one answer.
  const std::lock_guard<std::mutex> lock(guard);
  // The binary on the path, named by where it is and when it was written.
  std::string identity;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH stands for the current directory.
    const std::string binary = (dir.empty() ? "." : dir) + "/ffmpeg";
    struct stat st;
    if (::stat(binary.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(binary.c_str(), X_OK) != 0) continue;
    std::ostringstream id;
    // Replacing or rewriting the binary changes this text, and with it the digest in the file
    // name, so an old version line is not reused.
    id << binary << " " << st.st_dev << ":" << st.st_ino << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
       << st.st_mtim.tv_nsec << " " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
    identity = id.str();
    break;
  }
  if (identity.empty()) return "";
  if (identity == knownFor) return known;
  const std::string file = folder + "/tool-" + Digest(identity) + ".version";
  std::ifstream in(file);
  std::string version;
  if (!in || !std::getline(in, version) || version.empty()) {
    bool ok = false;
    const std::string said = RunShell("ffmpeg -version", &ok);
    version = ok ? said.substr(0, said.find('\n')) : "";
    // A failed run is neither remembered nor written, so the next call tries again.
    if (version.empty()) return "";
    WriteWhole(folder, file, version + "\n");
  }
  knownFor = identity;
  known = version;
  return version;
}

}  // namespace testsupport
