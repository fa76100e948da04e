#include "jobs/password_strength.h"

#include <zxcvbn.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/secure_wipe.h"

namespace quillock {
namespace {

// The bands of zxcvbn's own score, as powers of ten of the guesses: below
// 10^3 a password falls to any attempt, below 10^6 to an online attack, below
// 10^8 to a slow offline one, below 10^10 to a determined one.
constexpr std::array<double, PasswordStrength::kLevels - 1> kLevelFloors = {3, 6, 8, 10};
constexpr std::array<std::string_view, PasswordStrength::kLevels> kPhrases = {
    "very weak", "weak", "fair", "strong", "very strong"};

}  // namespace

std::string PasswordStrength::GuessesText() const {
  // Small counts as they are ("about 40 guesses"), large ones as a power of ten.
  if (guessesLog10 < 3) {
    const long guesses = std::max(1L, std::lround(std::pow(10.0, guessesLog10)));
    return "about " + std::to_string(guesses) + (guesses == 1 ? " guess" : " guesses");
  }
  return "about 10^" + std::to_string(int(std::floor(guessesLog10))) + " guesses";
}

PasswordStrength EstimatePasswordStrength(std::string_view password) {
  // zxcvbn takes a C string: a copy with its terminator, wiped afterwards.
  std::string text(password);
  const double bits = ZxcvbnMatch(text.c_str(), nullptr, nullptr);
  SecureFill(text.data(), text.size(), 0);
  PasswordStrength strength;
  strength.guessesLog10 = bits * std::log10(2.0);
  while (strength.level < int(kLevelFloors.size()) && strength.guessesLog10 >= kLevelFloors[strength.level])
    ++strength.level;
  strength.phrase = kPhrases[strength.level];
  return strength;
}

}  // namespace quillock
