#pragma once
// The failure routine and its checks. Engine and interface code fails by
// throwing CTCLException with a numbered error; the application's message
// loop catches what escapes and shows it with ReportError.
//
// Error numbers:
//   1            cancelled by the user; never shown
//   -128         the user gave up locating a media file
//   1024..3613   application errors; each number is also the string id of its text
//   negative     system, toolbox and driver codes; code e has its text under
//                string id 4000 - e when that id lies in 4000..17999
#include <cstdint>
#include <exception>
#include <string>

#include "toolbox/ToolboxTypes.h"

// The thrown object: an error number and the string id of an extra message
// (0 when none).
class CTCLException : public std::exception {
 public:
  CTCLException() = default;
  CTCLException(long error, long message) : error(int32_t(error)), message(int32_t(message)) {}
  const char* what() const noexcept override { return "CTCLException"; }

  int32_t error = 0;
  int32_t message = 0;
};

// Numbers the failure routine and its callers share.
constexpr long kErrUserCancelled = 1;
constexpr long kErrRecordFailed = 1026;
constexpr long kErrPluginOpen = 1059;
constexpr long kErrObjectRead = 3101;
constexpr long kErrObjectWrite = 3102;
constexpr long kErrPresetRead = 3130;
constexpr long kErrPresetWrite = 3131;
constexpr long kFirstAppError = 1024;
constexpr long kLastAppError = 3613;

// String ids of the alert.
constexpr long kStrAlertFormat = 19035;  // takes the error text as its one string argument
constexpr long kStrNoErrorText = 19036;  // used when a number has no text of its own
constexpr long kDlgErrorBox = 19003;
constexpr long kDlgConfirmBox = 19004;

// A format string of the resource library with its one string argument:
// only the first %s and %% are expanded, anything else is copied as it
// stands, so a wrongly written text never reads arguments that are not
// there.
std::string FormatWithOneString(const std::string& format, const std::string& arg);

// The last failure, program-wide. The message loop clears both before it
// dispatches each message.
extern int32_t gLastError;
extern int32_t gLastMessage;
void ClearLastFailure();

// Records error and message in the two globals and throws.
[[noreturn]] void Failure(long error, long message);
[[noreturn]] void FailWithError(long error);
void FailIfError(long error);
void FailIfNull(const void* p);          // -108 when null
long FailIfMemoryError();                // the memory layer's pending error
long FailIfResourceError();              // the resource layer's pending error
void FailIfNullResource(const void* h);  // pending resource error, else -192
void FailMoviesError();                  // the movie layer's pending error
[[noreturn]] void FailRecordError();     // kErrRecordFailed
bool FailIfFalse(bool condition, long error);
bool FailIfReadFailed(bool ok);         // kErrObjectRead
void FailIfWriteFailed(bool ok);        // kErrObjectWrite
void FailIfPresetReadFailed(bool ok);   // kErrPresetRead
bool FailIfPresetWriteFailed(bool ok);  // kErrPresetWrite
// Maps the common system codes onto the application's 3601..3613 and fails;
// 0 returns, a code outside the table fails with itself.
void FailOSErrorMapped(short code);
[[noreturn]] void FailPluginOpen();  // kErrPluginOpen

// Where alerts go. The dialog layer installs the real boxes; until then (and
// in tests that install none) errors go to stderr and confirmations answer no.
class ErrorAlertSink {
 public:
  virtual ~ErrorAlertSink() = default;
  // Modal error box: icon kind (1 warning), the number shown in hex when hex is set.
  virtual void ShowErrorBox(const std::string& text, long error, short icon, bool hex) = 0;
  // Simple message box with an OK button; true when the user answered OK.
  virtual bool Confirm(const std::string& text) = 0;
};
void SetErrorAlertSink(ErrorAlertSink* sink);  // null restores the default
ErrorAlertSink* CurrentErrorAlertSink();

// Restores every seam of this file and clears the last failure (for tests).
void ResetFailureState();

// Alert routine.
// text is a 256-byte buffer; it receives the number's text as a
// length-prefixed string (empty when the number has no text) and is returned.
unsigned char* GetErrorText(long error, long ignored, unsigned char* text);
// Shows the error with its text in the format string formatId (0: the
// default format). Error 1 shows nothing. message is not used.
void ReportError(long error, long message, long formatId);
// Shows the text of stringId; true when the user answered OK.
bool ConfirmWithMessage(short stringId);
