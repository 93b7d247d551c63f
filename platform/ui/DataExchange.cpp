/*
 * Moves values between a dialog's controls and variables, in the direction m_bSaveAndValidate
 * gives. The DDX value functions get their control through PrepareCtrl, which remembers it. The
 * DDV checks take no id and rely on that memory, so each must directly follow the DDX call for its
 * field. Bad input goes through Refuse to Fail, whose exception ends the whole exchange.
 */
#include "ui/DataExchange.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "ui/CButton.h"
#include "ui/CException.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace {

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  // For "  12 " b is 2 and the last kept position is 3, so two characters are taken. The last
  // search cannot miss, since a non-blank was found.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Callers use the parsed value right after a failed test, so this must not return; Fail throws
// once the message has been answered.
[[noreturn]] void Refuse(CDataExchange* dx, const std::string& text) {
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

// A whole number in range of long long; nullopt for anything else.
std::optional<long long> ParseWhole(const std::string& text) {
  const std::string t = Trimmed(text);
  // Without this test empty text would pass as 0, because strtoll reports no error for it.
  if (t.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it, so an old error would refuse good input.
  // The test of *end refuses trailing text such as "12a".
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

CWnd* CDataExchange::PrepareCtrl(int id) {
  CWnd* c = m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  if (c == nullptr) throw CResourceException();
  // Set only on success, so a failed lookup leaves the earlier control as the one to focus.
  last_ = c;
  return c;
}

void CDataExchange::Fail() {
  if (last_ != nullptr) last_->SetFocus();
  throw CUserException();
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  CWnd* c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = c->GetWindowText();
  } else {
    c->SetWindowText(value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  CWnd* c = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    c->SetWindowText(std::to_string(value));
    return;
  }
  const std::optional<long long> v = ParseWhole(c->GetWindowText());
  // The range is tested in long long, before narrowing, so the cast below loses nothing. A refused
  // entry leaves value as it was.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) Refuse(dx, "Please enter a whole number.");
  value = int(*v);
}

void DDX_Text(CDataExchange* dx, int id, unsigned& value) {
  CWnd* c = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    c->SetWindowText(std::to_string(value));
    return;
  }
  // A minus sign is refused rather than wrapped to a huge number.
  const std::optional<long long> v = ParseWhole(c->GetWindowText());
  if (!v || *v < 0 || *v > UINT32_MAX)
    Refuse(dx, "Please enter a whole number that is not negative.");
  value = unsigned(*v);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  CWnd* c = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    char buf[64];
    // %g writes at most six significant digits and drops trailing zeros, so 2.50 shows as 2.5.
    std::snprintf(buf, sizeof buf, "%g", value);
    c->SetWindowText(buf);
    return;
  }
  const std::string t = Trimmed(c->GetWindowText());
  char* end = nullptr;
  errno = 0;
  const double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
  // strtod also accepts "inf" and "nan", which isfinite refuses. Empty text is tested by itself,
  // since strtod is not called for it.
  if (t.empty() || errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v))
    Refuse(dx, "Please enter a number.");
  value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto* b = dynamic_cast<CButton*>(dx->PrepareCtrl(id));
  // A control of another class is treated like a missing one.
  if (b == nullptr) throw CResourceException();
  if (dx->m_bSaveAndValidate) {
    value = b->GetCheck();
  } else {
    b->SetCheck(value);
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  CWnd* first = dx->PrepareCtrl(id);
  // When loading, anything below -1 becomes -1 in the caller's variable too, and no button is
  // checked.
  if (!dx->m_bSaveAndValidate) value = value < -1 ? -1 : value;
  int index = 0;
  int found = -1;
  for (CWnd* w = first; w != nullptr; w = w->GetWindow(GW_HWNDNEXT), ++index) {
    // The first button normally carries WS_GROUP itself, so it is exempt; otherwise the walk would
    // end at once. A sibling that is not a CButton ends the group as well.
    if (w != first && (w->GetStyle() & WS_GROUP)) break;
    auto* b = dynamic_cast<CButton*>(w);
    if (b == nullptr) break;
    if (dx->m_bSaveAndValidate) {
      // The first checked button wins: with the second of three checked, found is 1.
      if (found < 0 && b->GetCheck() == BST_CHECKED) found = index;
    } else {
      b->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  if (dx->m_bSaveAndValidate) value = found;
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  auto* b = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (b == nullptr) throw CResourceException();
  if (dx->m_bSaveAndValidate) {
    index = b->GetCurSel();
  } else {
    b->SetCurSel(index);
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // An attached control is left alone, so this can run on every exchange. It bypasses PrepareCtrl,
  // so the control to focus on failure does not change.
  if (control.GetSafeHwnd() != nullptr) return;
  if (!control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd)) throw CResourceException();
}

namespace {

template <class T>
void CheckRange(CDataExchange* dx, T value, T min, T max) {
  // Both limits are allowed, and loading is never checked. When this refuses, the DDX call before
  // it has already stored the value.
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  Refuse(dx, "Please enter a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ".");
}

}  // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  CheckRange(dx, value, min, max);
}

void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned min, unsigned max) {
  CheckRange(dx, value, min, max);
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max) {
  // A NaN fails both comparisons and is therefore refused.
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Please enter a number from %g to %g.", min, max);
  Refuse(dx, buf);
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
  // Text of exactly count passes.
  if (!dx->m_bSaveAndValidate || int(value.size()) <= count) return;
  Refuse(dx, "Please enter no more than " + std::to_string(count) + " characters.");
}
