/* "Probe": the test plug-in. Tests choose what it implements, answers and
 * throws, and read back a log of the calls it received. Both functions are
 * exported beside its entry; tests reach them through the loaded module. */
#ifndef MQ_TESTS_PROBE_H
#define MQ_TESTS_PROBE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kProbeThrowFailure = 1, kProbeThrowBadAlloc = 2, kProbeThrowOther = 3 };

typedef struct ProbeConfig {
  int32_t implemented[16]; /* selectors it implements */
  int32_t implementedCount;
  int32_t capability[8][2]; /* {capability, answer} */
  int32_t capabilityCount;
  int32_t result[8][3]; /* {selector, answer, instance error to set (0: none)} */
  int32_t resultCount;
  int32_t throwSelector; /* 0: never throws */
  int32_t throwKind;
  int32_t throwCode;  /* kProbeThrowFailure's code */
  int32_t refuseOpen; /* non-zero: the open answers this */
  /* Non-zero: while answering this selector the probe calls each of the 94
   * host entries once, passing forged addresses where objects go, sizes
   * that do not fit and nothing where a record is asked for, and logs
   * "entry <index> <answer>" for each. */
  int32_t sweepSelector;
} ProbeConfig;

typedef void (*ProbeConfigureFn)(const ProbeConfig* config);   /* null: the defaults */
typedef int32_t (*ProbeLogFn)(char* buffer, int32_t capacity); /* answers the whole length */
typedef void (*ProbeClearFn)(void);

#ifdef __cplusplus
}
#endif

#endif
