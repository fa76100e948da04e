// zxcvbn's estimate as both front ends use it: a level for a bar of five
// steps, a phrase, and a warning below "strong".

#include <gtest/gtest.h>

#include "jobs/password_strength.h"

namespace quillock {
namespace {

TEST(PasswordStrength, LevelsFollowWhatAnAttackerWouldTryFirst) {
  if (!PasswordMeterInThisBuild()) GTEST_SKIP() << "Not in this build: the password meter (zxcvbn)";
  struct Case {
    const char* password;
    int atLeast, atMost;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"password", 0, 0},
      {"qwertyuiop", 0, 1},          // a keyboard row
      {"P@ssw0rd", 0, 1},            // letters swapped for digits fool nobody
      {"19871987", 0, 1},            // a repeated year
      {"correct horse battery staple", 4, 4},
      {"x7#Kp!2vQz@9mL", 4, 4},
  };
  for (const auto& c : cases) {
    const PasswordStrength strength = EstimatePasswordStrength(c.password);
    EXPECT_GE(strength.level, c.atLeast) << c.password << ": " << strength.GuessesText();
    EXPECT_LE(strength.level, c.atMost) << c.password << ": " << strength.GuessesText();
    EXPECT_EQ(strength.Weak(), strength.level < 3) << c.password;
  }
}

TEST(PasswordStrength, LevelsPhrasesAndGuessesOfAnEstimate) {
  struct Case {
    double guessesLog10;
    int level;
    const char* phrase;
  };
  const Case cases[] = {{0, 0, "very weak"}, {2.9, 0, "very weak"}, {3, 1, "weak"},   {7.99, 2, "fair"},
                        {8, 3, "strong"},     {9.99, 3, "strong"},    {10, 4, "very strong"}};
  for (const auto& c : cases) {
    const PasswordStrength strength = PasswordStrength::OfGuesses(c.guessesLog10);
    EXPECT_EQ(strength.level, c.level) << c.guessesLog10;
    EXPECT_EQ(strength.phrase, c.phrase) << c.guessesLog10;
  }
  PasswordStrength few;
  few.guessesLog10 = 1.6;
  EXPECT_EQ(few.GuessesText(), "about 40 guesses");
  few.guessesLog10 = 0;
  EXPECT_EQ(few.GuessesText(), "about 1 guess");
  PasswordStrength many;
  many.guessesLog10 = 12.7;
  EXPECT_EQ(many.GuessesText(), "about 10^12 guesses");
}

}  // namespace
}  // namespace quillock
