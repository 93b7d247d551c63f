#pragma once
// An alert sink that keeps the text of every error box shown and answers
// every confirmation no.
#include <string>
#include <vector>

#include "foundation/Failure.h"

namespace testsupport {

struct ShownAlerts : ErrorAlertSink {
  void ShowErrorBox(const std::string& text, long, short, bool) override { shown.push_back(text); }
  bool Confirm(const std::string&) override { return false; }
  std::vector<std::string> shown;
};

}  // namespace testsupport
