// The program's TEA keeps TEA's shape (key and block byte order, 32 cycles,
// the running sum) but adds its round terms where the published TEA combines
// them by XOR. Crypto++'s TEA is the published one, so the two must never
// agree; agreement would mean the round terms had been "corrected", which
// would make every container written with this cipher unreadable.

#include <gtest/gtest.h>

#include <cryptopp/tea.h>

#include <cstring>
#include <random>

#include "crypto/tea.h"

namespace quillock {
namespace {

TEST(TeaCrosscheck, DiffersFromPublishedTea) {
  std::mt19937 rng(929);
  for (int n = 0; n < 200; ++n) {
    std::uint8_t key[16], block[8], mine[8], theirs[8];
    for (auto& b : key) b = std::uint8_t(rng());
    for (auto& b : block) b = std::uint8_t(rng());
    Tea ours;
    ours.SetupKey(key, 128, nullptr);
    CryptoPP::TEA::Encryption published(key, sizeof key);
    ours.EncipherBlock(block, mine);
    published.ProcessBlock(block, theirs);
    ASSERT_NE(0, std::memcmp(mine, theirs, 8));
  }
}

}  // namespace
}  // namespace quillock
