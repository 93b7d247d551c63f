#include "capture/NLWinLogFile.h"

#include <cerrno>
#include <cstdarg>
#include <fstream>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AppStrings.h"
#include "foundation/Timecode.h"
#include "toolbox/ResourceFormat.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "ui/MessageBox.h"

namespace {
constexpr long kMsgLogCannotBeMade = 24624, kMsgLogNotWritten = 24622;
}  // namespace

std::string NLWinLogFile::Msg(long id) { return LoadAppString(id); }

std::string FreshLogBase(const std::string& folder, const std::string& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string path =
        (fs::path(folder) / (n == 1 ? base : base + " " + std::to_string(n))).string();
    if (!fs::exists(path + ".txt", ec) && !ec) return path;
    if (ec && n > 1000) return path;  // a folder that cannot be looked at: the write tells
  }
}

std::vector<std::string> RecoverCaptureLogs(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> made;
  const std::string ending = ".txt";
  std::error_code ec;
  for (const std::string& leaf : sys::TempFilesIn(folder)) {
    const std::string name = sys::TempTargetName(leaf);
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    const std::string part = (fs::path(folder) / leaf).string();
    const std::string mark = part + sys::kRecoverTail;
    // Only a log of a run that is gone, and that marked it as a log: no
    // process holds it (whatever process number its name bears).
    if (!fs::exists(mark, ec) || !sys::IsUnheld(part)) continue;
    // Under its own name, or beside a log that has it since (never over it).
    const std::string base = name.substr(0, name.size() - ending.size());
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::string target = FreshLogBase(folder, base) + ending;
      const int err = sys::SyncAndRenameNew(part, target);
      if (err == EEXIST) continue;
      if (err == 0) {
        fs::remove(mark, ec);
        made.push_back(target);
      }
      break;
    }
  }
  return made;
}

NLWinLogFile::NLWinLogFile(std::function<std::time_t()> now, std::function<void(long)> alert)
    : now_(now ? std::move(now) : [] { return std::time(nullptr); }),
      alert_(alert ? std::move(alert) : [](long id) { AfxMessageBox(UINT(id), MB_OK); }) {}

NLWinLogFile::~NLWinLogFile() { Close(); }

void NLWinLogFile::Open(const std::string& captureFilePath) {
  path_ = captureFilePath + ".txt";
  placed_ = false;
}

// The log is written beside its name and takes it when closed, so an older
// log stays whole until the new one is.
bool NLWinLogFile::WriteHeader(const std::string& title) {
  if (file_) {
    // The log begun before is given up for this one.
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(hold_.Path(), ec);
    std::filesystem::remove(hold_.Path() + sys::kRecoverTail, ec);
  }
  failed_ = false;
  hold_.Release();
  // Held while it is written, so that no sweep takes it for a leftover;
  // marked, so that a run killed before the log took its name leaves it to
  // the next run's recovery (RecoverCaptureLogs) instead.
  if (!path_.empty() && hold_.HoldBeside(path_)) file_ = std::fopen(hold_.Path().c_str(), "wb");
  if (file_) {
    std::ofstream(hold_.Path() + sys::kRecoverTail);
    // Both names on the disk before any row: a power cut keeps the log and
    // its mark together, and the next start brings the log back.
    (void)sys::SyncFolder(sys::FolderOf(hold_.Path()));
  }
  if (!file_) {
    hold_.Release();
    alert_(kMsgLogCannotBeMade);
    return false;
  }
  const std::time_t t = now_();
  std::tm local{};
  localtime_r(&t, &local);
  char date[128];
  std::strftime(date, sizeof date, "%A, %B %d, %Y    %H:%M:%S", &local);
  Print("%s\r\n", date);
  Print("%s '%s'\r\n\r\n%-30s\t%-11s\t%-11s\t%s\r\n", Msg(24604).c_str(), title.c_str(),
        Msg(24618).c_str(), Msg(24619).c_str(), Msg(24620).c_str(), Msg(24621).c_str());
  Commit();
  return true;
}

// Each line on the disk as it is written: a run killed (or a power cut)
// after a clip was named leaves that clip's row in the log.
void NLWinLogFile::Commit() {
  if (!file_) return;
  if (std::fflush(file_) != 0 || fdatasync(fileno(file_)) != 0) failed_ = true;
}

