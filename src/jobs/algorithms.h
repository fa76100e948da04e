#pragma once
// The algorithm table: the index a container carries, the list caption, and
// the cipher class behind each index.

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "crypto/cipher.h"

namespace quillock {

inline constexpr int kAlgorithmCount = 13;

struct AlgorithmEntry {
  int index;
  std::string_view digits;         // as written in the header
  std::string_view componentName;  // the component on the password dialog
  std::string_view className;
  std::string_view caption;        // the main window's list text
  int keyBitsUsed;                 // what the password digest keys
  std::string_view cliName;        // the name quillock-cli accepts
  const CipherClass& cipherClass;  // the cipher class behind the index
};

const std::array<AlgorithmEntry, kAlgorithmCount>& AlgorithmTable();

// The entry of an index 0..12, or null.
const AlgorithmEntry* FindAlgorithm(int index);
// An index from "0".."12" or a name (any letter case; "aes" is Rijndael).
std::optional<int> ParseAlgorithmName(std::string_view text);

// One long-lived component per index, keyed for each file and wiped after
// it, as the password dialog owns them.
class CipherBank {
 public:
  CipherBank();
  TCipher* Component(int index) const;
  // Installs the same progress handler on every component.
  void SetProgressHandler(const TOnProgessEvent& handler);

 private:
  std::array<std::unique_ptr<TCipher>, kAlgorithmCount> components_;
};

}  // namespace quillock
