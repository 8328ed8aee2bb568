// Drives the reply reader through the same code that reads a socket, with the
// input as everything the server sends before it closes: status line, header
// and a body in whichever framing the header picks. The decision the client
// takes on the header is asked for both settings of redirect following.
//
// The input is then read again as a kept-alive connection would be, several
// replies one after the other on one reader, the first body into the reply
// buffer (as the final reply's) and the later ones thrown away (as a
// redirect's). The reply buffer must get exactly the bytes the plain read got.

#include "http/HttpErrors.h"
#include "http/ReplyDecision.h"
#include "http/ReplyReader.h"
#include "platform/TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {
constexpr int RepliesPerConnection = 3;

std::optional<std::string> ReadPlain(std::string_view input) {
  try {
    const TReplyFromMemory reply = ReadReplyFromMemory(input);
    (void)DecideOnReply(reply.Header, true);
    (void)DecideOnReply(reply.Header, false);
    (void)RedirectSwitchesToGet(reply.Header.StatusCode);
    (void)reply.Header.AllowsReuse();
    (void)reply.Header.Values("Set-Cookie");
    return reply.Body;
  } catch (const Exception&) {
    return std::nullopt;  // a reply cut short or with an overlong line fails the post
  }
}

std::optional<std::string> ReadKeptAlive(std::string_view input) {
  TMemoryByteSource source(input);
  TReplyReader reader(source);
  std::optional<std::string> first;
  try {
    for (int i = 0; i < RepliesPerConnection && !reader.SawClose(); ++i) {
      const TReplyHeader header = reader.ReadHeader();
      if (i == 0) {
        TMemoryStream stream;
        TStreamSink sink(stream);
        reader.ReadBody(header, sink);
        first = std::string(stream.Memory() ? stream.Memory() : "", static_cast<std::size_t>(stream.Size()));
      } else {
        TDiscardSink sink;
        reader.ReadBody(header, sink);
      }
    }
  } catch (const Exception&) {
  }
  return first;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> plain = ReadPlain(input);
  const std::optional<std::string> keptAlive = ReadKeptAlive(input);
  if (plain && keptAlive && *plain != *keptAlive) __builtin_trap();
  return 0;
}
