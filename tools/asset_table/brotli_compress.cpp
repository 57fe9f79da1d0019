/*
 * Compresses asset buffers with Brotli, one independent stream each. compress_all feeds a thread
 * pool largest first, choosing the quality from the rule's size threshold. compress_cached reuses
 * a stored stream with the same content digest and settings. The first worker exception is
 * rethrown after all threads join.
 */
#include "brotli_compress.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <brotli/encode.h>

#include "digest.h"

namespace asset_table {

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> plain, int quality, int window_bits) {
  // Sized to the encoder's worst-case bound so the one-shot call cannot run out of room. The call
  // sets size to the bytes written, and resize trims to that.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = out.size();
  if (out.empty() || !BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                                            &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

namespace {

std::vector<std::uint8_t> compress_cached(std::span<const std::uint8_t> plain, int quality, int window_bits,
                                          const std::optional<std::filesystem::path>& cache) {
  if (!cache) return compress(plain, quality, window_bits);
  // Quality and window bits are part of the name with the digest, so changing either setting
  // misses the cache rather than returning a stream made with other settings.
  const auto file =
      *cache / (sha256_hex(plain) + "-q" + std::to_string(quality) + "-w" + std::to_string(window_bits) + ".br");
  if (std::ifstream in(file, std::ios::binary); in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  auto stream = compress(plain, quality, window_bits);
  std::filesystem::create_directories(*cache);
  // Write aside and rename so an interrupted build never leaves half a stream.
  const auto partial = file.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out) throw std::runtime_error("cannot write " + partial);
  }
  std::filesystem::rename(partial, file);
  return stream;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> compress_all(const std::vector<std::span<const std::uint8_t>>& plains,
                                                    const CompressionRule& rule,
                                                    const std::optional<std::filesystem::path>& cache) {
  std::vector<std::vector<std::uint8_t>> streams(plains.size());
  // Largest first, so the slowest file starts at once.
  std::vector<std::size_t> order(plains.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return plains[a].size() > plains[b].size(); });

  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto work = [&] {
    // Each fetch_add hands out a distinct position in order, so each streams[i] is written by
    // exactly one thread and needs no lock.
    for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
      const std::size_t i = order[k];
      const bool large = plains[i].size() >= rule.large_size;
      try {
        streams[i] = compress_cached(plains[i], large ? rule.large_quality : rule.quality, rule.window_bits, cache);
      } catch (...) {
        std::lock_guard lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // hardware_concurrency may report 0, hence the floor of one thread; the pool never exceeds
  // eight.
  const unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return streams;
}

}  // namespace asset_table
