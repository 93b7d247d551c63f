#pragma once
// The failure interface code throws when the window system refuses
// something: a window, control, pen, brush, font, bitmap, region or memory
// context that cannot be made, or a frame a template cannot make. It is of
// the framework's exception family, so the message loop lets it report
// itself; it carries the string id of its message and the system's code.
#include <cstdint>
#include <string>

#include "ui/CException.h"

// Message ids thrown, by what failed.
constexpr long kStrOpenOutOfMemory = 506;  // opening a project ran out of memory
constexpr long kStrProjectWindowFailed = 20043;
constexpr long kStrMonitorWindowFailed = 20511;
constexpr long kStrMonitorViewFailed = 20513;
constexpr long kStrMonitorFrameFailed = 20516;
constexpr long kStrMonitorPartFailed = 20521;
constexpr long kStrSequencerFrameFailed = 21002;
constexpr long kStrPenFailed = 21503;
constexpr long kStrBrushFailed = 21509;
constexpr long kStrFontFailed = 21510;
constexpr long kStrWindowFailed = 21511;
constexpr long kStrButtonFailed = 21514;
constexpr long kStrBitmapFailed = 21515;
constexpr long kStrNoDragRepresentation = 21516;
constexpr long kStrRegionFailed = 21517;
constexpr long kStrMemoryContextFailed = 21518;
constexpr long kStrSubclassFailed = 21520;
constexpr long kStrControlsWindowFailed = 22001;
constexpr long kStrControlsWindowPartFailed = 22005;
constexpr long kStrEffectsWindowFailed = 23502;

class CGenericException : public CException {
 public:
  CGenericException(long errorStringId, long systemError)
      : errorStringId(int32_t(errorStringId)), systemError(int32_t(systemError)) {}
  // The text of errorStringId; false when it is empty.
  bool GetErrorMessage(std::string* text) const override;
  // The program's error box with the message, systemError as the code and
  // the warning icon. Answers 1 (OK).
  int ReportError(UINT type = 0, UINT messageId = 0) const override;
  const char* what() const noexcept override { return "CGenericException"; }

  int32_t errorStringId = 0;
  int32_t systemError = 0;
};
