// Drives the reply reader through the same code that reads a socket, with the
// input as everything the server sends before it closes: status line, header
// and a body in whichever framing the header picks. The decision the client
// takes on the header is asked for both settings of redirect following.
//
// The input is then read again as a kept-alive connection would be, several
// replies one after the other on one reader, the first body into the reply
// buffer (as the final reply's) and the later ones thrown away by the
// client's own redirect discard. The reply buffer must get exactly the bytes the plain read got.
//
// The same input then runs as a whole post through the client's own driver
// over a connection scripted in memory, heard by the exchange record: the
// record stays within its bound, keeps the first request exactly as it went
// out, and its text carries no control byte raw but the line ends it makes.
//
// The header then makes the next request as the client would: its Location
// is merged into the current URL, and its Set-Cookie values go into a cookie
// store whose Cookie value rides along; whatever control bytes the server
// put there, the head written must not carry them raw
// (RequestHeadInvariant.h), and the store's indexed choice must agree with
// a walk over all its groups. And the body is read once more into a sink with
// a small limit, which must fail exactly when the body is longer than it.

#include "RequestHeadInvariant.h"
#include "http/DeadlineByteSource.h"
#include "http/HttpErrors.h"
#include "http/Url.h"
#include "http/cookies/TCookieStore.h"
#include "http/RedirectBodyDiscard.h"
#include "http/FormPostExchange.h"
#include "doubles/MemoryConnection.h"
#include "http/ReplyReader.h"
#include "http/TIdHTTP.h"
#include "http/WakeSignal.h"
#include "http/record/ExchangeRecordText.h"
#include "http/record/TExchangeRecord.h"
#include "http/cookies/TClientSessionState.h"
#include "platform/TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {
constexpr int RepliesPerConnection = 3;
constexpr std::size_t SmallLimit = 64;
constexpr std::time_t Now = 1700000000;

