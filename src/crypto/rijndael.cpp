/*
 * Encrypts and decrypts 16-byte blocks with AES, either through lookup tables or through the
 * processor's AES instructions. The constructor settles on an engine the processor can run, and
 * each block, multi-block or CBC call branches on that choice. ExpandKey must come first: it fills
 * the encryption round keys and the round count, then derives the decryption round keys from them,
 * and both engines read these same arrays. The CBC runs are an optional shortcut, which the table
 * engine declines by returning false.
 */
#include "crypto/rijndael.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "internal/byteorder.h"
#include "internal/cpu_features.h"
#include "internal/rijndael_aesni.h"
#include "internal/rijndael_tables.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

constexpr std::size_t kBlockBytes = 16;

const RijndaelTables& kTables = kRijndaelTables;

// State columns are loaded little-endian, so row 0 is the lowest byte. For the bytes 01 02 03 04
// the column is 0x04030201, Row0 gives 0x01 and Row3 gives 0x04. The table lookups and
// SubstituteColumn all depend on this layout.
inline std::uint32_t Row0(std::uint32_t column) { return column & 0xFF; }
inline std::uint32_t Row1(std::uint32_t column) { return (column >> 8) & 0xFF; }
inline std::uint32_t Row2(std::uint32_t column) { return (column >> 16) & 0xFF; }
inline std::uint32_t Row3(std::uint32_t column) { return column >> 24; }

// One output column of an encryption round (SubBytes, ShiftRows and
// MixColumns at once): row j comes from column a, b, c or d for j = 0..3.
inline std::uint32_t EncryptColumn(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                   std::uint32_t d) {
  // Each table is indexed by one row's byte and yields that byte's contribution to the whole
  // output column, so four lookups and three xors replace the separate steps of a round.
  return kTables.Encrypt[0][Row0(a)] ^ kTables.Encrypt[1][Row1(b)] ^ kTables.Encrypt[2][Row2(c)] ^
         kTables.Encrypt[3][Row3(d)];
}

// The decrypting counterpart of EncryptColumn. Rows shift the other way here, so callers pass the
// columns in descending order.
inline std::uint32_t DecryptColumn(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                   std::uint32_t d) {
  return kTables.Decrypt[0][Row0(a)] ^ kTables.Decrypt[1][Row1(b)] ^ kTables.Decrypt[2][Row2(c)] ^
         kTables.Decrypt[3][Row3(d)];
}

// The last rounds have no column mixing: a plain substitution of shifted rows.
inline std::uint32_t SubstituteColumn(const std::uint8_t (&box)[256], std::uint32_t a,
                                      std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // Each substituted byte is moved to a row position of its own, so the OR never merges
  // overlapping bits.
  return std::uint32_t(box[Row0(a)]) | std::uint32_t(box[Row1(b)]) << 8 |
         std::uint32_t(box[Row2(c)]) << 16 | std::uint32_t(box[Row3(d)]) << 24;
}

// Passing the same word for all four columns cancels the row shift, leaving every byte substituted
// in its own place.
inline std::uint32_t SubWord(std::uint32_t word) {
  return SubstituteColumn(kTables.SBox, word, word, word, word);
}

inline std::uint32_t InvMixColumn(std::uint32_t column) {
  return kTables.InvMixColumn[0][Row0(column)] ^ kTables.InvMixColumn[1][Row1(column)] ^
         kTables.InvMixColumn[2][Row2(column)] ^ kTables.InvMixColumn[3][Row3(column)];
}

}  // namespace

// The AES code also uses SSE4.1 instructions; the wide engine needs the
// 512-bit registers besides the AES instructions on them.
RijndaelEngine Rijndael::FastestEngine() {
  const CpuFeatures& cpu = ProcessorFeatures();
  // Both features are needed for either instruction engine, so lacking one means the tables even
  // if the wider features are reported.
  if (!cpu.aesni || !cpu.sse41) return RijndaelEngine::Tables;
  if (cpu.vaes && cpu.avx512f) return RijndaelEngine::Vaes;
  return RijndaelEngine::AesNi;
}

