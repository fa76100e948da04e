// Measures the authenticated container's payload alone: SealPayload and
// OpenPayload over an in-memory stream, on all cores, next to OpenSSL's
// AES-256-GCM on one core over the same chunks with the same nonces. Key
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

#include <openssl/evp.h>

#include <algorithm>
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

#include "aead/chunk_cipher.h"
#include "aead/sealed_format.h"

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
class OneCoreGcm {
 public:
  OneCoreGcm(const SecretKey& key, bool encrypt) : context_(EVP_CIPHER_CTX_new()) {
    EVP_CipherInit_ex(context_, EVP_aes_256_gcm(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  }
  ~OneCoreGcm() { EVP_CIPHER_CTX_free(context_); }

  void Seal(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint64_t index, bool last) {
    const auto nonce = aead::MakeChunkNonce(index, last);
    int length = 0;
    EVP_EncryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data());
    EVP_EncryptUpdate(context_, out, &length, in, int(size));
    EVP_EncryptFinal_ex(context_, out + size, &length);
    EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_GET_TAG, int(aead::kTagSize), out + size);
  }

  bool Open(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint64_t index, bool last) {
    const auto nonce = aead::MakeChunkNonce(index, last);
    int length = 0;
    EVP_DecryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data());
    EVP_DecryptUpdate(context_, out, &length, in, int(size));
    EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_TAG, int(aead::kTagSize), const_cast<std::uint8_t*>(in + size));
    return EVP_DecryptFinal_ex(context_, out + size, &length) == 1;
  }

 private:
  EVP_CIPHER_CTX* context_;
};

// MiB per second of wall time, and processor seconds per GiB (all threads).
struct Rate {
  double mibPerSecond;
  double processorPerGiB;
};

struct Figures {
  Rate oursSeal, oursOpen, opensslSeal, opensslOpen;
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

// Each side goes once through the whole stream: ours in one SealPayload or
// OpenPayload call, OpenSSL chunk by chunk with the same nonces.
Figures Measure(const Options& options) {
  const std::size_t bufferBytes = options.bufferMiB << 20;
  const std::uint64_t totalBytes = std::uint64_t(options.totalMiB) << 20;
  const std::size_t chunk = std::size_t(1) << options.chunkLog2;
  const std::size_t slot = chunk + aead::kTagSize;
  const std::uint64_t chunks = totalBytes / chunk;  // whole chunks: MiB are a multiple

  std::vector<std::uint8_t> plain(bufferBytes);
  std::mt19937_64 generator(1);
  for (auto& b : plain) b = std::uint8_t(generator());
  SecretKey key;
  std::memcpy(key.data(), plain.data(), key.size());

  // The whole stream sealed once, in memory, for the opening runs.
  MemorySink sealedSink;
  sealedSink.bytes.reserve(aead::SealedSize(totalBytes, options.chunkLog2));
  CyclingSource plainStream(plain, totalBytes);
  Expect(aead::SealPayload(plainStream, totalBytes, sealedSink, key, options.chunkLog2));
  const std::vector<std::uint8_t>& sealed = sealedSink.bytes;

  DiscardingSink discard;
  const auto oursSeal = [&] {
    CyclingSource source(plain, totalBytes);
    Expect(aead::SealPayload(source, totalBytes, discard, key, options.chunkLog2));
  };
  const auto oursOpen = [&] {
    MemorySource source(sealed.data(), sealed.size());
    Expect(aead::OpenPayload(source, sealed.size(), discard, key, options.chunkLog2));
  };

  std::vector<std::uint8_t> out(slot);
  OneCoreGcm sealer(key, true), opener(key, false);
  const auto opensslSeal = [&] {
    for (std::uint64_t i = 0; i < chunks; ++i)
      sealer.Seal(plain.data() + (i * chunk) % bufferBytes, chunk, out.data(), i, i + 1 == chunks);
  };
  const auto opensslOpen = [&] {
    for (std::uint64_t i = 0; i < chunks; ++i)
      if (!opener.Open(sealed.data() + i * slot, chunk, out.data(), i, i + 1 == chunks))
        throw std::runtime_error("OpenSSL refused a chunk we sealed");
  };
  const std::vector<Timing> best = BestTimings(options.repeat, {oursSeal, opensslSeal, oursOpen, opensslOpen});
  const double mib = totalBytes / kMiB;
  const auto rate = [mib](const Timing& t) { return Rate{mib / t.wall, t.processor / (mib / 1024)}; };
  return {rate(best[0]), rate(best[2]), rate(best[1]), rate(best[3])};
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
  std::printf("# payload of %zu MiB in %zu KiB chunks, wall time, best of %d, %u hardware threads\n",
              options.totalMiB, (std::size_t(1) << options.chunkLog2) / 1024, options.repeat,
              std::thread::hardware_concurrency());
  const Figures figures = Measure(options);
  std::printf("step\tquillock_MiB_s\topenssl_one_core_MiB_s\tratio\tquillock_cpu_s_per_GiB\topenssl_cpu_s_per_GiB\n");
  const auto row = [](const char* step, const Rate& ours, const Rate& openssl) {
    std::printf("%s\t%.0f\t%.0f\t%.2f\t%.3f\t%.3f\n", step, ours.mibPerSecond, openssl.mibPerSecond,
                ours.mibPerSecond / openssl.mibPerSecond, ours.processorPerGiB, openssl.processorPerGiB);
  };
  row("seal", figures.oursSeal, figures.opensslSeal);
  row("open", figures.oursOpen, figures.opensslOpen);
  return 0;
}
