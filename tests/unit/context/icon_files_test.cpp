// Checks the icon files the build drew: each decodes, with the right sizes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A missing file yields an empty vector, which each caller's size
// or signature check then rejects.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Big-endian 32-bit read, the byte order of PNG chunks and ICNS headers; bytes 00 00 01 00 give
// 256.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Little-endian reads for the ICO directory and bitmap header. le32 joins two 16-bit halves, low
// half first.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// corner_alpha starts at 255 and max_alpha at 0. A test expecting a transparent corner and an
// opaque pixel therefore passes only if decoding really set both.
struct PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = -1;
  std::uint8_t max_alpha = 0;
  std::uint8_t corner_alpha = 255;
};

// A small PNG decoder for what our writer emits (8-bit, non-interlaced):
// checks the signature and every chunk's CRC, inflates, unfilters.
::testing::AssertionResult decode_png(const Bytes& png, PngInfo& info) {
  static const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  Bytes compressed;
  bool ended = false;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes of framing.
  // The loop ends once fewer than 12 bytes remain.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    if (at + 12 + length > png.size()) return ::testing::AssertionFailure() << "chunk runs past the end";
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    // The CRC covers type and data but not the length, hence it starts at at+4 and runs length+4
    // bytes.
    const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
    if (crc != be32(png, at + 8 + length)) return ::testing::AssertionFailure() << "bad CRC in " << type;
    if (type == "IHDR") {
      info.width = be32(png, at + 8);
      info.height = be32(png, at + 12);
      // IHDR data holds width, height, bit depth, colour type, compression, filter and interlace.
      // Only depth 8 without interlacing is decoded.
      if (png[at + 16] != 8 || png[at + 20] != 0) return ::testing::AssertionFailure() << "unexpected depth/interlace";
      info.colour_type = png[at + 17];
    } else if (type == "IDAT") {
      // IDAT payloads are concatenated, because one compressed stream may be split across several
      // chunks.
      compressed.insert(compressed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) return ::testing::AssertionFailure() << "no IEND";
  // Colour type 6 is RGBA with 4 channels and 4 is grey with alpha with 2. Others are refused,
  // since alpha is read as each pixel's last channel.
  const unsigned channels = info.colour_type == 6 ? 4 : info.colour_type == 4 ? 2 : 0;
  if (channels == 0) return ::testing::AssertionFailure() << "colour type " << info.colour_type;
  // Each row inflates to one filter-type byte plus row_bytes. A 32-pixel RGBA row is 1 + 128 = 129
  // bytes, so 32 rows make 4128.
  const std::size_t row_bytes = std::size_t{info.width} * channels;
  Bytes raw((row_bytes + 1) * info.height + 1);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != (row_bytes + 1) * info.height) {
    return ::testing::AssertionFailure() << "image data does not inflate to the image's size";
  }
  Bytes previous(row_bytes, 0), row(row_bytes);
  for (std::uint32_t y = 0; y < info.height; ++y) {
    const std::uint8_t filter = raw[y * (row_bytes + 1)];
    const std::uint8_t* in = &raw[y * (row_bytes + 1) + 1];
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // a is the same channel one pixel left, b the byte above, and c the byte above-left. Each
      // reads as zero past the left edge, and previous starts zeroed for the top row.
      const int a = i >= channels ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= channels ? previous[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          // Paeth: picks whichever of a, b, c lies closest to a+b-c, preferring a, then b, on
          // ties.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return ::testing::AssertionFailure() << "bad filter " << int(filter);
      }
      // The uint8 cast makes the addition wrap modulo 256, as the filters require.
      row[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
    for (std::size_t x = 0; x < info.width; ++x) {
      const std::uint8_t alpha = row[x * channels + channels - 1];
      info.max_alpha = std::max(info.max_alpha, alpha);
      if (y == 0 && x == 0) info.corner_alpha = alpha;
    }
    previous = row;
  }
  return ::testing::AssertionSuccess();
}

// VANDREL_ICON_DIR is a macro naming the folder that holds the icon files.
std::string icon_path(const std::string& name) { return std::string(VANDREL_ICON_DIR) + "/" + name; }

}  // namespace

// Each PNG must decode at its stated size, be fully opaque somewhere and have a transparent
// top-left corner; favicon.png alone is grey with alpha.
TEST(IconFiles, PngsDecodeWithTheirSizes) {
  struct Case {
    const char* name;
    std::uint32_t size;
    int colour_type;
  };
  for (const auto& c : {Case{"32x32.png", 32, 6}, Case{"128x128.png", 128, 6}, Case{"128x128@2x.png", 256, 6},
                        Case{"favicon.png", 128, 4}}) {
    PngInfo info;
    ASSERT_TRUE(decode_png(read_file(icon_path(c.name)), info)) << c.name;
    EXPECT_EQ(info.width, c.size) << c.name;
    EXPECT_EQ(info.height, c.size) << c.name;
    EXPECT_EQ(info.colour_type, c.colour_type) << c.name;
    EXPECT_EQ(info.max_alpha, 255) << c.name;
    EXPECT_EQ(info.corner_alpha, 0) << c.name;
  }
}

