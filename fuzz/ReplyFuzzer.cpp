// Drives the reply reader through the same code that reads a socket, with the
// input as everything the server sends before it closes: status line, header
// and a body in whichever framing the header picks. The decision the client
// takes on the header is asked for both settings of redirect following.

#include "http/HttpErrors.h"
#include "http/ReplyDecision.h"
#include "http/ReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const TReplyFromMemory reply = ReadReplyFromMemory(input);
    (void)DecideOnReply(reply.Header, true);
    (void)DecideOnReply(reply.Header, false);
    (void)RedirectSwitchesToGet(reply.Header.StatusCode);
    (void)reply.Header.AllowsReuse();
    (void)reply.Header.Values("Set-Cookie");
  } catch (const Exception&) {
    // A reply cut short or with an overlong line fails the post.
  }
  return 0;
}
