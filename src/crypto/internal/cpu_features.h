#pragma once
// What the processor offers the accelerated engines, found out once for the
// process. Every cipher with more than one engine asks here and nowhere else.

namespace quillock {

struct CpuFeatures {
  bool sse2 = false;     // 128-bit integer vectors (every x86-64 processor)
  bool sse41 = false;
  bool aesni = false;    // AES round instructions on 128-bit registers
  bool pclmul = false;   // carry-less multiplication
  bool avx2 = false;     // 256-bit integer vectors
  bool avx512f = false;  // 512-bit vectors
  bool vaes = false;     // AES round instructions on 256- and 512-bit registers
  bool bmi1 = false;     // and-not and bit-field extract
  bool bmi2 = false;     // rotations and shifts without flags
};

// Detected on the first call; later calls, from any thread, read the same answer.
const CpuFeatures& ProcessorFeatures();

}  // namespace quillock