TEST(IconFiles, IcoHoldsFourSizesWithTheLargestAsPng) {
  const Bytes ico = read_file(icon_path("icon.ico"));
  ASSERT_GE(ico.size(), 6u);
  // ICO header: reserved 0, type 1, then the image count.
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);
  ASSERT_EQ(le16(ico, 4), 4u);
  const std::uint32_t sizes[] = {16, 32, 128, 256};
  for (std::size_t i = 0; i < 4; ++i) {
    // Directory entries are 16 bytes each after the 6-byte header. A width or height byte of 0
    // means 256.
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = sizes[i];
    EXPECT_EQ(ico[entry] == 0 ? 256u : ico[entry], size);
    EXPECT_EQ(ico[entry + 1] == 0 ? 256u : ico[entry + 1], size);
    EXPECT_EQ(le16(ico, entry + 6), 32u);
    const std::uint32_t bytes = le32(ico, entry + 8);
    const std::uint32_t offset = le32(ico, entry + 12);
    ASSERT_LE(std::size_t{offset} + bytes, ico.size());
    const Bytes payload(ico.begin() + offset, ico.begin() + offset + bytes);
    if (size == 256) {
      PngInfo info;
      ASSERT_TRUE(decode_png(payload, info));
      EXPECT_EQ(info.width, 256u);
      EXPECT_EQ(info.colour_type, 6);
    } else {
      // BITMAPINFOHEADER, 32 bpp, twice the height (colour + mask), then the data.
      EXPECT_EQ(le32(payload, 0), 40u);
      EXPECT_EQ(le32(payload, 4), size);
      EXPECT_EQ(le32(payload, 8), size * 2);
      EXPECT_EQ(le16(payload, 14), 32u);
      // A 40-byte header, 4 bytes per colour pixel, then a 1-bit mask whose rows pad to 32 bits;
      // for 16 pixels that is 40 + 1024 + 4*16 = 1128.
      EXPECT_EQ(bytes, 40 + size * size * 4 + ((size + 31) / 32) * 4 * size);
    }
  }
}

TEST(IconFiles, IcnsHoldsPngEntries) {
  const Bytes icns = read_file(icon_path("icon.icns"));
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The length after the "icns" tag counts the whole file, header included.
  ASSERT_EQ(be32(icns, 4), icns.size());
  std::map<std::string, std::uint32_t> expected = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64}, {"ic07", 128},
                                                   {"ic08", 256}, {"ic09", 512}, {"ic11", 32}, {"ic12", 64},
                                                   {"ic13", 256}, {"ic14", 512}};
  std::size_t at = 8;
  // Entries are walked by their own lengths, which include the 8-byte type-and-length header.
  // Erasing each matched type makes a repeat fail as unexpected, and the final empty check catches
  // any size that is missing.
  while (at < icns.size()) {
    ASSERT_LE(at + 8, icns.size());
    const std::string type(icns.begin() + at, icns.begin() + at + 4);
    const std::uint32_t length = be32(icns, at + 4);
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, icns.size());
    ASSERT_TRUE(expected.count(type)) << "unexpected entry " << type;
    PngInfo info;
    ASSERT_TRUE(decode_png(Bytes(icns.begin() + at + 8, icns.begin() + at + length), info)) << type;
    EXPECT_EQ(info.width, expected[type]) << type;
    EXPECT_EQ(info.height, expected[type]) << type;
    expected.erase(type);
    at += length;
  }
  EXPECT_TRUE(expected.empty());
}

// A second, independent decoder where the machine has one.
TEST(IconFiles, ImageMagickAgrees) {
  // Skips when no identify command is found through the shell.
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  struct Case {
    const char* name;
    const char* expected;
  };
  for (const auto& c : {Case{"32x32.png", "32x32 "}, Case{"128x128@2x.png", "256x256 "},
                        Case{"favicon.png", "128x128 Gray"}, Case{"icon.ico", "16x16 32x32 128x128 256x256 "}}) {
    // The format prints size and type with a trailing space per image, so an ICO yields one group
    // per stored size.
    const std::string command = "identify -format '%wx%h %[type] ' '" + icon_path(c.name) + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << c.name << ": " << output;
    if (std::string(c.name) == "icon.ico") {
      for (const char* size : {"16x16", "32x32", "128x128", "256x256"}) {
        EXPECT_NE(output.find(size), std::string::npos) << output;
      }
    } else {
      // rfind at position 0 tests that the output starts with the expected text.
      EXPECT_EQ(output.rfind(c.expected, 0), 0u) << c.name << ": " << output;
    }
  }
}
