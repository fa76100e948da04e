#include "age/base64.h"

#include <sodium.h>

namespace quillock::age {
namespace {

int VariantOf(bool padded) {
  return padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
}

bool InAlphabet(char c, bool padded) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         (padded && c == '=');
}

}  // namespace

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t size, bool padded) {
  const int variant = VariantOf(padded);
  std::string text(sodium_base64_encoded_len(size, variant), '\0');  // with its terminating zero
  sodium_bin2base64(text.data(), text.size(), bytes, size, variant);
  text.pop_back();
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text, bool padded) {
  // libsodium 1.0.18 reads a byte above 0x7F as "/": only the alphabet may
  // reach it.
  for (const char c : text)
    if (!InAlphabet(c, padded)) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t size = 0;
  const char* end = nullptr;
  // libsodium refuses non-zero unused bits and wrong padding itself, but
  // stops quietly at a character it does not expect (padding in the
  // middle): a canonical encoding is one it reads to the end.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, &end,
                        VariantOf(padded)) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

}  // namespace quillock::age
