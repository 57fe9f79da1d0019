#pragma once
// Content types of served assets: signature sniffing and the extension table.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace shell::assets {

// The type named by a well-known file signature at the start of `bytes`
// (HTML, XML, PNG, JPEG, GIF, WebP, WebAssembly, PDF, WOFF); nothing
// when none matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type for the text after the last "." of `path` (the whole path when
// it has none); "text/html" for anything not in the table.
std::string_view content_type_for_extension(std::string_view path);

// The sniffed type unless `path` ends with ".svg" or sniffing finds nothing
// (or only plain text); the extension table's otherwise.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace shell::assets
