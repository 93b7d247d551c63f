#pragma once
// An edit control, one line or (ES_MULTILINE) several. Its text is read
// from the control, since the user changes it.
#include "ui/CWnd.h"

class CEdit : public CWnd {
 public:
  // At most `chars` characters can be typed (0: no limit of ours).
  void LimitText(int chars);
};
