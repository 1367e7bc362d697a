/*
 * Asks the processor for AVX2 once, during static initialization; g_cpuFeatures starts out as that
 * answer.
 */
#include "host/cpu_features.h"

namespace host {

namespace {

CpuFeatures Ask() {
  CpuFeatures f;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  __builtin_cpu_init();
  f.avx2 = __builtin_cpu_supports("avx2");
#endif
  return f;
}

const CpuFeatures g_asked = Ask();

}  // namespace

CpuFeatures g_cpuFeatures = g_asked;

CpuFeatures ProcessorCpuFeatures() { return g_asked; }

void UseCpuFeatures(CpuFeatures features) {
  // The AND keeps off any feature the processor lacks, whatever the caller passes.
  g_cpuFeatures.avx2 = features.avx2 && g_asked.avx2;
}

}  // namespace host
