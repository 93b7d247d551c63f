#pragma once
// Shared by the toolkit's tests: a supervisor that records the notices of
// the controls it supervises.
#include <string>
#include <vector>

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
  // How the info of each reason reads: a pair of doubles, one double, or a long.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    Notice n;
    n.reason = reason;
    if (info != nullptr) {
      if (reason == 8101 || reason == 8400) {
        n.a = static_cast<const double*>(info)[0];
        n.b = static_cast<const double*>(info)[1];
      } else if (reason == 8102 || reason == 8103) {
        n.a = *static_cast<const double*>(info);
      } else if (reason == 8300 || reason == 8301 || reason == 90090 || reason == 9200) {
        n.a = double(*static_cast<const long*>(info));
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
