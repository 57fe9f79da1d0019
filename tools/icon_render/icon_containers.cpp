/*
 * Packs rendered images into Windows ICO and Apple ICNS byte streams. encode_ico checks each
 * image's size, encodes it either as a bitmap with an AND mask (encode_dib) or as a PNG, then
 * writes a 6-byte header, one 16-byte directory entry per image and the payloads in the same
 * order. Directory offsets are summed from the payload sizes, so payloads must be encoded before
 * the directory is written. encode_icns wraps each entry's PNG in a big-endian type-and-length
 * record behind an 'icns' header holding the total length.
 */
#include "icon_containers.h"

#include <stdexcept>

#include "png_writer.h"

namespace vandrel::icon_render {

namespace {

// Only the low 16 bits of v are written, low byte first.
void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_le16(out, v & 0xffff);
  put_le16(out, v >> 16);
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// BITMAPINFOHEADER + BGRA rows bottom-up + 1-bit AND mask (set = transparent).
std::vector<std::uint8_t> encode_dib(const RgbaImage& image) {
  const unsigned w = image.width;
  const unsigned h = image.height;
  // Mask rows are padded to 4-byte multiples: width 48 gives (48 + 31) / 32 * 4 = 8 bytes, and
  // width 1 gives 4.
  const std::size_t mask_row_bytes = ((w + 31) / 32) * 4;
  const std::size_t pixel_bytes = std::size_t{w} * h * 4;
  const std::size_t mask_bytes = mask_row_bytes * h;

  std::vector<std::uint8_t> dib;
  put_le32(dib, 40);
  put_le32(dib, w);
  // The header height covers both the colour rows and the mask rows, so it is twice the image
  // height.
  put_le32(dib, h * 2);  // colour rows and mask rows
  put_le16(dib, 1);      // planes
  put_le16(dib, 32);     // bits per pixel
  put_le32(dib, 0);      // uncompressed
  // For 32 x 32 this is 4096 pixel bytes plus 128 mask bytes, 4224 in all.
  put_le32(dib, static_cast<std::uint32_t>(pixel_bytes + mask_bytes));
  put_le32(dib, 0);
  put_le32(dib, 0);
  put_le32(dib, 0);
  put_le32(dib, 0);
  // Counting row down from h rows writes the bottom row first; the row-- > 0 test stops at zero
  // without unsigned wraparound.
  for (unsigned row = h; row-- > 0;) {
    for (unsigned x = 0; x < w; ++x) {
      const std::uint8_t* p = &image.rgba[(std::size_t{row} * w + x) * 4];
      // RGBA is reordered to BGRA for the bitmap.
      dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (unsigned row = h; row-- > 0;) {
    std::vector<std::uint8_t> mask(mask_row_bytes, 0);
    for (unsigned x = 0; x < w; ++x) {
      // Only alpha 0 sets a mask bit, and the leftmost pixel is the high bit: x = 9 sets bit 0x40
      // of byte 1.
      if (image.rgba[(std::size_t{row} * w + x) * 4 + 3] == 0)
        mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    dib.insert(dib.end(), mask.begin(), mask.end());
  }
  return dib;
}

}  // namespace

std::vector<std::uint8_t> encode_ico(const std::vector<RgbaImage>& images) {
  std::vector<std::vector<std::uint8_t>> payloads;
  for (const auto& image : images) {
    // Directory entries store width and height in one byte each, which is what sets the 256 limit.
    if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256) {
      throw std::invalid_argument("ICO images are 1 to 256 pixels wide and high");
    }
    // Only images 256 pixels wide go through PNG; all others are stored as bitmaps.
    payloads.push_back(image.width == 256 ? encode_png(image) : encode_dib(image));
  }
  std::vector<std::uint8_t> ico;
  put_le16(ico, 0);  // reserved
  put_le16(ico, 1);  // icon
  put_le16(ico, static_cast<std::uint32_t>(images.size()));
  // The first payload starts after the header and the whole directory: three images give 6 + 48 =
  // 54.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // 256 & 0xff is 0, which the format reads as 256.
    ico.push_back(static_cast<std::uint8_t>(images[i].width & 0xff));  // 0 means 256
    ico.push_back(static_cast<std::uint8_t>(images[i].height & 0xff));
    ico.push_back(0);  // no palette
    ico.push_back(0);
    put_le16(ico, 1);   // planes
    put_le16(ico, 32);  // bits per pixel
    put_le32(ico, static_cast<std::uint32_t>(payloads[i].size()));
    put_le32(ico, offset);
    offset += static_cast<std::uint32_t>(payloads[i].size());
  }
  for (const auto& payload : payloads) ico.insert(ico.end(), payload.begin(), payload.end());
  return ico;
}

std::vector<std::uint8_t> encode_icns(const std::vector<IcnsEntry>& entries) {
  std::vector<std::uint8_t> body;
  for (const auto& entry : entries) {
    const auto png = encode_png(entry.image);
    body.insert(body.end(), entry.type, entry.type + 4);
    // Record length counts its own 8-byte type and length header plus the PNG.
    put_be32(body, static_cast<std::uint32_t>(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  std::vector<std::uint8_t> icns = {'i', 'c', 'n', 's'};
  // File length includes the 8-byte 'icns' header itself.
  put_be32(icns, static_cast<std::uint32_t>(body.size() + 8));
  icns.insert(icns.end(), body.begin(), body.end());
  return icns;
}

}  // namespace vandrel::icon_render
