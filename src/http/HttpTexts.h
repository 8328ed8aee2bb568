#pragma once
// The fixed texts the form post puts on the wire or looks for in replies.

#include <string_view>

namespace HttpTexts {

inline constexpr std::string_view ProtocolVersion = "HTTP/1.0";
inline constexpr std::string_view FormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view Accept = "text/html, */*";
inline constexpr std::string_view Identity = "identity";
inline constexpr std::string_view KeepAlive = "keep-alive";
inline constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr std::string_view Https = "https";

inline constexpr std::string_view Post = "POST";
inline constexpr std::string_view Get = "GET";

}  // namespace HttpTexts
