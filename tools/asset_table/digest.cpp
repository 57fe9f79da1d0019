/*
 * Computes SHA-256 with GLib as a hex string, used for cache file names, or as a quoted Base64
 * content-security-policy source.
 */
#include "digest.h"

#include <glib.h>

namespace asset_table {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

std::string csp_sha256_source(std::span<const std::uint8_t> bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
  // A SHA-256 digest is 32 bytes; g_checksum_get_digest takes the buffer length in and writes the
  // actual length back.
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string out = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return out;
}

}  // namespace asset_table
