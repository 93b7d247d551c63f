// A title's stored text as the controls read it back from a project: any
// bytes either read as runs that write back to an equal value, or are
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "controls/RichTextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  auto runs = controls::ReadRunList(value);
  if (!runs) return 0;
  const std::string written = controls::WriteRunList(*runs);
  auto again = controls::ReadRunList(written);
  if (!again || *again != *runs) std::abort();
  (void)controls::FitRunList(*runs, size / 2);
  return 0;
}