// The requested engine is an upper limit: asking for more than the processor offers falls back to
// the fastest it has. std::min compares enumerator values, so this holds only while they are
// declared in the order Tables, AesNi, Vaes.
Rijndael::Rijndael(RijndaelEngine engine) : engine_(std::min(engine, FastestEngine())) {}

// Every key size the base lets through is accepted: whole key bytes are
// taken, the key length is the shortest of 16, 24 and 32 bytes that holds
// them, and the rest is zero.
void Rijndael::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // Bits beyond the last whole byte are dropped, and so are bytes past the 32nd. A 160-bit key
  // gives 20 bytes, hence six key words, 12 rounds and four zero bytes of padding.
  const std::size_t keyBytes = std::min<std::size_t>(sizeInBits / 8, 32);
  std::uint8_t padded[32] = {};
  std::memcpy(padded, key, keyBytes);
  const unsigned keyWords = keyBytes <= 16 ? 4 : keyBytes <= 24 ? 6 : 8;
  RoundCount = keyWords + 6;

  // Expanded-key word i is column i mod 4 of round key i div 4.
  auto word = [this](unsigned i) -> std::uint32_t& { return EncRoundKeys[i / 4][i % 4]; };
  for (unsigned i = 0; i < keyWords; ++i) word(i) = LoadLE32(padded + 4 * i);
  // One round key more than there are rounds is needed: 44 words for 10 rounds, 52 for 12 and 60
  // for 14.
  for (unsigned i = keyWords; i < 4 * (RoundCount + 1); ++i) {
    std::uint32_t t = word(i - 1);
    if (i % keyWords == 0) {
      // The byte rotation moves row 1 to row 0, the low byte of the word.
      t = SubWord(std::rotr(t, 8)) ^ kTables.RoundConstants[i / keyWords - 1];
    } else if (keyWords == 8 && i % 8 == 4) {
      // Only 32-byte keys get this extra substitution, halfway between two round constants (i =
      // 12, 20, 28 and so on), with neither rotation nor constant.
      t = SubWord(t);
    }
    word(i) = word(i - keyWords) ^ t;
  }
  // The padded copy holds the key itself. An ordinary fill of an array about to go out of scope
  // could be optimised away.
  SecureFill(padded, 0);
  InvertRoundKeys();
}

// The equivalent inverse cipher uses the same round keys in reverse with the
// inner ones passed through InvMixColumns; the first and last stay as they are.
void Rijndael::InvertRoundKeys() {
  std::memcpy(DecRoundKeys.data(), EncRoundKeys.data(), DecRoundKeys.kBytes);
  // InvMixColumns is linear over xor, so mixing the key beforehand lets decryption mix the state
  // first and add the key afterwards. Indices are not reversed here; DecryptWithTables gets the
  // reverse order by counting down.
  for (std::uint32_t r = 1; r < RoundCount; ++r)
    for (int c = 0; c < 4; ++c) DecRoundKeys[r][c] = InvMixColumn(EncRoundKeys[r][c]);
}

