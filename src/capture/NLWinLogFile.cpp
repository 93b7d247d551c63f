#include "capture/NLWinLogFile.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "foundation/AppStrings.h"
#include "foundation/Timecode.h"
#include "toolbox/ResourceFormat.h"
#include "system/PartFiles.h"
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

NLWinLogFile::NLWinLogFile(std::function<std::time_t()> now, std::function<void(long)> alert)
    : now_(now ? std::move(now) : [] { return std::time(nullptr); }),
      alert_(alert ? std::move(alert) : [](long id) { AfxMessageBox(UINT(id), MB_OK); }) {}

NLWinLogFile::~NLWinLogFile() { Close(); }

void NLWinLogFile::Open(const std::string& captureFilePath) { path_ = captureFilePath + ".txt"; }

// The log is written beside its name and takes it when closed, so an older
// log stays whole until the new one is.
bool NLWinLogFile::WriteHeader(const std::string& title) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  hold_.Release();
  // Held while it is written, so that no sweep takes it for a leftover.
  if (!path_.empty() && hold_.HoldBeside(path_)) file_ = std::fopen(hold_.Path().c_str(), "wb");
  if (!file_) {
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
  return true;
}

// A log any of whose rows could not be written is not a log: the older one
// stays, and the user is told.
bool NLWinLogFile::Close() {
  if (!file_) return true;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = fsync(fileno(file_)) == 0 && ok;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  const std::string part = hold_.Path();
  // On the disk before it replaces an older log.
  if (ok && sys::SyncAndRename(part, path_) == 0) {
    hold_.Release();
    return true;
  }
  std::remove(part.c_str());
  hold_.Release();
  alert_(kMsgLogNotWritten);
  return false;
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
}

void NLWinLogFile::LogEntry24606(const NLLogClip& c, long frames, long damaged,
                                 const std::string& f) {
  Row(c, toolbox::FormatResource(kLogDeletedDamagedFrames, damaged, frames), f);
}

void NLWinLogFile::LogEntry24607(const NLLogClip& c, long frames, long missing,
                                 const std::string& f) {
  Row(c, toolbox::FormatResource(kLogDeletedLostFrames, missing, frames), f);
}
