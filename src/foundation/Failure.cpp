/*
 * Carries error numbers from the place of failure to the alert. Every check ends in Failure, which
 * records the number in two globals and throws it as a CTCLException. On the reporting side,
 * ReportError turns a number into text through GetErrorText, puts it in a format string and hands
 * it to the current alert sink. That sink pointer is never null, because clearing it puts back the
 * one that prints to stderr.
 */
#include "foundation/Failure.h"

#include <cstdio>
#include <cstring>

#include "foundation/AppStrings.h"
#include "movie/Movies.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceModule.h"

int32_t gLastError = 0;
int32_t gLastMessage = 0;

void ClearLastFailure() {
  gLastError = 0;
  gLastMessage = 0;
}

void Failure(long error, long message) {
  // Set before the throw, so the numbers can still be read after a handler has swallowed the
  // exception, until ClearLastFailure or the next failure.
  gLastError = int32_t(error);
  gLastMessage = int32_t(message);
  throw CTCLException(error, message);
}

void FailWithError(long error) { Failure(error, 0); }

void FailIfError(long error) {
  if (error != 0) Failure(error, 0);
}

void FailIfNull(const void* p) {
  if (!p) Failure(memFullErr, 0);
}

namespace {

class StderrAlertSink final : public ErrorAlertSink {
 public:
  void ShowErrorBox(const std::string& text, long error, short, bool hex) override {
    if (hex)
      std::fprintf(stderr, "Error %lx: %s\n", static_cast<unsigned long>(error), text.c_str());
    else
      std::fprintf(stderr, "Error %ld: %s\n", error, text.c_str());
  }
  bool Confirm(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
  }
};

StderrAlertSink gDefaultSink;
// Not owned: nothing here deletes an installed sink, so it must live until another replaces it.
ErrorAlertSink* gAlertSink = &gDefaultSink;

// String id of the text of an error number, or 0 when it has none.
long ErrorTextId(long error) {
  // Examples: 1026 is its own id, -108 gives 4108, -13999 gives 17999, and 0 or 1 gives 0 for no
  // text.
  if (error >= kFirstAppError && error <= kLastAppError) return error;
  // 4000 - error in 4000..17999, written so that a huge negative number
  // cannot overflow the subtraction.
  if (error < 0 && error >= -13999) return 4000 - error;
  return 0;
}

// The loader cuts at 255 characters, like the 256-byte buffers the alert uses.
std::string LoadCut(long id) {
  char buffer[256];
  LoadAppString(buffer, unsigned(id), sizeof buffer);
  return buffer;
}

}  // namespace

// Format strings come from the resource library. Only %s (the one string
// argument) and %% are expanded; any other conversion is copied as it
// stands, so a wrongly written text can never read arguments that are not there.
std::string FormatWithOneString(const std::string& format, const std::string& arg) {
  // With argument "x", "100%% of %s, %s" becomes "100% of x, %s": the second %s is copied because
  // the argument is used up. The argument itself is not scanned, so percent signs in a path
  // survive, and a lone % at the end is copied.
  std::string out;
  bool used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && !used) {
        out += arg;
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// Comes back only when no error is pending, so the result is always 0.
long FailIfMemoryError() {
  OSErr err = MemError();
  if (err != noErr) Failure(long(err), 0);
  return 0;
}

long FailIfResourceError() {
  OSErr err = toolbox::ResError();
  if (err != noErr) Failure(long(err), 0);
  return 0;
}

// A null handle fails even when no resource error is pending, and a valid one returns without
// looking at the pending error.
void FailIfNullResource(const void* h) {
  if (h) return;
  OSErr err = toolbox::ResError();
  Failure(err != noErr ? long(err) : resNotFound, 0);
}

void FailMoviesError() {
  OSErr err = GetMoviesError();
  if (err != noErr) Failure(long(err), 0);
}

void FailRecordError() { Failure(kErrRecordFailed, 0); }

// Returns only when the condition holds, so the answer is always true.
bool FailIfFalse(bool condition, long error) {
  if (!condition) Failure(error, 0);
  return condition;
}

bool FailIfReadFailed(bool ok) { return FailIfFalse(ok, kErrObjectRead); }
void FailIfWriteFailed(bool ok) { FailIfFalse(ok, kErrObjectWrite); }
void FailIfPresetReadFailed(bool ok) { FailIfFalse(ok, kErrPresetRead); }
bool FailIfPresetWriteFailed(bool ok) { return FailIfFalse(ok, kErrPresetWrite); }

void FailOSErrorMapped(short code) {
  static constexpr struct {
    short code = 0;
    long error = 0;
  } kMap[] = {
      {-17, 3612},    {-18, 3613},    {-28, 3601},    {-34, 3604},    {-50, 3609},
      {-108, 3610},   {-900, 3601},   {-2824, 3611},  {-4160, 3608},  {-12000, 3602},
      {-12001, 3603}, {-12010, 3604}, {-12011, 3605}, {-12020, 3606}, {-12021, 3607},
  };
  // Zero has to leave here, since the last line would otherwise throw it as an error.
  if (code == 0) return;
  // Several codes may share one number: -28 and -900 both give 3601. Failure does not return, so
  // the first match ends the search; a code such as -43 matches nothing and is thrown as it is.
  for (const auto& m : kMap)
    if (m.code == code) Failure(m.error, 0);
  Failure(code, 0);
}

void FailPluginOpen() { Failure(kErrPluginOpen, 0); }

void SetErrorAlertSink(ErrorAlertSink* sink) { gAlertSink = sink ? sink : &gDefaultSink; }

ErrorAlertSink* CurrentErrorAlertSink() { return gAlertSink; }

void ResetFailureState() {
  ClearLastFailure();
  gAlertSink = &gDefaultSink;
}

unsigned char* GetErrorText(long error, long, unsigned char* text) {
  if (!text) return text;
  // An empty string to begin with, so a number without a text id answers length 0.
  text[0] = 0;
  if (long id = ErrorTextId(error)) LoadAppPString(text, unsigned(id), 256);
  return text;
}

void ReportError(long error, long, long formatId) {
  // Only 1 is silent; -128 is looked up like any other number, under id 4128.
  if (error == kErrUserCancelled) return;
  unsigned char ptext[256];
  GetErrorText(error, 0, ptext);
  // The first byte is the length, so the characters start one byte further on.
  std::string text(reinterpret_cast<const char*>(ptext + 1), ptext[0]);
  if (text.empty()) text = LoadCut(kStrNoErrorText);
  std::string format = LoadCut(formatId != 0 ? formatId : kStrAlertFormat);
  if (format.empty()) format = "%s";  // no resource library: the bare text still shows
  gAlertSink->ShowErrorBox(FormatWithOneString(format, text), error, 1, false);
}

bool ConfirmWithMessage(short stringId) { return gAlertSink->Confirm(LoadCut(stringId)); }
