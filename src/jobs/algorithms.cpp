/*
 * Ties the index of each algorithm to its texts and its cipher class, and holds the cipher objects
 * for the legacy indexes. Lookup by index, parsing of typed names and the construction of the bank
 * all go through the one table. An entry's position must equal its index, because FindAlgorithm
 * subscripts the table directly.
 */
#include "jobs/algorithms.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "crypto/blowfish.h"
#include "crypto/cast256.h"
#include "crypto/des.h"
#include "crypto/ice.h"
#include "crypto/mars.h"
#include "crypto/misty1.h"
#include "crypto/rc2.h"
#include "crypto/rc4.h"
#include "crypto/rc6.h"
#include "crypto/rijndael.h"
#include "crypto/serpent.h"
#include "crypto/tea.h"
#include "crypto/twofish.h"

namespace quillock {

const std::array<AlgorithmEntry, kAlgorithmCount>& AlgorithmTable() {
  // Built on the first call and kept until the process ends, so references to it and pointers to
  // its entries stay valid.
  static const std::array<AlgorithmEntry, kAlgorithmCount> table = {{
      {0, "00", "Blowfish (448)", 128, "blowfish", &CipherClassOf<Blowfish>()},
      {1, "01", "Twofish (256)", 128, "twofish", &CipherClassOf<Twofish>()},
      {2, "02", "Cast (256)", 128, "cast256", &CipherClassOf<Cast256>()},
      {3, "03", "Ice (64)", 64, "ice", &CipherClassOf<Ice>()},
      {4, "04", "Mars (1248)", 128, "mars", &CipherClassOf<Mars>()},
      {5, "05", "Misty 1 (128)", 128, "misty1", &CipherClassOf<Misty1>()},
      {6, "06", "RC2 (1024)", 128, "rc2", &CipherClassOf<Rc2>()},
      {7, "07", "RC4 (2048)", 128, "rc4", &CipherClassOf<Rc4>()},
      {8, "08", "RC6 (2048)", 128, "rc6", &CipherClassOf<Rc6>()},
      {9, "09", "Rijn Dael (AES 256)", 128, "rijndael", &CipherClassOf<Rijndael>()},
      {10, "10", "Tea (128)", 128, "tea", &CipherClassOf<Tea>()},
      {11, "11", "Serpent (256)", 128, "serpent", &CipherClassOf<Serpent>()},
      {12, "12", "Triple Des (192)", 128, "3des", &CipherClassOf<TripleDes>()},
      {13, "QA", "AES-256 GCM + Argon2id (recommended)", 256, "aead", nullptr},
  }};
  return table;
}

const AlgorithmEntry* FindAlgorithm(int index) {
  // Checked before the cast, which would turn a negative index into a huge subscript.
  if (index < 0 || index >= kAlgorithmCount) return nullptr;
  return &AlgorithmTable()[std::size_t(index)];
}

std::optional<int> ParseAlgorithmName(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == "aes") lower = "rijndael";
  for (const auto& entry : AlgorithmTable())
    if (entry.cliName == lower) return entry.index;
  // The limit of two digits keeps std::stoi from throwing on empty, non-numeric or huge text. Both
  // "7" and "07" give 7, while "14" fails the test against kAlgorithmCount.
  if (!lower.empty() && lower.size() <= 2 &&
      std::all_of(lower.begin(), lower.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int index = std::stoi(lower);
    if (index < kAlgorithmCount) return index;
  }
  return std::nullopt;
}

CipherBank::CipherBank() {
  // The authenticated entry has a null class and is skipped, which also keeps its index 13 out of
  // the array of 13 components.
  for (const auto& entry : AlgorithmTable())
    if (entry.cipherClass) components_[std::size_t(entry.index)] = entry.cipherClass->Create();
}

// Null for an index that is not legacy. The bank keeps ownership, so the pointer is good only as
// long as the bank.
Cipher* CipherBank::Component(int index) const {
  if (!IsLegacyIndex(index)) return nullptr;
  return components_[std::size_t(index)].get();
}

void CipherBank::SetProgressHandler(const ProgressHandler& handler) {
  for (auto& component : components_)
    if (component) component->OnProgress = handler;
}

}  // namespace quillock
