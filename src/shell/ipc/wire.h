#pragma once
// The wire form of page requests: a POST to the request endpoint whose path
// is the percent-encoded command name.

#include <string_view>

namespace shell::ipc {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kHost = "localhost";
// The page's own origin and the request endpoint, the one place they are
// written out; the network filter and the request check build on these.
inline constexpr std::string_view kOrigin = "app://localhost";
inline constexpr std::string_view kEndpoint = "ipc://localhost/";
static_assert(kOrigin.starts_with(kAppScheme) && kOrigin.ends_with(kHost));
static_assert(kEndpoint.starts_with(kIpcScheme) && kEndpoint.ends_with("/") && kEndpoint.find(kHost) != kEndpoint.npos);

inline constexpr std::string_view kCallbackHeader = "Shell-Callback";
inline constexpr std::string_view kErrorHeader = "Shell-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Shell-Invoke-Key";
// "ok" resolves the page's call, "error" rejects it.
inline constexpr std::string_view kStatusHeader = "Shell-Status";

// Bodies above this are refused without being read.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

}  // namespace shell::ipc
