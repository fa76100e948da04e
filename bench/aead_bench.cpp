// Measures the two sealed formats' payloads alone, over an in-memory
// stream, on all cores: the authenticated container's (SealPayload and
// OpenPayload) next to OpenSSL's AES-256-GCM on one core, and the age
// payload's next to libsodium's and OpenSSL's ChaCha20-Poly1305 on one
// core; each peer goes over the same chunks with the same nonces. Key
// derivation and files are left out; scripts/bench-aead.sh times whole
// commands.
//
//   quillock-aead-bench [--mib TOTAL] [--buffer-mib SIZE] [--chunk-log2 N] [--repeat N]
//
// The stream is TOTAL MiB (default 1024) in one call: the plaintext goes
// round a buffer of SIZE MiB (default 128, larger than the processor's
// caches), and the sealed stream is held whole in memory for the opening.
// Rates are MiB of plaintext per second of wall time, the best of --repeat
// runs; the processor seconds per GiB (all threads) show the work each side
// does, which a busy machine does not change as much as the wall time.
// --chunk-log2 sets the authenticated container's chunk size; age's is
// always 64 KiB.

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sodium.h>

#include "aead/chunk_cipher.h"
#include "aead/sealed_format.h"
#include "age/payload.h"
#include "base/chunk_pool.h"
#include "platform/processors.h"

namespace quillock::bench {
namespace {

using aead::PayloadStatus;
using aead::SecretKey;
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
  std::size_t totalMiB = 1024;
  std::size_t bufferMiB = 128;
  unsigned chunkLog2 = aead::kDefaultChunkLog2;
  int repeat = 3;
};

// Stores nothing, as a sink with no cost of its own.
class DiscardingSink final : public ByteSink {
 public:
  std::size_t Write(const void*, std::size_t count) override { return count; }
};

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

struct Timing {
  double wall = 1e300;       // seconds
  double processor = 1e300;  // seconds of all the process's threads together
};

Timing TimeOf(const std::function<void()>& work) {
  const double processorStart = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessorSeconds() - processorStart};
}

// The four measurements take turns, each keeping its best time, so that a
// burst of other work on the machine does not fall on one side only.
std::vector<Timing> BestTimings(int repeat, const std::vector<std::function<void()>>& works) {
  std::vector<Timing> best(works.size());
  for (int i = 0; i < repeat; ++i)
    for (std::size_t w = 0; w < works.size(); ++w) {
      const Timing timing = TimeOf(works[w]);
      best[w].wall = std::min(best[w].wall, timing.wall);
      best[w].processor = std::min(best[w].processor, timing.processor);
    }
  return best;
}

void Expect(PayloadStatus status) {
  if (status != PayloadStatus::Ok) throw std::runtime_error("the payload run failed");
}

// OpenSSL on the calling thread alone, one context keyed once, a fresh
// nonce per chunk: the cipher's own speed, with none of the pipeline.
class OneCoreOpenSsl {
 public:
  using Nonce = std::array<std::uint8_t, 12>;
  OneCoreOpenSsl(const EVP_CIPHER* cipher, const std::uint8_t* key, bool encrypt) : context_(EVP_CIPHER_CTX_new()) {
    EVP_CipherInit_ex(context_, cipher, nullptr, key, nullptr, encrypt ? 1 : 0);
  }
  ~OneCoreOpenSsl() { EVP_CIPHER_CTX_free(context_); }

  void Seal(const std::uint8_t* in, std::size_t size, std::uint8_t* out, const Nonce& nonce) {
    int length = 0;
    EVP_EncryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data());
    EVP_EncryptUpdate(context_, out, &length, in, int(size));
    EVP_EncryptFinal_ex(context_, out + size, &length);
    EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_GET_TAG, int(aead::kTagSize), out + size);
  }

  bool Open(const std::uint8_t* in, std::size_t size, std::uint8_t* out, const Nonce& nonce) {
    int length = 0;
    EVP_DecryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data());
    EVP_DecryptUpdate(context_, out, &length, in, int(size));
    EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_SET_TAG, int(aead::kTagSize), const_cast<std::uint8_t*>(in + size));
    return EVP_DecryptFinal_ex(context_, out + size, &length) == 1;
  }

 private:
  EVP_CIPHER_CTX* context_;
};

// libsodium's ChaCha20-Poly1305 (IETF) on the calling thread alone.
struct OneCoreSodium {
  const std::uint8_t* key;

  void Seal(const std::uint8_t* in, std::size_t size, std::uint8_t* out, const std::array<std::uint8_t, 12>& nonce) {
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(out, out + size, nullptr, in, size, nullptr, 0, nullptr,
                                                       nonce.data(), key);
  }
  bool Open(const std::uint8_t* in, std::size_t size, std::uint8_t* out, const std::array<std::uint8_t, 12>& nonce) {
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out, nullptr, in, size, in + size, nullptr, 0,
                                                              nonce.data(), key) == 0;
  }
};

// MiB per second of wall time, and processor seconds per GiB (all threads).
struct Rate {
  double mibPerSecond;
  double processorPerGiB;
};

