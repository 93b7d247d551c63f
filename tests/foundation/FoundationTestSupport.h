#pragma once
// What several foundation tests share: a scratch folder of their own, the
// error number a call failed with, and the long a notice's info points to.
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

// The long a notice's info points to (0 for a null info): the tests hear
// notices of every reason on one handler, where the program reads each
// payload by its notice's name (NoticePayload). A supervisor hears its
// subordinates' notices with their info unchanged, which may be null.
inline long NoticeLong(const void* info, int index = 0) {
  return info ? static_cast<const long*>(info)[index] : 0;
}