std::optional<TReplyHeader> ReadHeaderOnly(std::string_view input) {
  try {
    TMemoryByteSource source(input);
    TReplyReader reader(source);
    return reader.ReadHeader();
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// The store finds a request's groups through an index of the host's domain
// names; that must choose exactly what a walk over every group chooses.
void CheckIndexedChoice(TCookieStore& store, const std::string& host, const std::string& directory) {
  if (store.CookieValue(host, directory, Now) != ChooseCookies(store.Groups(), host, directory, Now))
    __builtin_trap();
}

void WriteTheNextRequest(const TReplyHeader& header) {
  // Merged once, as the first post would: that settles the port (80).
  TUrlParts current = MergeUrl(TUrlParts{}, SplitUrl("http://srv/app/form.cgi"));
  TCookieStore cookies;
  cookies.StoreFromHeader(header.Fields, current.Host, Now);
  try {
    current = MergeUrl(current, SplitUrl(header.Value("Location").value_or(std::string())));
  } catch (const Exception&) {
    return;
  }
  // The same cookies as if the Location's host had set them, chosen for it,
  // for a name below it and for its parent.
  cookies.StoreFromHeader(header.Fields, current.Host, Now);
  if (cookies.CookieCount() > 3000) __builtin_trap();
  CheckIndexedChoice(cookies, current.Host, current.Directory);
  CheckIndexedChoice(cookies, "www." + current.Host, "/");
  const std::size_t dot = current.Host.find('.');
  if (dot != std::string::npos) CheckIndexedChoice(cookies, current.Host.substr(dot + 1), "/");

  TRequestDescription request;
  request.Method = "GET";
  request.Target = RequestTarget(current);
  request.Host = HostHeaderValue(current);
  request.Cookie = cookies.CookieValue(current.Host, current.Directory, Now);
  CheckRequestHead(request);
}

// The same body through a sink of a small limit: the body itself when it
// fits, the limit's failure when it does not.
void CheckSmallLimit(std::string_view input, const std::string& plainBody) {
  TMemoryByteSource source(input);
  TReplyReader reader(source);
  try {
    const TReplyHeader header = reader.ReadHeader();
    TStringSink sink;
    reader.ReadBody(header, sink, SmallLimit);
    if (plainBody.size() > SmallLimit || sink.TakeText() != plainBody) __builtin_trap();
  } catch (const EIdReplyBodyTooLarge&) {
    if (plainBody.size() <= SmallLimit) __builtin_trap();
  } catch (const Exception&) {
    __builtin_trap();  // the plain read of the same bytes did not fail
  }
}

std::optional<std::string> ReadPlain(std::string_view input) {
  try {
    const TReplyFromMemory reply = ReadReplyFromMemory(input);
    (void)MeaningOfReply(reply.Header, true);
    (void)MeaningOfReply(reply.Header, false);
    (void)ReplyAllowsReuse(reply.Header);
    (void)reply.Header.Values("Set-Cookie");
    return reply.Body;
  } catch (const Exception&) {
    return std::nullopt;  // a reply cut short or with an overlong line fails the post
  }
}

std::optional<std::string> ReadKeptAlive(std::string_view input) {
  TMemoryByteSource source(input);
  // A clock that stands still: the discard's time bound never cuts a run
  // short, so a run depends on its input alone.
  TDeadlineByteSource deadline(source, [] { return TDeadlineByteSource::TClock::time_point{}; });
  TReplyReader reader(deadline);
  std::optional<std::string> first;
  try {
    for (int i = 0; i < RepliesPerConnection && !reader.SawClose(); ++i) {
      const TReplyHeader header = reader.ReadHeader();
      if (i == 0) {
        TMemoryStream stream;
        TStreamSink sink(stream);
        reader.ReadBody(header, sink);
        first = std::string(stream.Memory() ? stream.Memory() : "", static_cast<std::size_t>(stream.Size()));
      } else if (!DiscardRedirectBody(reader, deadline, header)) {
        break;  // the client gives the connection up here
      }
    }
  } catch (const Exception&) {
  }
  return first;
}
// The whole post through the client's real driver, the input as every reply
// of a server scripted in memory (so a redirect meets the same bytes again,
// up to the limit). A success without a Location must leave exactly the
// plain read's body in the reply buffer.
// The record of a post, however it ended.
void CheckRecord(const TExchangeRecord& record, const TMemoryConnector& connector) {
  if (record.KeptBytes() > ExchangeRecordLimits::MaxKeptBytes || !record.End()) __builtin_trap();
  const std::string& first = connector.Requests().front();
  if (first.substr(first.find('\n') + 1) != record.FirstRequestHead() + record.FirstRequestBody()) __builtin_trap();
  const std::string text = ExchangeRecordText(record);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) __builtin_trap();
  }
  if (text.empty() || text.back() != '\n') __builtin_trap();
}

void PostThroughTheDriver(std::string_view input, const std::optional<std::string>& plain) {
  TMemoryConnector connector;
  for (int i = 0; i < RepliesPerConnection; ++i) connector.Add({std::string(input)});
  static TWakeSignal wake;  // never raised: one serves every run
  TIdHTTP client(std::make_unique<TClientSessionState>([] { return Now; }), wake, connector);
  client.HandleRedirects = true;
  // A clock that stands still, as the discard's: a run depends on its input alone.
  TExchangeRecord record([] { return TExchangeRecord::TClock::time_point{}; });
  client.SetObserver(&record);
  TStringList params;
  params.Add("a=1");
  TMemoryStream reply;
  try {
    client.Post("http://srv/app/form.cgi", params, reply);
  } catch (const Exception&) {
    CheckRecord(record, connector);
    return;
  }
  CheckRecord(record, connector);
  const auto header = ReadHeaderOnly(input);
  if (!header || !plain) return;
  if (MeaningOfReply(*header, true) != TReplyMeaning::Success) return;
  const std::string body(reply.Memory() ? reply.Memory() : "", static_cast<std::size_t>(reply.Size()));
  if (body != *plain) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> plain = ReadPlain(input);
  const std::optional<std::string> keptAlive = ReadKeptAlive(input);
  if (plain && keptAlive && *plain != *keptAlive) __builtin_trap();
  if (plain) CheckSmallLimit(input, *plain);
  if (const auto header = ReadHeaderOnly(input)) WriteTheNextRequest(*header);
  PostThroughTheDriver(input, plain);
  return 0;
}