// One line of the table: a step of ours against a peer's.
struct Row {
  const char* step;
  Rate ours;
  Rate peer;
  const char* peerName;
};

// Delivers total bytes by going round a buffer: a long plaintext stream
// without the memory of one.
class CyclingSource final : public ByteSource {
 public:
  CyclingSource(const std::vector<std::uint8_t>& buffer, std::uint64_t total)
      : buffer_(buffer), remaining_(total) {}
  std::size_t Read(void* out, std::size_t count) override {
    auto* to = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count && remaining_) {
      const std::size_t n = std::size_t(
          std::min<std::uint64_t>({count - done, buffer_.size() - position_, remaining_}));
      std::memcpy(to + done, buffer_.data() + position_, n);
      position_ = (position_ + n) % buffer_.size();
      remaining_ -= n;
      done += n;
    }
    return done;
  }
  // The buffer stays as it is for the whole run: its bytes are shown in
  // place wherever count of them lie together before it wraps round.
  const std::uint8_t* View(std::size_t count, std::size_t& delivered, bool& more) override {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, remaining_));
    if (buffer_.size() - position_ < n) return nullptr;
    const std::uint8_t* at = buffer_.data() + position_;
    delivered = n;
    position_ = (position_ + n) % buffer_.size();
    remaining_ -= n;
    more = remaining_ > 0;
    return at;
  }

 private:
  const std::vector<std::uint8_t>& buffer_;
  std::size_t position_ = 0;
  std::uint64_t remaining_;
};

// The plaintext buffer the streams go round, and the stream's size.
struct Stream {
  std::vector<std::uint8_t> plain;
  std::uint64_t totalBytes;
};

Stream MakeStream(const Options& options) {
  Stream stream{std::vector<std::uint8_t>(options.bufferMiB << 20), std::uint64_t(options.totalMiB) << 20};
  std::mt19937_64 generator(1);
  for (auto& b : stream.plain) b = std::uint8_t(generator());
  return stream;
}

// A peer's pass over the whole stream, chunk by chunk with the format's
// nonces: sealing from the plaintext buffer, or opening the sealed stream
// (sealed, the format's chunks after skip bytes).
template <class Peer, class NonceOf>
std::function<void()> PeerPass(Peer& peer, const Stream& stream, std::size_t chunk, NonceOf nonceOf,
                               const std::vector<std::uint8_t>* sealed = nullptr, std::size_t skip = 0) {
  return [&peer, &stream, chunk, nonceOf, sealed, skip, out = std::vector<std::uint8_t>(chunk + 16)]() mutable {
    const std::uint64_t chunks = stream.totalBytes / chunk;  // whole chunks: MiB are a multiple
    for (std::uint64_t i = 0; i < chunks; ++i) {
      const auto nonce = nonceOf(i, i + 1 == chunks);
      if (!sealed) {
        peer.Seal(stream.plain.data() + (i * chunk) % stream.plain.size(), chunk, out.data(), nonce);
      } else if (!peer.Open(sealed->data() + skip + i * (chunk + 16), chunk, out.data(), nonce)) {
        throw std::runtime_error("a peer refused a chunk we sealed");
      }
    }
  };
}

// Times works in turns; rates of plaintext.
std::vector<Rate> RatesOf(const Options& options, const Stream& stream, const std::vector<std::function<void()>>& works) {
  const std::vector<Timing> best = BestTimings(options.repeat, works);
  const double mib = stream.totalBytes / kMiB;
  std::vector<Rate> rates;
  for (const Timing& t : best) rates.push_back(Rate{mib / t.wall, t.processor / (mib / 1024)});
  return rates;
}

// The authenticated container: ours in one SealPayload or OpenPayload call
// over the whole stream, OpenSSL's AES-256-GCM chunk by chunk.
std::vector<Row> MeasureAuthenticated(const Options& options, const Stream& stream) {
  const std::size_t chunk = std::size_t(1) << options.chunkLog2;
  SecretKey key;
  std::memcpy(key.data(), stream.plain.data(), key.size());

  // The whole stream sealed once, in memory, for the opening runs.
  MemorySink sealedSink;
  sealedSink.bytes.reserve(aead::SealedSize(stream.totalBytes, options.chunkLog2));
  CyclingSource plainStream(stream.plain, stream.totalBytes);
  Expect(aead::SealPayload(plainStream, stream.totalBytes, sealedSink, key, options.chunkLog2));
  const std::vector<std::uint8_t>& sealed = sealedSink.bytes;

  DiscardingSink discard;
  const auto oursSeal = [&] {
    CyclingSource source(stream.plain, stream.totalBytes);
    Expect(aead::SealPayload(source, stream.totalBytes, discard, key, options.chunkLog2));
  };
  const auto oursOpen = [&] {
    MemorySource source(sealed.data(), sealed.size());
    Expect(aead::OpenPayload(source, sealed.size(), discard, key, options.chunkLog2));
  };
  OneCoreOpenSsl sealer(EVP_aes_256_gcm(), key.data(), true), opener(EVP_aes_256_gcm(), key.data(), false);
  const auto nonceOf = aead::MakeChunkNonce;
  const std::vector<Rate> rates = RatesOf(options, stream,
                                          {oursSeal, PeerPass(sealer, stream, chunk, nonceOf), oursOpen,
                                           PeerPass(opener, stream, chunk, nonceOf, &sealed)});
  const char* peer = "OpenSSL AES-256-GCM one core";
  return {{"seal", rates[0], rates[1], peer}, {"open", rates[2], rates[3], peer}};
}

