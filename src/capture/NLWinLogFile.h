#pragma once
// The log a batch capture writes beside its capture file: a dated header,
// a title with column heads (Clip, In, Out, Result), section titles, and one
// tab-separated row for each clip of the batch: its name padded to 30, its
// In and Out as timecodes of the tape ("none" where it has none), what became
// of it and, when a file was made, the file's name in quotes. Every line
// ends in one CR LF.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "system/PartFiles.h"

// The log's result texts of a capture that was deleted: for frames that
// came damaged, for frames lost or dropped, and for a timecode that broke
// too often.
constexpr long kLogDeletedDamagedFrames = 24606;
constexpr long kLogDeletedLostFrames = 24607;
constexpr long kLogTimecodeBreaks = 24617;
// A capture deleted for a change of its sound (the policy's "discard"), and
// one kept with it.
constexpr long kLogDeletedSoundChange = 25238;
constexpr long kLogSoundChanged = 24608;

// The clip a row is about: its name and its logged In and Out, as frame
// counts of the tape's timecode (none when negative).
struct NLLogClip {
  std::string name;
  long in = -1, out = -1;
};

class NLLogFile {
 public:
  virtual ~NLLogFile() = default;
  // The log's path is the capture file's path followed by ".txt".
  virtual void Open(const std::string& captureFilePath) = 0;
  virtual std::string GetLogPath() const = 0;
  // The tape's timecode the rows write In and Out in: its frames a second
  // and whether it drops frames (NTSC's 29.97: "01:00:12;00"; else
  // "01:00:12:00").
  virtual void SetTimecodeRate(short fps, bool dropFrame) = 0;
  // Creates the file, to replace the log this one wrote before (never a
  // file another made); false (message kMsgLogCannotBeMade shown)
  // when it cannot be made.
  virtual bool WriteHeader(const std::string& title) = 0;
  // Puts the log under its name (a free one beside it when another file
  // took the name meanwhile); false (message kMsgLogNotWritten shown, the older log
  // kept) when any of it could not be written.
  virtual bool Close() = 0;
  virtual void WriteSectionTitle(const std::string& name) = 0;
  // Captured to the file.
  virtual void LogEntry24605(const NLLogClip& clip, const std::string& file) = 0;
  // Deleted: of its frames, so many came damaged (24606) or were lost or dropped (24607).
  virtual void LogEntry24606(const NLLogClip& clip, long frames, long damaged,
                             const std::string& file) = 0;
  virtual void LogEntry24607(const NLLogClip& clip, long frames, long missing,
                             const std::string& file) = 0;
  virtual void LogEntry24608(const NLLogClip& clip, const std::string& file) = 0;
  virtual void LogEntry24609(const NLLogClip& clip, const std::string& file) = 0;
  // The timecode broke too often: the text says where.
  virtual void LogEntryNoOut(const NLLogClip& clip, const std::string& text) = 0;
  virtual void LogEntry24610(const NLLogClip& clip, const std::string& file) = 0;
  virtual void LogEntry24611(const NLLogClip& clip, const std::string& file) = 0;
  virtual void LogNote24612(const NLLogClip& clip) = 0;
  virtual void LogNote24613(const NLLogClip& clip) = 0;
  virtual void LogNote24614(const NLLogClip& clip) = 0;
  virtual void LogNote24603(const NLLogClip& clip) = 0;
  virtual void LogNote24616(const NLLogClip& clip) = 0;
  // The capture could not take the clip's movie name, or its movie could not
  // be linked to the clip: it is kept under the name given and the clip
  // stays offline.
  virtual void LogEntryNotNamed(const NLLogClip& clip, const std::string& file) = 0;
  virtual void LogEntryNotLinked(const NLLogClip& clip, const std::string& file) = 0;
  // A row whose result is the text given (why a capture ended, or that the
  // batch ended before the clip).
  virtual void LogEntryText(const NLLogClip& clip, const std::string& text) = 0;
};

