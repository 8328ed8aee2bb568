#pragma once
// Limits and fixed texts of the form post, in one place.

#include <cstddef>
#include <string_view>

namespace HttpLimits {

// Reply lines longer than this fail the post.
inline constexpr std::size_t MaxLineLength = 16384;
// After this many header lines the header counts as complete.
inline constexpr std::size_t MaxHeaderLines = 255;
// Header lines of a request longer than this are folded.
inline constexpr std::size_t MaxRequestLineLength = 1024;
// The 15th redirect reply of one post is not followed.
inline constexpr int RedirectMaximum = 15;
// Each wait for data while a redirect reply's body is thrown away.
inline constexpr int RedirectBodyWaitMilliseconds = 4000;
// How much room a body read asks of its sink at a time. A Content-Length or a
// chunk size is never trusted for an allocation beyond this: memory grows
// only as bytes arrive.
inline constexpr std::size_t BodyReadPiece = 1 << 20;
// The most of one reply body the client holds in memory (the reply buffer,
// or an error reply's text). A server that never ends its body, read until
// the close or in endless chunks, otherwise grows the process until the
// system ends it.
inline constexpr std::size_t MaxReplyBodyBytes = std::size_t{1} << 30;  // 1 GiB
// The reply reader's own buffer for lines.
inline constexpr std::size_t ReceiveBufferSize = 64 * 1024;

inline constexpr int DefaultHttpPort = 80;

}  // namespace HttpLimits

namespace HttpTexts {

inline constexpr std::string_view ProtocolVersion = "HTTP/1.0";
inline constexpr std::string_view FormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view Accept = "text/html, */*";
inline constexpr std::string_view Identity = "identity";
inline constexpr std::string_view KeepAlive = "keep-alive";
inline constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

}  // namespace HttpTexts
