#pragma once
// MQ_ASSERT states an invariant of our own code: a condition that no input
// can make false unless the program itself is wrong. Bytes from outside
// (files, devices, plug-ins) never reach an assertion; they are checked and
// answer result codes. A failed assertion prints where and stops the
// program at once, so the fault is seen where it happens instead of as
// damage later. Assertions are compiled in unless the build turns them off
// (MONTAQ_ASSERTIONS=OFF); the condition must be cheap and free of effects.
#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
[[noreturn]] inline void MQAssertFailed(const char* condition, const char* file, int line) {
#else
static inline _Noreturn void MQAssertFailed(const char* condition, const char* file, int line) {
#endif
  fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  fflush(stderr);
  abort();
}

#if defined(MONTAQ_ASSERTIONS) && MONTAQ_ASSERTIONS
#define MQ_ASSERT(condition) \
  ((condition) ? (void)0 : MQAssertFailed(#condition, __FILE__, __LINE__))
#else
#define MQ_ASSERT(condition) ((void)sizeof(!(condition)))
#endif
