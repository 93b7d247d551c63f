#pragma once
// The code a call fails with: the error number of the failure it throws,
// 0 when it succeeds.
#include <functional>

#include "foundation/Failure.h"

namespace testsupport {

inline long ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}

}  // namespace testsupport
