#pragma once
// The algorithm table: the index a container carries, the list caption, and
// the cipher class behind each index. Indexes 0 to 12 are the legacy
// containers, keyed from the password's MD5 digest, which the container
// itself holds; index 13 is the authenticated format, the default.

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "crypto/cipher.h"

namespace quillock {

inline constexpr int kAlgorithmCount = 14;
inline constexpr int kLegacyAlgorithmCount = 13;
inline constexpr int kAuthenticatedIndex = 13;

struct AlgorithmEntry {
  int index;
  std::string_view digits;         // as written in the header ("QA": the authenticated format)
  std::string_view caption;        // the main window's list text
  int keyBitsUsed;                 // what the password digest keys (the derived key: 256)
  std::string_view cliName;        // the name quillock-cli accepts
  const CipherClass* cipherClass;  // the cipher class behind the index; null for the authenticated format
};

const std::array<AlgorithmEntry, kAlgorithmCount>& AlgorithmTable();

// The entry of an index 0..13, or null.
const AlgorithmEntry* FindAlgorithm(int index);
// An index from "0".."12" or a name (any letter case; "aes" is Rijndael).
std::optional<int> ParseAlgorithmName(std::string_view text);

// True for the indexes whose containers hold their own key.
inline bool IsLegacyIndex(int index) { return index >= 0 && index < kLegacyAlgorithmCount; }

// One long-lived component per legacy index, keyed for each file and wiped after
// it, as the password dialog owns them.
class CipherBank {
 public:
  CipherBank();
  Cipher* Component(int index) const;
  // Installs the same progress handler on every component.
  void SetProgressHandler(const ProgressHandler& handler);

 private:
  std::array<std::unique_ptr<Cipher>, kLegacyAlgorithmCount> components_;
};

}  // namespace quillock
