#pragma once
// One call of an effect plug-in module with the parameter block of its
// selector (10000..10007). The binding is built with the plug-in modules.
#include <cstdint>

class NLFilter;

struct NLFilterPluginCall {
  NLFilter* filter = nullptr;
  int32_t selector = 0;
};
