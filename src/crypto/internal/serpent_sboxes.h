#pragma once
// Serpent's round functions in bitslice form, written once for any word type:
// a 32-bit integer holds bit b of one block in its bit b, and a vector of 32-bit
// lanes holds one block per lane. Bit b of X0..X3 together form the nibble
// (X0 least significant) that an S-box replaces.
//
// The S-boxes are Boolean circuits found by a search for short, shallow
// sequences of AND, OR, XOR, AND-NOT and NOT; each one's table is given above
// it. Temporaries are numbered after the gate that makes them.

#include <cstdint>

#include "byteorder.h"

// The kernels are small and called in long straight-line sequences; they must
// dissolve into the caller, whatever instruction set the caller is built for.
#define SERPENT_INLINE inline __attribute__((always_inline))

namespace quillock::serpent {

// Rotations in place: vectors of eight lanes never pass by value, which keeps
// the kernels free of any calling-convention concern when built without AVX.
template <int N, class W>
SERPENT_INLINE void Rotl(W& x) {
  x = (x << N) | (x >> (32 - N));
}

template <int N, class W>
SERPENT_INLINE void Rotr(W& x) {
  x = (x >> N) | (x << (32 - N));
}

template <class W>
SERPENT_INLINE void KeyMix(W& x0, W& x1, W& x2, W& x3, const std::uint32_t* key) {
  x0 ^= key[0];
  x1 ^= key[1];
  x2 ^= key[2];
  x3 ^= key[3];
}

// The linear transformation between rounds, followed by mixing in the next
// round's key. The keys of X0 and X2 join those words before their last
// rotation (rotated the other way to match), so that the key adds no step to
// the longest chain of dependent operations in a round.
template <class W>
SERPENT_INLINE void TransformAndMix(W& x0, W& x1, W& x2, W& x3, const std::uint32_t* key) {
  Rotl<13>(x0);
  Rotl<3>(x2);
  x1 = x1 ^ x0 ^ x2;
  x3 = x3 ^ x2 ^ (x0 << 3);
  Rotl<1>(x1);
  Rotl<7>(x3);
  std::uint32_t k0 = key[0], k2 = key[2];
  Rotr<5>(k0);
  Rotr<22>(k2);
  x0 = x0 ^ k0 ^ x3 ^ x1;
  x2 = x2 ^ k2 ^ x3 ^ (x1 << 7);
  x1 ^= key[1];
  x3 ^= key[3];
  Rotl<5>(x0);
  Rotl<22>(x2);
}

// The inverse of the linear transformation alone.
template <class W>
SERPENT_INLINE void InverseTransform(W& x0, W& x1, W& x2, W& x3) {
  Rotr<22>(x2);
  Rotr<5>(x0);
  x2 = x2 ^ x3 ^ (x1 << 7);
  x0 = x0 ^ x1 ^ x3;
  Rotr<7>(x3);
  Rotr<1>(x1);
  x3 = x3 ^ x2 ^ (x0 << 3);
  x1 = x1 ^ x0 ^ x2;
  Rotr<3>(x2);
  Rotr<13>(x0);
}

// S0: 3 8 F 1 A 6 5 B E D 4 2 7 0 9 C (18 gates, depth 5)
template <class W>
SERPENT_INLINE void S0(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x0 | x3;
  const W t1 = x1 ^ x2;
  const W t2 = x0 | x2;
  const W t3 = x1 & x2;
  const W t4 = x2 ^ x3;
  const W t5 = x1 & t1;
  const W t6 = ~x0;
  const W t7 = t1 ^ t0;
  const W t8 = t4 ^ t6;
  const W t9 = t4 & ~t7;
  const W t10 = t9 ^ t6;
  const W t11 = t8 & t3;
  const W t12 = t5 | t8;
  const W t13 = ~t2;
  const W t14 = t9 ^ t12;
  const W t15 = t11 ^ t10;
  const W t16 = t12 ^ x1;
  const W t17 = t13 ^ t16;
  x0 = t14;
  x1 = t15;
  x2 = t17;
  x3 = t7;
}

// S1: F C 2 7 9 0 5 A 1 B E 8 6 D 3 4 (20 gates, depth 5)
template <class W>
SERPENT_INLINE void S1(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x2 ^ x1;
  const W t1 = x2 ^ x0;
  const W t2 = t0 & t1;
  const W t3 = x1 & ~x0;
  const W t4 = t0 & ~t1;
  const W t5 = ~x3;
  const W t6 = t2 | x1;
  const W t7 = x0 ^ t5;
  const W t8 = t0 | t7;
  const W t9 = t1 ^ t7;
  const W t10 = t6 & t8;
  const W t11 = t9 ^ t3;
  const W t12 = t7 & ~t1;
  const W t13 = t1 & ~t0;
  const W t14 = t7 & ~t4;
  const W t15 = t9 | t13;
  const W t16 = t14 ^ t6;
  const W t17 = t15 ^ t6;
  const W t18 = t12 | x3;
  const W t19 = t10 ^ t18;
  x0 = t19;
  x1 = t16;
  x2 = t11;
  x3 = t17;
}

// S2: 8 6 7 9 3 C A F D 1 E 4 0 B 5 2 (15 gates, depth 5)
template <class W>
SERPENT_INLINE void S2(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x3 & ~x1;
  const W t1 = x0 & x2;
  const W t2 = x2 ^ x1;
  const W t3 = t1 ^ x3;
  const W t4 = x2 & ~t3;
  const W t5 = t3 & ~x1;
  const W t6 = ~t5;
  const W t7 = t2 ^ x0;
  const W t8 = t7 ^ t3;
  const W t9 = t7 & ~t0;
  const W t10 = t8 | t9;
  const W t11 = t8 ^ x0;
  const W t12 = t10 & ~t4;
  const W t13 = t6 ^ t8;
  const W t14 = t4 | t9;
  x0 = t11;
  x1 = t14;
  x2 = t12;
  x3 = t13;
}

// S3: 0 F B 8 C 9 6 3 D 1 2 4 A 7 5 E (20 gates, depth 5)
template <class W>
SERPENT_INLINE void S3(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x0 & ~x2;
  const W t1 = x2 ^ x3;
  const W t2 = x0 ^ x2;
  const W t3 = x3 & x0;
  const W t4 = x3 & t2;
  const W t5 = x2 & ~t4;
  const W t6 = x3 | t2;
  const W t7 = t4 ^ x1;
  const W t8 = t7 & ~t5;
  const W t9 = x2 & ~x1;
  const W t10 = t0 ^ t4;
  const W t11 = t7 | t3;
  const W t12 = t1 | t9;
  const W t13 = t7 | t0;
  const W t14 = t12 ^ t2;
  const W t15 = t13 ^ t1;
  const W t16 = t6 & ~t8;
  const W t17 = t0 ^ t11;
  const W t18 = t10 | t14;
  const W t19 = t18 ^ t8;
  x0 = t19;
  x1 = t17;
  x2 = t16;
  x3 = t15;
}

// S4: 1 F 8 3 C 0 B 6 2 5 4 A 9 E 7 D (18 gates, depth 5)
template <class W>
SERPENT_INLINE void S4(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x0 ^ x3;
  const W t1 = x1 | x3;
  const W t2 = x2 & ~x3;
  const W t3 = x0 | t0;
  const W t4 = x1 & ~t0;
  const W t5 = x0 ^ x2;
  const W t6 = t5 ^ t3;
  const W t7 = x1 ^ t5;
  const W t8 = t4 ^ t6;
  const W t9 = t1 & ~t0;
  const W t10 = t7 & ~x1;
  const W t11 = t7 & ~t2;
  const W t12 = t7 & ~t4;
  const W t13 = t10 ^ t9;
  const W t14 = x2 ^ t2;
  const W t15 = t1 ^ t11;
  const W t16 = t12 ^ t14;
  const W t17 = ~t8;
  x0 = t17;
  x1 = t15;
  x2 = t16;
  x3 = t13;
}

// S5: F 5 2 B 4 A 9 C 0 3 E 8 D 6 7 1 (16 gates, depth 6)
template <class W>
SERPENT_INLINE void S5(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x1 & ~x0;
  const W t1 = x1 ^ x0;
  const W t2 = x3 ^ t1;
  const W t3 = ~x3;
  const W t4 = t1 ^ t3;
  const W t5 = t4 | t1;
  const W t6 = t0 ^ x2;
  const W t7 = t6 ^ t5;
  const W t8 = t7 & t3;
  const W t9 = t6 | t2;
  const W t10 = t8 ^ t1;
  const W t11 = x0 ^ t6;
  const W t12 = t11 & t7;
  const W t13 = t9 & t11;
  const W t14 = t13 ^ t3;
  const W t15 = t12 ^ t4;
  x0 = t7;
  x1 = t10;
  x2 = t15;
  x3 = t14;
}

// S6: 7 2 C 5 8 4 6 B E 9 1 F D 3 A 0 (19 gates, depth 5)
template <class W>
SERPENT_INLINE void S6(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x1 ^ x3;
  const W t1 = x0 & x3;
  const W t2 = x2 ^ t1;
  const W t3 = ~x2;
  const W t4 = t3 ^ t1;
  const W t5 = x1 ^ t4;
  const W t6 = t3 | x1;
  const W t7 = t6 ^ x0;
  const W t8 = t4 & ~x1;
  const W t9 = t0 ^ x0;
  const W t10 = t4 & x0;
  const W t11 = t0 ^ x0;
  const W t12 = t0 | t4;
  const W t13 = t8 | t9;
  const W t14 = t6 & t9;
  const W t15 = t7 & t11;
  const W t16 = t10 ^ t13;
  const W t17 = t14 ^ t12;
  const W t18 = t2 ^ t15;
  x0 = t17;
  x1 = t5;
  x2 = t16;
  x3 = t18;
}

// S7: 1 D F 0 E 8 2 B 7 4 C A 9 3 5 6 (20 gates, depth 5)
template <class W>
SERPENT_INLINE void S7(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x0 ^ x1;
  const W t1 = t0 ^ x2;
  const W t2 = x1 ^ x3;
  const W t3 = x3 & x2;
  const W t4 = x2 | x3;
  const W t5 = t0 & ~t2;
  const W t6 = x0 & t4;
  const W t7 = t5 ^ x1;
  const W t8 = t2 & x2;
  const W t9 = t6 & ~t8;
  const W t10 = t6 ^ t0;
  const W t11 = t1 & ~t3;
  const W t12 = t11 ^ t7;
  const W t13 = x3 ^ t1;
  const W t14 = t5 | t13;
  const W t15 = t10 | t13;
  const W t16 = t15 & ~t5;
  const W t17 = t6 ^ t14;
  const W t18 = t1 ^ t9;
  const W t19 = ~t12;
  x0 = t19;
  x1 = t16;
  x2 = t17;
  x3 = t18;
}

// InverseS0: D 3 B 0 A 6 5 C 1 E 4 7 F 9 8 2 (18 gates, depth 7)
template <class W>
SERPENT_INLINE void InverseS0(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x3 & ~x2;
  const W t1 = x3 ^ x1;
  const W t2 = x1 | x0;
  const W t3 = t2 ^ x2;
  const W t4 = t1 ^ x0;
  const W t5 = ~t3;
  const W t6 = t3 & t1;
  const W t7 = t4 | t0;
  const W t8 = t4 & x0;
  const W t9 = x1 & ~t4;
  const W t10 = t3 | t8;
  const W t11 = ~t7;
  const W t12 = t5 ^ x3;
  const W t13 = t11 ^ t6;
  const W t14 = t10 & ~t9;
  const W t15 = t4 & t10;
  const W t16 = t5 ^ t15;
  const W t17 = t16 & ~t9;
  x0 = t17;
  x1 = t14;
  x2 = t12;
  x3 = t13;
}

// InverseS1: 5 8 2 E F 6 C 3 B 4 7 9 1 D A 0 (19 gates, depth 6)
template <class W>
SERPENT_INLINE void InverseS1(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x0 & x3;
  const W t1 = x3 ^ x2;
  const W t2 = t1 ^ x0;
  const W t3 = x2 ^ x1;
  const W t4 = ~x1;
  const W t5 = t3 & ~x2;
  const W t6 = x3 & x1;
  const W t7 = x0 | x1;
  const W t8 = t2 & ~t0;
  const W t9 = t7 & ~t0;
  const W t10 = t3 & ~x0;
  const W t11 = t8 ^ t4;
  const W t12 = t11 & ~t5;
  const W t13 = t9 ^ t4;
  const W t14 = t2 ^ t6;
  const W t15 = t13 ^ t12;
  const W t16 = t10 & ~t5;
  const W t17 = t12 ^ t1;
  const W t18 = t11 ^ t16;
  x0 = t17;
  x1 = t15;
  x2 = t18;
  x3 = t14;
}

// InverseS2: C 9 F 4 B E 1 2 0 3 6 D 5 8 A 7 (17 gates, depth 6)
template <class W>
SERPENT_INLINE void InverseS2(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x3 & x0;
  const W t1 = ~x1;
  const W t2 = x0 ^ x3;
  const W t3 = x0 ^ x2;
  const W t4 = t1 ^ x2;
  const W t5 = t3 & t1;
  const W t6 = t2 & ~t5;
  const W t7 = t4 & ~t0;
  const W t8 = t2 | x1;
  const W t9 = t7 & ~x3;
  const W t10 = t8 & ~t6;
  const W t11 = t7 ^ t8;
  const W t12 = t5 | t10;
  const W t13 = t9 | t10;
  const W t14 = t9 ^ t3;
  const W t15 = x2 ^ t13;
  const W t16 = t14 ^ t11;
  x0 = t12;
  x1 = t16;
  x2 = t11;
  x3 = t15;
}

// InverseS3: 0 9 A 7 B E 6 D 3 5 C 2 4 8 F 1 (19 gates, depth 5)
template <class W>
SERPENT_INLINE void InverseS3(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x1 ^ x2;
  const W t1 = t0 & ~x3;
  const W t2 = x0 ^ x1;
  const W t3 = t0 | t0;
  const W t4 = x0 ^ x3;
  const W t5 = x0 | x3;
  const W t6 = t5 ^ x1;
  const W t7 = t6 & ~t3;
  const W t8 = t0 ^ x0;
  const W t9 = t4 | t5;
  const W t10 = t8 & ~x3;
  const W t11 = t6 & ~t4;
  const W t12 = t8 | t11;
  const W t13 = t1 | x2;
  const W t14 = t7 ^ t4;
  const W t15 = t9 ^ t12;
  const W t16 = t2 & ~t7;
  const W t17 = t16 | t10;
  const W t18 = t13 ^ t6;
  x0 = t18;
  x1 = t15;
  x2 = t14;
  x3 = t17;
}

// InverseS4: 5 0 8 3 A 9 7 E 2 C B 6 4 F D 1 (18 gates, depth 5)
template <class W>
SERPENT_INLINE void InverseS4(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = ~x3;
  const W t1 = t0 & ~x1;
  const W t2 = x0 ^ x1;
  const W t3 = t2 & x0;
  const W t4 = x0 & x3;
  const W t5 = x3 ^ x2;
  const W t6 = t0 & ~x2;
  const W t7 = t4 ^ x2;
  const W t8 = t5 ^ t3;
  const W t9 = t8 & ~x3;
  const W t10 = t3 | t7;
  const W t11 = t1 ^ t10;
  const W t12 = t9 ^ t2;
  const W t13 = t4 & ~t8;
  const W t14 = t6 ^ t2;
  const W t15 = x0 & t6;
  const W t16 = t13 ^ t14;
  const W t17 = t15 ^ t8;
  x0 = t16;
  x1 = t17;
  x2 = t11;
  x3 = t12;
}

// InverseS5: 8 F 2 9 4 1 D E B 6 5 3 7 C A 0 (18 gates, depth 6)
template <class W>
SERPENT_INLINE void InverseS5(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x1 | x2;
  const W t1 = x0 ^ t0;
  const W t2 = ~x0;
  const W t3 = x3 & ~t1;
  const W t4 = x1 & ~t3;
  const W t5 = x2 ^ x3;
  const W t6 = t5 ^ t1;
  const W t7 = x1 & t6;
  const W t8 = x0 & ~x1;
  const W t9 = x2 ^ x1;
  const W t10 = t5 & t8;
  const W t11 = t10 ^ t6;
  const W t12 = t3 & t9;
  const W t13 = t2 | t6;
  const W t14 = t12 ^ t1;
  const W t15 = t9 ^ t13;
  const W t16 = t4 ^ t6;
  const W t17 = t7 ^ t14;
  x0 = t16;
  x1 = t11;
  x2 = t17;
  x3 = t15;
}

// InverseS6: F A 1 D 5 3 6 0 4 9 E 7 2 C 8 B (18 gates, depth 6)
template <class W>
SERPENT_INLINE void InverseS6(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x2 ^ x0;
  const W t1 = x0 & ~x2;
  const W t2 = x3 & ~x0;
  const W t3 = x3 | t0;
  const W t4 = t0 ^ t1;
  const W t5 = ~t1;
  const W t6 = x3 ^ x1;
  const W t7 = t5 ^ t6;
  const W t8 = t3 ^ x0;
  const W t9 = t2 | x1;
  const W t10 = t7 & ~t8;
  const W t11 = t10 | t9;
  const W t12 = t4 ^ x3;
  const W t13 = t0 ^ t7;
  const W t14 = t11 ^ t8;
  const W t15 = ~t7;
  const W t16 = t11 ^ t15;
  const W t17 = t12 ^ t10;
  x0 = t14;
  x1 = t13;
  x2 = t17;
  x3 = t16;
}

// InverseS7: 3 0 6 D 9 E F 8 5 C B 7 A 1 4 2 (21 gates, depth 6)
template <class W>
SERPENT_INLINE void InverseS7(W& x0, W& x1, W& x2, W& x3) {
  const W t0 = x2 | x0;
  const W t1 = x3 ^ x0;
  const W t2 = t0 & t1;
  const W t3 = t2 | t0;
  const W t4 = t2 ^ x1;
  const W t5 = x3 | x2;
  const W t6 = x3 & x1;
  const W t7 = x1 | t5;
  const W t8 = t6 | t1;
  const W t9 = t8 ^ x2;
  const W t10 = ~t7;
  const W t11 = x2 & x3;
  const W t12 = x3 ^ t4;
  const W t13 = t4 ^ t10;
  const W t14 = t11 & ~t4;
  const W t15 = t3 & ~t10;
  const W t16 = x0 & t9;
  const W t17 = t16 ^ t12;
  const W t18 = t15 ^ t6;
  const W t19 = t10 ^ t9;
  const W t20 = t18 & ~t14;
  x0 = t19;
  x1 = t13;
  x2 = t17;
  x3 = t20;
}


// Applies S(index) to one group of four words; used by the key schedule,
// where the box changes from one round key to the next.
template <class W>
inline void SBox(int index, W& x0, W& x1, W& x2, W& x3) {
  switch (index & 7) {
    case 0: S0(x0, x1, x2, x3); break;
    case 1: S1(x0, x1, x2, x3); break;
    case 2: S2(x0, x1, x2, x3); break;
    case 3: S3(x0, x1, x2, x3); break;
    case 4: S4(x0, x1, x2, x3); break;
    case 5: S5(x0, x1, x2, x3); break;
    case 6: S6(x0, x1, x2, x3); break;
    case 7: S7(x0, x1, x2, x3); break;
  }
}

// Inverse of round i: undo the linear transformation, the S-box, the key.
#define SERPENT_INVERSE_ROUND(box, i) \
  InverseTransform(x0, x1, x2, x3);   \
  box(x0, x1, x2, x3);                \
  KeyMix(x0, x1, x2, x3, k[i])

// One round without its opening key: S(i mod 8), the linear transformation
// and the key of the next round.
#define SERPENT_ROUND(box, i)   \
  box(x0, x1, x2, x3);          \
  TransformAndMix(x0, x1, x2, x3, k[i + 1])

// All 32 rounds as four passes of eight; the last round mixes in K32 in place
// of the linear transformation.
template <class W>
SERPENT_INLINE void Encrypt(W& x0, W& x1, W& x2, W& x3, const std::uint32_t (*k)[4]) {
  KeyMix(x0, x1, x2, x3, k[0]);
  for (int i = 0; i < 24; i += 8) {
    SERPENT_ROUND(S0, i);
    SERPENT_ROUND(S1, i + 1);
    SERPENT_ROUND(S2, i + 2);
    SERPENT_ROUND(S3, i + 3);
    SERPENT_ROUND(S4, i + 4);
    SERPENT_ROUND(S5, i + 5);
    SERPENT_ROUND(S6, i + 6);
    SERPENT_ROUND(S7, i + 7);
  }
  SERPENT_ROUND(S0, 24);
  SERPENT_ROUND(S1, 25);
  SERPENT_ROUND(S2, 26);
  SERPENT_ROUND(S3, 27);
  SERPENT_ROUND(S4, 28);
  SERPENT_ROUND(S5, 29);
  SERPENT_ROUND(S6, 30);
  S7(x0, x1, x2, x3);
  KeyMix(x0, x1, x2, x3, k[32]);
}

// The rounds of Encrypt undone in reverse order.
template <class W>
SERPENT_INLINE void Decrypt(W& x0, W& x1, W& x2, W& x3, const std::uint32_t (*k)[4]) {
  KeyMix(x0, x1, x2, x3, k[32]);
  InverseS7(x0, x1, x2, x3);
  KeyMix(x0, x1, x2, x3, k[31]);
  SERPENT_INVERSE_ROUND(InverseS6, 30);
  SERPENT_INVERSE_ROUND(InverseS5, 29);
  SERPENT_INVERSE_ROUND(InverseS4, 28);
  SERPENT_INVERSE_ROUND(InverseS3, 27);
  SERPENT_INVERSE_ROUND(InverseS2, 26);
  SERPENT_INVERSE_ROUND(InverseS1, 25);
  SERPENT_INVERSE_ROUND(InverseS0, 24);
  for (int i = 16; i >= 0; i -= 8) {
    SERPENT_INVERSE_ROUND(InverseS7, i + 7);
    SERPENT_INVERSE_ROUND(InverseS6, i + 6);
    SERPENT_INVERSE_ROUND(InverseS5, i + 5);
    SERPENT_INVERSE_ROUND(InverseS4, i + 4);
    SERPENT_INVERSE_ROUND(InverseS3, i + 3);
    SERPENT_INVERSE_ROUND(InverseS2, i + 2);
    SERPENT_INVERSE_ROUND(InverseS1, i + 1);
    SERPENT_INVERSE_ROUND(InverseS0, i);
  }
}

#undef SERPENT_ROUND
#undef SERPENT_INVERSE_ROUND

// One block in memory: four little-endian words X0..X3.
SERPENT_INLINE void EncryptBlock(const std::uint32_t (*k)[4], const std::uint8_t* in,
                                 std::uint8_t* out) {
  std::uint32_t x0 = LoadLE32(in), x1 = LoadLE32(in + 4), x2 = LoadLE32(in + 8),
                x3 = LoadLE32(in + 12);
  Encrypt(x0, x1, x2, x3, k);
  StoreLE32(out, x0);
  StoreLE32(out + 4, x1);
  StoreLE32(out + 8, x2);
  StoreLE32(out + 12, x3);
}

SERPENT_INLINE void DecryptBlock(const std::uint32_t (*k)[4], const std::uint8_t* in,
                                 std::uint8_t* out) {
  std::uint32_t x0 = LoadLE32(in), x1 = LoadLE32(in + 4), x2 = LoadLE32(in + 8),
                x3 = LoadLE32(in + 12);
  Decrypt(x0, x1, x2, x3, k);
  StoreLE32(out, x0);
  StoreLE32(out + 4, x1);
  StoreLE32(out + 8, x2);
  StoreLE32(out + 12, x3);
}

}  // namespace quillock::serpent
