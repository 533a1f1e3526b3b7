/*
 * Asks the processor once, on first call, and keeps the answer.
 */
#include "platform/cpu.h"

bool PLT_CpuHasAvx2() {
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
#else
  return false;
#endif
}