void Rijndael::EncryptWithTables(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t s0 = LoadLE32(in), s1 = LoadLE32(in + 4), s2 = LoadLE32(in + 8),
                s3 = LoadLE32(in + 12);
  const std::uint32_t rounds = RoundCount;
  // Runs one time fewer than the round count, because the last round has no column mixing. With 10
  // rounds the loop uses keys 0 to 8, and keys 9 and 10 surround the final substitution.
  for (std::uint32_t r = 0; r + 1 < rounds; ++r) {
    const std::uint32_t* k = EncRoundKeys[r];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    const std::uint32_t t0 = EncryptColumn(s0, s1, s2, s3);
    // Row j of output column c comes from column (c + j) mod 4, so column 1 takes its rows from 1,
    // 2, 3 and 0. The results wait in t0 to t3 because all four outputs need the old columns.
    const std::uint32_t t1 = EncryptColumn(s1, s2, s3, s0);
    const std::uint32_t t2 = EncryptColumn(s2, s3, s0, s1);
    const std::uint32_t t3 = EncryptColumn(s3, s0, s1, s2);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const std::uint32_t* k = EncRoundKeys[rounds - 1];
  s0 ^= k[0];
  s1 ^= k[1];
  s2 ^= k[2];
  s3 ^= k[3];
  k = EncRoundKeys[rounds];
  // The input was read in full before this first store, so in and out may be the same buffer.
  StoreLE32(out, SubstituteColumn(kTables.SBox, s0, s1, s2, s3) ^ k[0]);
  StoreLE32(out + 4, SubstituteColumn(kTables.SBox, s1, s2, s3, s0) ^ k[1]);
  StoreLE32(out + 8, SubstituteColumn(kTables.SBox, s2, s3, s0, s1) ^ k[2]);
  StoreLE32(out + 12, SubstituteColumn(kTables.SBox, s3, s0, s1, s2) ^ k[3]);
}

void Rijndael::DecryptWithTables(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t s0 = LoadLE32(in), s1 = LoadLE32(in + 4), s2 = LoadLE32(in + 8),
                s3 = LoadLE32(in + 12);
  // Counts down from the last round key to key 2, leaving keys 1 and 0 for the final substitution
  // round.
  for (std::uint32_t r = RoundCount; r >= 2; --r) {
    const std::uint32_t* k = DecRoundKeys[r];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    const std::uint32_t t0 = DecryptColumn(s0, s3, s2, s1);
    // The inverse shift takes row j from column (c - j) mod 4: output column 1 reads columns 1, 0,
    // 3 and 2.
    const std::uint32_t t1 = DecryptColumn(s1, s0, s3, s2);
    const std::uint32_t t2 = DecryptColumn(s2, s1, s0, s3);
    const std::uint32_t t3 = DecryptColumn(s3, s2, s1, s0);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const std::uint32_t* k = DecRoundKeys[1];
  s0 ^= k[0];
  s1 ^= k[1];
  s2 ^= k[2];
  s3 ^= k[3];
  k = DecRoundKeys[0];
  StoreLE32(out, SubstituteColumn(kTables.InvSBox, s0, s3, s2, s1) ^ k[0]);
  StoreLE32(out + 4, SubstituteColumn(kTables.InvSBox, s1, s0, s3, s2) ^ k[1]);
  StoreLE32(out + 8, SubstituteColumn(kTables.InvSBox, s2, s1, s0, s3) ^ k[2]);
  StoreLE32(out + 12, SubstituteColumn(kTables.InvSBox, s3, s2, s1, s0) ^ k[3]);
}

void Rijndael::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  if (engine_ == RijndaelEngine::Tables) {
    EncryptWithTables(in, out);
  } else {
    // A single block gains nothing from wide registers, so the AesNi and Vaes engines share this
    // call.
    rijndael_aesni::EncryptBlock(EncRoundKeys.Get(), RoundCount, in, out);
  }
}

void Rijndael::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  if (engine_ == RijndaelEngine::Tables) {
    DecryptWithTables(in, out);
  } else {
    rijndael_aesni::DecryptBlock(DecRoundKeys.Get(), RoundCount, in, out);
  }
}

void Rijndael::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  switch (engine_) {
    case RijndaelEngine::Vaes:
      rijndael_aesni::EncryptBlocksWide(EncRoundKeys.Get(), RoundCount, in, out, blocks);
      break;
    case RijndaelEngine::AesNi:
      rijndael_aesni::EncryptBlocks(EncRoundKeys.Get(), RoundCount, in, out, blocks);
      break;
    case RijndaelEngine::Tables:
      for (std::size_t i = 0; i < blocks; ++i)
        EncryptWithTables(in + i * kBlockBytes, out + i * kBlockBytes);
      break;
  }
}

void Rijndael::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  switch (engine_) {
    case RijndaelEngine::Vaes:
      rijndael_aesni::DecryptBlocksWide(DecRoundKeys.Get(), RoundCount, in, out, blocks);
      break;
    case RijndaelEngine::AesNi:
      rijndael_aesni::DecryptBlocks(DecRoundKeys.Get(), RoundCount, in, out, blocks);
      break;
    case RijndaelEngine::Tables:
      for (std::size_t i = 0; i < blocks; ++i)
        DecryptWithTables(in + i * kBlockBytes, out + i * kBlockBytes);
      break;
  }
}

