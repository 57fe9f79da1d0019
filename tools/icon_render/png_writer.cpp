/*
 * Encodes 8-bit PNG files with zlib. encode checks the buffer length, applies the Sub filter to
 * every row, deflates the result at level 9, and writes the signature followed by IHDR, a single
 * IDAT and IEND chunks. put_chunk frames each chunk with its length and CRC. The two public
 * overloads only choose colour type and channel count.
 */
#include "png_writer.h"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

namespace vandrel::icon_render {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC is taken over the type and data just appended, not over the length field.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> encode(unsigned width, unsigned height, std::uint8_t colour_type, unsigned channels,
                                 const std::vector<std::uint8_t>& pixels) {
  const std::size_t row_bytes = std::size_t{width} * channels;
  // A 16 x 16 RGBA image, for example, needs exactly 1024 bytes.
  if (pixels.size() != row_bytes * height) throw std::invalid_argument("pixel buffer does not match the size");

  // Filter "Sub" on every row: the icons' flat runs then compress well.
  std::vector<std::uint8_t> filtered;
  filtered.reserve((row_bytes + 1) * height);
  for (unsigned y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * row_bytes;
    // Filter-type byte 1 (Sub) starts each row.
    filtered.push_back(1);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // Bytes of the first pixel have no left neighbour and subtract 0; the difference wraps
      // modulo 256.
      const std::uint8_t left = i >= channels ? row[i - channels] : 0;
      filtered.push_back(static_cast<std::uint8_t>(row[i] - left));
    }
  }
  // compressBound gives the worst-case size; compress2 then writes the real size back into
  // compressed_size for the resize.
  uLongf compressed_size = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<std::uint8_t> compressed(compressed_size);
  if (compress2(compressed.data(), &compressed_size, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  compressed.resize(compressed_size);

  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.push_back(8);  // bit depth
  header.push_back(colour_type);
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // no interlace

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", compressed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
  // Colour type 6 means RGBA, four channels.
  return encode(image.width, image.height, 6, 4, image.rgba);
}

std::vector<std::uint8_t> encode_png(const GreyAlphaImage& image) {
  return encode(image.width, image.height, 4, 2, image.grey_alpha);
}

}  // namespace vandrel::icon_render