// The age payload: ours in one SealPayload or OpenPayload call, libsodium's
// and OpenSSL's ChaCha20-Poly1305 chunk by chunk under the same payload key.
std::vector<Row> MeasureAge(const Options& options, const Stream& stream) {
  age::FileKey fileKey;
  std::memcpy(fileKey.data(), stream.plain.data(), fileKey.size());
  const age::PayloadNonce nonce{};
  const age::Key payloadKey = age::PayloadKey(fileKey, nonce);

  MemorySink sealedSink;
  sealedSink.bytes.reserve(stream.totalBytes + stream.totalBytes / age::kChunkSize * 16 + 64);
  CyclingSource plainStream(stream.plain, stream.totalBytes);
  Expect(age::SealPayload(plainStream, sealedSink, fileKey, nonce, {}, stream.totalBytes));
  const std::vector<std::uint8_t>& sealed = sealedSink.bytes;

  DiscardingSink discard;
  const auto oursSeal = [&] {
    CyclingSource source(stream.plain, stream.totalBytes);
    Expect(age::SealPayload(source, discard, fileKey, nonce, {}, stream.totalBytes));
  };
  const auto oursOpen = [&] {
    MemorySource source(sealed.data(), sealed.size());
    Expect(age::OpenPayload(source, discard, fileKey));
  };
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  OneCoreSodium sodium{payloadKey.data()};
  OneCoreOpenSsl sealer(EVP_chacha20_poly1305(), payloadKey.data(), true);
  OneCoreOpenSsl opener(EVP_chacha20_poly1305(), payloadKey.data(), false);
  const auto nonceOf = age::ChunkNonce;
  const std::size_t skip = age::kPayloadNonceSize;
  const std::vector<Rate> rates =
      RatesOf(options, stream,
              {oursSeal, PeerPass(sodium, stream, age::kChunkSize, nonceOf),
               PeerPass(sealer, stream, age::kChunkSize, nonceOf), oursOpen,
               PeerPass(sodium, stream, age::kChunkSize, nonceOf, &sealed, skip),
               PeerPass(opener, stream, age::kChunkSize, nonceOf, &sealed, skip)});
  const char* sodiumName = "libsodium ChaCha20-Poly1305 one core";
  const char* opensslName = "OpenSSL ChaCha20-Poly1305 one core";
  return {{"age_seal", rates[0], rates[1], sodiumName}, {"age_seal", rates[0], rates[2], opensslName},
          {"age_open", rates[3], rates[4], sodiumName}, {"age_open", rates[3], rates[5], opensslName}};
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: quillock-aead-bench [--mib TOTAL] [--buffer-mib SIZE] [--chunk-log2 N] [--repeat N]\n");
      std::exit(2);
    }
    const long value = std::atol(argv[++i]);
    if (arg == "--mib") options.totalMiB = std::size_t(std::max(1L, value));
    else if (arg == "--buffer-mib") options.bufferMiB = std::size_t(std::max(1L, value));
    else if (arg == "--chunk-log2") options.chunkLog2 = unsigned(std::clamp(value, 12L, 24L));
    else if (arg == "--repeat") options.repeat = int(std::max(1L, value));
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i - 1]);
      std::exit(2);
    }
  }
  options.bufferMiB = std::min(options.bufferMiB, options.totalMiB);
  return options;
}

}  // namespace
}  // namespace quillock::bench

int main(int argc, char** argv) {
  using namespace quillock::bench;
  const Options options = ParseOptions(argc, argv);
  // As the programs do: the pool's threads, one per processor this process
  // may run on (taskset -c 0,1 gives two).
  quillock::platform::FitPayloadThreadsToUsableProcessors();
  std::printf("# payload of %zu MiB in %zu KiB chunks (age's: 64 KiB), wall time, best of %d, %zu threads\n",
              options.totalMiB, (std::size_t(1) << options.chunkLog2) / 1024, options.repeat,
              quillock::ProcessingThreads());
  const Stream stream = MakeStream(options);
  std::vector<Row> rows = MeasureAuthenticated(options, stream);
  for (const Row& row : MeasureAge(options, stream)) rows.push_back(row);
  std::printf("step\tquillock_MiB_s\tpeer_MiB_s\tratio\tquillock_cpu_s_per_GiB\tpeer_cpu_s_per_GiB\tpeer\n");
  for (const Row& row : rows)
    std::printf("%s\t%.0f\t%.0f\t%.2f\t%.3f\t%.3f\t%s\n", row.step, row.ours.mibPerSecond, row.peer.mibPerSecond,
                row.ours.mibPerSecond / row.peer.mibPerSecond, row.ours.processorPerGiB, row.peer.processorPerGiB,
                row.peerName);
  return 0;
}
