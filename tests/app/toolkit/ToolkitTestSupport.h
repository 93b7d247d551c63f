#pragma once
// Shared by the toolkit's tests: a supervisor that records the notices of
// the controls it supervises.
#include <string>
#include <vector>

#include "app/toolkit/CLargeScrollView.h"
#include "app/toolkit/ControlLogic.h"
#include "app/toolkit/FieldLogic.h"
#include "app/toolkit/PixMapSelection.h"
#include "foundation/CBureaucrat.h"
#include "foundation/CTask.h"

struct Notice {
  long reason = 0;
  double a = 0;
  double b = 0;
};

class NoticeLog : public CBureaucrat {
 public:
  std::vector<Notice> notices;
  int nullTasks = 0;
  // How the info of each reason reads: a value pair, one value, a row, a mask or a tag.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    Notice n;
    n.reason = reason;
    if (info != nullptr) {
      if (reason == kNoticeFieldTyped || reason == kNoticeSliderMoved) {
        n.a = static_cast<const FieldValuePair*>(info)->before;
        n.b = static_cast<const FieldValuePair*>(info)->after;
      } else if (reason == kNoticeFieldReverted || reason == kNoticeFieldCommitted) {
        n.a = static_cast<const FieldValueNotice*>(info)->value;
      } else if (reason == kNoticeRowsGrew || reason == kNoticeRowsShrank) {
        n.a = double(static_cast<const RowsNotice*>(info)->row);
      } else if (reason == kNoticeSelectionDragStart) {
        n.a = double(static_cast<const SelectionDragNotice*>(info)->mask);
      } else if (reason == kNoticePopupSlider) {
        n.a = double(static_cast<const PopupSliderNotice*>(info)->tag);
      }
    }
    notices.push_back(n);
  }
  void PostTask(CTask* task) override {
    if (task == nullptr) ++nullTasks;
    delete task;
  }
  std::vector<long> Reasons() const {
    std::vector<long> r;
    for (const Notice& n : notices) r.push_back(n.reason);
    return r;
  }
  void Clear() {
    notices.clear();
    nullTasks = 0;
  }
};
