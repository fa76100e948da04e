#pragma once
// Rijndael rounds on the processor's AES instructions. Every function takes
// round keys as Rijndael keeps them (15 rows of eight words, the first four
// of a row being the key's columns) and the round count 10, 12 or 14.
// Encryption functions take the encryption keys; decryption functions take
// the keys of the equivalent inverse cipher, which is what the instructions expect.
// Callers run them only on engines Rijndael::FastestEngine() allows.

#include <cstddef>
#include <cstdint>

namespace quillock::rijndael_aesni {

using RoundKeys = std::uint32_t[15][8];

void EncryptBlock(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlock(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out);

// Independent blocks; in and out may be the same buffer.
void EncryptBlocks(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks);
void DecryptBlocks(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks);
void EncryptBlocksWide(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks);
void DecryptBlocksWide(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks);

// Cipher block chaining over whole blocks. chain holds the block before the
// first one (the chaining value) and is left holding the last ciphertext block.
// in and out may be the same buffer.
void EncryptCbc(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks);
void DecryptCbc(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks);
void DecryptCbcWide(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain,
                    const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

}  // namespace quillock::rijndael_aesni
