#include "shell/assets/brotli_stream.h"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace shell::assets {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<Bytes> decode_brotli(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes out;
  out.reserve(expected_size != 0 ? expected_size : compressed.size());
  // Fixed buffers in and out keep the decoder's working set small whatever
  // the asset's size.
  std::array<std::uint8_t, kBufferSize> in_buf;
  std::array<std::uint8_t, kBufferSize> out_buf;
  std::size_t consumed = 0;  // of `compressed`, copied into in_buf so far
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();

  for (;;) {
    if (avail_in == 0 && consumed < compressed.size()) {
      const std::size_t n = std::min(kBufferSize, compressed.size() - consumed);
      std::copy_n(compressed.data() + consumed, n, in_buf.data());
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), out_buf.data(), next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the
        // generator wrote.
        if (avail_in != 0 || consumed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == compressed.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default: return std::nullopt;
    }
  }
}

}  // namespace shell::assets
