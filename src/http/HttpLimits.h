#pragma once
// The limits of the form post, in one place. Its fixed texts are in
// HttpTexts.h.

#include <cstddef>

namespace HttpLimits {

// Reply lines longer than this fail the post.
inline constexpr std::size_t MaxLineLength = 16384;
// After this many header lines the header counts as complete.
inline constexpr std::size_t MaxHeaderLines = 255;
// Header lines of a request longer than this are folded.
inline constexpr std::size_t MaxRequestLineLength = 1024;
// The 15th redirect reply of one post is not followed: the post fails.
inline constexpr int RedirectMaximum = 15;
// The whole discard of one redirect body, every wait inside it included. A
// limit on each wait alone would let a server that sends a byte every few
// seconds hold the post for ever.
inline constexpr int RedirectBodyDiscardMilliseconds = 4000;
// A redirect body larger than this is not read to its end: one byte past it
// the connection is dropped instead, which costs one reconnect at most.
inline constexpr std::size_t MaxRedirectBodyBytes = 1 << 20;
// Interim (100 Continue) replies read for one request before the post fails:
// HTTP/1.0 has no 100 at all, and a real server sends one at most.
inline constexpr int MaxInterimReplies = 10;
// How much room a body read asks of its sink at a time. A Content-Length or a
// chunk size is never trusted for an allocation beyond this: memory grows
// only as bytes arrive. (The reply buffer may set address space aside for a
// large Content-Length, TMemoryStream::Expect; its pages still come with
// the bytes, within a bounded lead.)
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
