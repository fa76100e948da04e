#include "internal/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quillock {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// clang before 16 knows no "vaes" for __builtin_cpu_supports; the bit is
// CPUID leaf 7, ECX bit 9.
bool CpuHasVaes() {
#if defined(__clang__) && __clang_major__ < 16
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9)) != 0;
#else
  return __builtin_cpu_supports("vaes");
#endif
}
#endif

CpuFeatures Detect() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  // The explicit init makes the answer right even for a cipher built by a
  // static constructor that runs before the runtime has probed the processor.
  __builtin_cpu_init();
  f.sse2 = __builtin_cpu_supports("sse2");
  f.sse41 = __builtin_cpu_supports("sse4.1");
  f.aesni = __builtin_cpu_supports("aes");
  f.pclmul = __builtin_cpu_supports("pclmul");
  f.avx2 = __builtin_cpu_supports("avx2");
  f.avx512f = __builtin_cpu_supports("avx512f");
  f.vaes = CpuHasVaes();
  f.bmi1 = __builtin_cpu_supports("bmi");
  f.bmi2 = __builtin_cpu_supports("bmi2");
#endif
  return f;
}

}  // namespace

const CpuFeatures& ProcessorFeatures() {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace quillock
