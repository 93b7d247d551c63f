#pragma once
// The colour and font choosers. Both ask through the current ModalAnswers,
// so tests script the choice.
#include <string>

#include "ui/CGdiObject.h"
#include "ui/UiConstants.h"

class CWnd;

constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_ENABLEHOOK = 0x0010;

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr)
      : color_(initial), flags_(flags) {}
  // IDOK with the chosen colour, or IDCANCEL.
  int DoModal();
  COLORREF GetColor() const { return color_; }
  std::string m_title = "Choose a Colour";

 private:
  COLORREF color_ = 0;
  DWORD flags_ = 0;
};

class CFontDialog {
 public:
  explicit CFontDialog(const LOGFONT* initial = nullptr, CWnd* parent = nullptr);
  // IDOK with the chosen font, or IDCANCEL.
  int DoModal();
  const LOGFONT& GetLogFont() const { return font_; }
  // Points of the chosen size, in tenths (as the old dialog answered).
  int GetSize() const { return pointsTenths_; }

 private:
  LOGFONT font_;
  int pointsTenths_ = 0;
};