// The capture file path for a batch's log in `folder` named after `base`
// whose log ("<path>.txt") no file has yet: "<base>", else "<base> 2",
// "<base> 3" ...; so a batch keeps the logs of the batches before it.
std::string FreshLogBase(const std::string& folder, const std::string& base);

// Brings the logs of batches killed before their end (each on the disk up
// to its last row) back under their names, or beside a log that has taken
// the name since ("<base> 2.txt" ...); answers their paths.
std::vector<std::string> RecoverCaptureLogs(const std::string& folder);

class NLWinLogFile : public NLLogFile {
 public:
  // `now` gives the time of the header (the clock by default); `alert`
  // shows a message when the file cannot be made (an error box by default).
  NLWinLogFile(std::function<std::time_t()> now = {}, std::function<void(long)> alert = {});
  ~NLWinLogFile() override;
  void Open(const std::string& captureFilePath) override;
  std::string GetLogPath() const override { return path_; }
  void SetTimecodeRate(short fps, bool dropFrame) override;
  bool WriteHeader(const std::string& title) override;
  bool Close() override;
  bool IsOpen() const { return file_ != nullptr; }
  void WriteSectionTitle(const std::string& name) override;
  void LogEntry24605(const NLLogClip& c, const std::string& f) override { Row(c, Msg(24605), f); }
  void LogEntry24606(const NLLogClip& c, long frames, long damaged, const std::string& f) override;
  void LogEntry24607(const NLLogClip& c, long frames, long missing, const std::string& f) override;
  void LogEntry24608(const NLLogClip& c, const std::string& f) override { Row(c, Msg(24608), f); }
  void LogEntry24609(const NLLogClip& c, const std::string& f) override { Row(c, Msg(24609), f); }
  void LogEntryNoOut(const NLLogClip& c, const std::string& text) override {
    Row(c, Msg(kLogTimecodeBreaks) + " " + text, "");
  }
  void LogEntry24610(const NLLogClip& c, const std::string& f) override { Row(c, Msg(24610), f); }
  void LogEntry24611(const NLLogClip& c, const std::string& f) override { Row(c, Msg(24611), f); }
  void LogNote24612(const NLLogClip& c) override { Row(c, Msg(24612), ""); }
  void LogNote24613(const NLLogClip& c) override { Row(c, Msg(24613), ""); }
  void LogNote24614(const NLLogClip& c) override { Row(c, Msg(24614), ""); }
  void LogNote24603(const NLLogClip& c) override { Row(c, Msg(24603), ""); }
  void LogNote24616(const NLLogClip& c) override { Row(c, Msg(24616), ""); }
  void LogEntryNotNamed(const NLLogClip& c, const std::string& f) override {
    Row(c, Msg(kLogNotNamed), f);
  }
  void LogEntryNotLinked(const NLLogClip& c, const std::string& f) override {
    Row(c, Msg(kLogNotLinked), f);
  }
  void LogEntryText(const NLLogClip& c, const std::string& text) override { Row(c, text, ""); }
  static constexpr long kLogNotNamed = 24677, kLogNotLinked = 24678;
  // A point of the tape as the In and Out columns write it ("none" when negative).
  std::string Timecode(long frames) const;

 private:
  static std::string Msg(long id);
  void Print(const char* format, ...);
  void Commit();
  // One row: the clip's name padded to 30, its In and Out, the result and,
  // when there is one, the file in quotes.
  void Row(const NLLogClip& clip, const std::string& result, const std::string& file);
  // Puts the written log `part` under its name: over the log this one put
  // there last, else never over a file that is there (a name of its own
  // beside it, which GetLogPath answers then).
  bool TakeName(const std::string& part);

  std::function<std::time_t()> now_;
  std::function<void(long)> alert_;
  std::string path_;
  std::FILE* file_ = nullptr;
  sys::HeldFile hold_;
  short fps_ = 30;
  bool dropFrame_ = true;
  bool failed_ = false;  // a line did not reach the disk
  // The file this log last put under its name.
  bool placed_ = false;
  uint64_t placedDevice_ = 0, placedInode_ = 0;
};
