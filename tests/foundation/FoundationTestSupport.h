#pragma once
// What several foundation tests share: a scratch folder of their own, and
// the error number a call failed with.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/Failure.h"
#include "support/TempFolder.h"

using ScratchFolder = testsupport::TempFolder;

// The error a call failed with (through the failure routine), or 0 when it
// returned.
template <class F>
long FailureOf(F&& call) {
  try {
    call();
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}