// With the AES instructions, CBC runs in one call for the whole buffer rather
// than one virtual call per block; the bytes are those of the mode's own loop.
// The chaining value travels through an aligned copy.
bool Rijndael::EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) {
  // Returning false leaves chain and out untouched, so the caller can still process the same
  // blocks itself.
  if (engine_ == RijndaelEngine::Tables) return false;
  alignas(16) std::uint8_t running[kBlockBytes];
  std::memcpy(running, chain, kBlockBytes);
  // There is no wide variant for the Vaes engine here: each block's input depends on the previous
  // block's ciphertext, so one chain cannot be encrypted in parallel.
  rijndael_aesni::EncryptCbc(EncRoundKeys.Get(), RoundCount, running, in, out, blocks);
  std::memcpy(chain, running, kBlockBytes);
  SecureFill(running, kBlockBytes, 0);
  return true;
}

bool Rijndael::DecipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) {
  if (engine_ == RijndaelEngine::Tables) return false;
  alignas(16) std::uint8_t running[kBlockBytes];
  std::memcpy(running, chain, kBlockBytes);
  if (engine_ == RijndaelEngine::Vaes) {
    // Decryption can go wide because every ciphertext block, and so every chaining value, is known
    // from the start.
    rijndael_aesni::DecryptCbcWide(DecRoundKeys.Get(), RoundCount, running, in, out, blocks);
  } else {
    rijndael_aesni::DecryptCbc(DecRoundKeys.Get(), RoundCount, running, in, out, blocks);
  }
  // Writing the value back lets the next run continue the chain where this one stopped.
  std::memcpy(chain, running, kBlockBytes);
  SecureFill(running, kBlockBytes, 0);
  return true;
}

bool Rijndael::RunSelfCheck() {
  // Shorter keys leave the tail of key zero-filled; keyBits tells how much of it counts.
  struct Vector {
    std::uint32_t keyBits;
    std::uint8_t key[32], plain[16], cipher[16];
  };
  static constexpr Vector kVectors[] = {
      {128,
       {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12},
       {0x50, 0x68, 0x12, 0xA4, 0x5F, 0x08, 0xC8, 0x89, 0xB9, 0x7F, 0x59, 0x80, 0x03, 0x8B, 0x83, 0x59},
       {0xD8, 0xF5, 0x32, 0x53, 0x82, 0x89, 0xEF, 0x7D, 0x06, 0xB5, 0x06, 0xA4, 0xFD, 0x5B, 0xE9, 0xC9}},
      {192,
       {0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA, 0xAB, 0xAC, 0xAD,
        0xAF, 0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC},
       {0x4F, 0x1C, 0x76, 0x9D, 0x1E, 0x5B, 0x05, 0x52, 0xC7, 0xEC, 0xA8, 0x4D, 0xEA, 0x26, 0xA5, 0x49},
       {0xF3, 0x84, 0x72, 0x10, 0xD5, 0x39, 0x1E, 0x23, 0x60, 0x60, 0x8E, 0x5A, 0xCB, 0x56, 0x05, 0x81}},
      {256,
       {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
        0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26},
       {0x5E, 0x25, 0xCA, 0x78, 0xF0, 0xDE, 0x55, 0x80, 0x25, 0x24, 0xD3, 0x8D, 0xA3, 0xFE, 0x44, 0x56},
       {0xE8, 0xB7, 0x2B, 0x4E, 0x8B, 0xE2, 0x43, 0x43, 0x8C, 0x9F, 0xFF, 0x1F, 0x0E, 0x20, 0x58, 0x72}},
  };
  Rijndael cipher;
  bool ok = true;
  // The &= does not short-circuit, so all three key lengths are tried even after a failure. One
  // object runs them all, so the result covers only the engine that object uses.
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(v.key, v.keyBits, v.plain, v.cipher);
  return ok;
}

}  // namespace quillock
