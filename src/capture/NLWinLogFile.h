#pragma once
// The log a batch capture writes beside its capture file: a dated header,
// a title with column heads, section titles, and one tab-separated row per
// event of a logged clip. Every line ends in one CR LF.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "system/PartFiles.h"

class NLLogFile {
 public:
  virtual ~NLLogFile() = default;
  // The log's path is the capture file's path followed by ".txt".
  virtual void Open(const std::string& captureFilePath) = 0;
  virtual std::string GetLogPath() const = 0;
  // Creates the file, replacing an older log; false (message kMsgLogCannotBeMade shown)
  // when it cannot be made.
  virtual bool WriteHeader(const std::string& title) = 0;
  // Puts the log under its name; false (message kMsgLogNotWritten shown, the older log
  // kept) when any of it could not be written.
  virtual bool Close() = 0;
  virtual void WriteSectionTitle(const std::string& name) = 0;
  virtual void LogEntry24605(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogEntry24606(const std::string& clip, long a, long b, const std::string& file) = 0;
  virtual void LogEntry24607(const std::string& clip, long a, long b, const std::string& file) = 0;
  virtual void LogEntry24608(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogEntry24609(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogEntryNoOut(const std::string& clip, long n, const std::string& text) = 0;
  virtual void LogEntry24610(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogEntry24611(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogNote24612(const std::string& clip) = 0;
  virtual void LogNote24613(const std::string& clip) = 0;
  virtual void LogNote24614(const std::string& clip) = 0;
  virtual void LogNote24603(const std::string& clip) = 0;
  virtual void LogNote24616(const std::string& clip) = 0;
  // The capture could not take the clip's movie name, or its movie could not
  // be linked to the clip: it is kept under the name given (one number: the
  // clip's start) and the clip stays offline.
  virtual void LogEntryNotNamed(const std::string& clip, long n, const std::string& file) = 0;
  virtual void LogEntryNotLinked(const std::string& clip, long n, const std::string& file) = 0;
};

// The capture file path for a batch's log in `folder` named after `base`
// whose log ("<path>.txt") no file has yet: "<base>", else "<base> 2",
// "<base> 3" ...; so a batch keeps the logs of the batches before it.
std::string FreshLogBase(const std::string& folder, const std::string& base);

class NLWinLogFile : public NLLogFile {
 public:
  // `now` gives the time of the header (the clock by default); `alert`
  // shows a message when the file cannot be made (an error box by default).
  NLWinLogFile(std::function<std::time_t()> now = {}, std::function<void(long)> alert = {});
  ~NLWinLogFile() override;
  void Open(const std::string& captureFilePath) override;
  std::string GetLogPath() const override { return path_; }
  bool WriteHeader(const std::string& title) override;
  bool Close() override;
  bool IsOpen() const { return file_ != nullptr; }
  void WriteSectionTitle(const std::string& name) override;
  void LogEntry24605(const std::string& c, long n, const std::string& f) override { One(c, n, 24605, f); }
  void LogEntry24606(const std::string& c, long a, long b, const std::string& f) override { Two(c, a, b, 24606, f); }
  void LogEntry24607(const std::string& c, long a, long b, const std::string& f) override { Two(c, a, b, 24607, f); }
  void LogEntry24608(const std::string& c, long n, const std::string& f) override { One(c, n, 24608, f); }
  void LogEntry24609(const std::string& c, long n, const std::string& f) override { One(c, n, 24609, f); }
  void LogEntryNoOut(const std::string& clip, long n, const std::string& text) override;
  void LogEntry24610(const std::string& c, long n, const std::string& f) override { One(c, n, 24610, f); }
  void LogEntry24611(const std::string& c, long n, const std::string& f) override { One(c, n, 24611, f); }
  void LogNote24612(const std::string& c) override { Note(c, 24612); }
  void LogNote24613(const std::string& c) override { Note(c, 24613); }
  void LogNote24614(const std::string& c) override { Note(c, 24614); }
  void LogNote24603(const std::string& c) override { Note(c, 24603); }
  void LogNote24616(const std::string& c) override { Note(c, 24616); }
  void LogEntryNotNamed(const std::string& c, long n, const std::string& f) override {
    One(c, n, kLogNotNamed, f);
  }
  void LogEntryNotLinked(const std::string& c, long n, const std::string& f) override {
    One(c, n, kLogNotLinked, f);
  }
  static constexpr long kLogNotNamed = 24677, kLogNotLinked = 24678;

 private:
  void Print(const char* format, ...);
  void One(const std::string& clip, long n, long message, const std::string& file);
  void Two(const std::string& clip, long a, long b, long message, const std::string& file);
  void Note(const std::string& clip, long message);

  std::function<std::time_t()> now_;
  std::function<void(long)> alert_;
  std::string path_;
  std::FILE* file_ = nullptr;
  sys::HeldFile hold_;
};
