#pragma once
// The wire form of page requests: a POST to the request endpoint whose path
// is the percent-encoded command name.

#include <string_view>

namespace shell::ipc {

inline constexpr std::string_view kOrigin = "app://localhost";
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kEndpoint = "ipc://localhost/";

inline constexpr std::string_view kCallbackHeader = "Shell-Callback";
inline constexpr std::string_view kErrorHeader = "Shell-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Shell-Invoke-Key";
// "ok" resolves the page's call, "error" rejects it.
inline constexpr std::string_view kStatusHeader = "Shell-Status";

// Bodies above this are refused without being read.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

}  // namespace shell::ipc