// A log any of whose rows could not be written is not a log: the older one
// stays, and the user is told.
bool NLWinLogFile::Close() {
  if (!file_) return true;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && !failed_;
  failed_ = false;
  ok = fsync(fileno(file_)) == 0 && ok;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  const std::string part = hold_.Path();
  std::error_code ec;
  // On the disk before it takes its name. It replaces only a log this one
  // put there before; a file another made under the name meanwhile stays,
  // and the log takes a name of its own beside it.
  if (ok && TakeName(part)) {
    std::filesystem::remove(part + sys::kRecoverTail, ec);
    hold_.Release();
    return true;
  }
  std::remove(part.c_str());
  std::filesystem::remove(part + sys::kRecoverTail, ec);
  hold_.Release();
  alert_(kMsgLogNotWritten);
  return false;
}

bool NLWinLogFile::TakeName(const std::string& part) {
  struct stat there {};
  const bool ours = ::lstat(path_.c_str(), &there) == 0 && placed_ &&
                    there.st_dev == placedDevice_ && there.st_ino == placedInode_;
  bool named = ours && sys::SyncAndRename(part, path_) == 0;
  if (!ours) {
    const std::string ending = ".txt";
    std::string base = path_;
    if (base.size() > ending.size() &&
        base.compare(base.size() - ending.size(), ending.size(), ending) == 0)
      base.resize(base.size() - ending.size());
    const std::string folder = sys::FolderOf(path_), leaf = sys::NameOf(base);
    for (int attempt = 0; attempt < 20 && !named; ++attempt) {
      const std::string target = FreshLogBase(folder, leaf) + ending;
      const int err = sys::SyncAndRenameNew(part, target);
      if (err == 0) {
        path_ = target;
        named = true;
      } else if (err != EEXIST) {
        break;
      }
    }
  }
  if (!named) return false;
  placed_ = ::lstat(path_.c_str(), &there) == 0;
  placedDevice_ = there.st_dev;
  placedInode_ = there.st_ino;
  return true;
}

void NLWinLogFile::Print(const char* format, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
}

void NLWinLogFile::WriteSectionTitle(const std::string& name) {
  Print("---- %s '%s' ----\r\n", Msg(24623).c_str(), name.c_str());
  Commit();
}

void NLWinLogFile::SetTimecodeRate(short fps, bool dropFrame) {
  fps_ = fps > 0 ? fps : 30;
  dropFrame_ = dropFrame;
}

std::string NLWinLogFile::Timecode(long frames) const {
  if (frames < 0) return "none";
  TimecodeContext context;
  ::SetTimecodeRate(&context, fps_, dropFrame_);
  TimecodeRecord count;
  count.format = kTimecodeFrameCount;
  count.frameCount = int32_t(frames);
  unsigned char hmsf[4] = {};
  GetTimecodeFields(&context, &count, hmsf);
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", hmsf[0], hmsf[1], hmsf[2],
                dropFrame_ ? ';' : ':', hmsf[3]);
  return text;
}

// A row without a file names none (no empty quotes).
void NLWinLogFile::Row(const NLLogClip& clip, const std::string& result, const std::string& file) {
  const std::string in = Timecode(clip.in), out = Timecode(clip.out);
  if (file.empty())
    Print("%-30s\t%-11s\t%-11s\t%s\r\n", clip.name.c_str(), in.c_str(), out.c_str(),
          result.c_str());
  else
    Print("%-30s\t%-11s\t%-11s\t%s '%s'\r\n", clip.name.c_str(), in.c_str(), out.c_str(),
          result.c_str(), file.c_str());
  Commit();
}

void NLWinLogFile::LogEntry24606(const NLLogClip& c, long frames, long damaged,
                                 const std::string& f) {
  Row(c, toolbox::FormatResource(kLogDeletedDamagedFrames, damaged, frames), f);
}

void NLWinLogFile::LogEntry24607(const NLLogClip& c, long frames, long missing,
                                 const std::string& f) {
  Row(c, toolbox::FormatResource(kLogDeletedLostFrames, missing, frames), f);
}
