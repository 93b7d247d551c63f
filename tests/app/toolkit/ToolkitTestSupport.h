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
      if (const FieldValuePair* pair = NoticePayload<kNoticeFieldTyped, kNoticeSliderMoved>(reason, info)) {
        n.a = pair->before;
        n.b = pair->after;
      } else if (const FieldValueNotice* value =
                     NoticePayload<kNoticeFieldReverted, kNoticeFieldCommitted>(reason, info)) {
        n.a = value->value;
      } else if (const RowsNotice* rows = NoticePayload<kNoticeRowsGrew, kNoticeRowsShrank>(reason, info)) {
        n.a = double(rows->row);
      } else if (const SelectionDragNotice* drag = NoticePayload<kNoticeSelectionDragStart>(reason, info)) {
        n.a = double(drag->mask);
      } else if (const PopupSliderNotice* popup = NoticePayload<kNoticePopupSlider>(reason, info)) {
        n.a = double(popup->tag);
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
