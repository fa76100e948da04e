// The key derivation as a job drives it: the limit on what a header may ask,
// exact figures in what is said about it, and a derivation that the caller
// can stop waiting for at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "aead/aead_test_support.h"
#include "aead/derivation.h"

namespace quillock::aead {
namespace {
using Clock = std::chrono::steady_clock;

TEST(KdfLimit, TwiceTheStrongestSettingAndNoMore) {
  const KdfLimit limit = DefaultKdfLimit();
  EXPECT_EQ(limit, (KdfLimit{2 * SensitiveParams().memoryKiB, 2 * SensitiveParams().passes}));
  struct Case {
    KdfParams asked;
    bool within;
  };
  const Case cases[] = {
      {InteractiveParams(), true},          {ModerateParams(), true},
      {SensitiveParams(), true},            {{2u << 20, 8, 1}, true},
      {{(2u << 20) + 1, 8, 1}, false},      {{2u << 20, 9, 1}, false},
      {{4u << 20, 64, 1}, false},           {{8192, 1, 1}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithinLimit(c.asked, limit), c.within) << c.asked.memoryKiB << " KiB, " << c.asked.passes;
}

TEST(KdfLimit, AUsersFiguresWithinTheFormatsBounds) {
  EXPECT_EQ(KdfLimitFrom(2048, 8), DefaultKdfLimit());
  EXPECT_EQ(KdfLimitFrom(8, 1), (KdfLimit{8192, 1}));
  EXPECT_EQ(KdfLimitFrom(4096, 64), (KdfLimit{4u << 20, 64}));
  for (auto [mib, passes] : {std::pair{7u, 8u}, {4097u, 8u}, {2048u, 0u}, {2048u, 65u}, {0u, 0u}})
    EXPECT_FALSE(KdfLimitFrom(mib, passes).has_value()) << mib << " MiB, " << passes << " passes";
}

TEST(KdfLimit, FiguresAreExact) {
  struct Case {
    std::uint32_t kib;
    const char* text;
  };
  const Case cases[] = {{8192, "8 MiB"}, {65536, "64 MiB"}, {65537, "65537 KiB"}, {1u << 20, "1 GiB"},
                        {3u << 20, "3 GiB"}, {(1u << 20) + 1024, "1025 MiB"}, {0, "0 KiB"}};
  for (const auto& c : cases) EXPECT_EQ(MemoryText(c.kib), c.text);
  EXPECT_EQ(CostText(4u << 20, 64), "4 GiB and 64 passes");
  EXPECT_EQ(CostText(8192, 1), "8 MiB and 1 pass");
}

TEST(StoppableDerivation, GivesTheSameKeyWhenNotStopped) {
  if (!InThisBuild()) GTEST_SKIP() << "Not in this build: the authenticated format";
  const Salt salt = testing::FixedHeader(16).salt;
  const SecretKey direct = DeriveMaster(testing::kPassword, salt, testing::kCheapest);
  int asked = 0;
  const auto waited = DeriveMasterUnlessStopped(testing::kPassword, salt, testing::kCheapest, [&] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(0, std::memcmp(waited->data(), direct.data(), SecretKey::size()));
  EXPECT_GE(asked, 1);
}

// libsodium cannot interrupt Argon2id: the caller stops waiting instead. A
// stop asked for during a derivation ends the wait within a small part of
// the time the derivation takes, measured here on the same machine.
TEST(StoppableDerivation, AStopEndsTheWaitAtOnce) {
  if (!InThisBuild()) GTEST_SKIP() << "Not in this build: the authenticated format";
  const Salt salt = testing::FixedHeader(16).salt;
  const KdfParams costly{128 * 1024, 6, 1};
  const auto start = Clock::now();
  DeriveMaster(testing::kPassword, salt, costly);
  const auto whole = Clock::now() - start;

  int asked = 0;
  const auto stopStart = Clock::now();
  const auto stopped = DeriveMasterUnlessStopped(testing::kPassword, salt, costly, [&] { return ++asked > 2; });
  const auto waited = Clock::now() - stopStart;
  EXPECT_FALSE(stopped.has_value());
  EXPECT_LT(waited, whole / 3) << "waited " << std::chrono::duration<double>(waited).count() << " s of a "
                               << std::chrono::duration<double>(whole).count() << " s derivation";
}

TEST(StoppableDerivation, AStopBeforeTheStartDerivesNothing) {
  const std::uint64_t before = DerivationCount();
  EXPECT_FALSE(DeriveMasterUnlessStopped("pw", Salt{}, {4u << 20, 64, 1}, [] { return true; }).has_value());
  EXPECT_EQ(DerivationCount(), before);
}

}  // namespace
}  // namespace quillock::aead
