// Error reporting and number texts.
#pragma once

#include "storage/container/records/Memory.h"

namespace cm {

// ---- error reporting ----
using Inserts = std::initializer_list<std::string>;
// Raised errors are named: a bare number does not convert.
void Report(CMContainerRec* c, CMErrorNumber error, Inserts inserts = {});
[[noreturn]] void Fail(CMContainerRec* c, CMErrorNumber error, Inserts inserts = {});
void SessionReport(CMSessionRec* s, CMErrorNumber error, Inserts inserts = {});
std::string Name(CMContainerRec* c);  // the container's name in messages
std::string Dec(int64_t n);
std::string UDec(uint64_t n);
std::string Hex(uint32_t n, int width);
char* NumberText(int32_t value, int16_t width, bool hex, char* buffer);
char* Number64Text(int64_t value, int16_t width, bool hex, char* buffer);
const char* ErrorTemplate(int32_t error);
inline constexpr int kErrorCount = kCMErrorCount;

}  // namespace cm
