#pragma once
// Every failure of the form post, one class per kind, each with its fixed
// message. The caller (the worker) only needs the message; tests match kind
// and text.

#include <cstddef>
#include <string>

#include "http/HttpLimits.h"
#include "platform/Exception.h"

// The final reply was neither a redirect, a success nor an accepted 401. The
// message is the status line exactly as received.
class EIdHTTPProtocolException : public Exception {
public:
  EIdHTTPProtocolException(const std::string& statusLine, int errorCode, std::string body)
      : Exception(statusLine), FErrorCode(errorCode), FErrorMessage(std::move(body)) {}
  int ErrorCode() const { return FErrorCode; }
  // The reply's body text.
  const std::string& ErrorMessage() const { return FErrorMessage; }

private:
  int FErrorCode;
  std::string FErrorMessage;
};

// An https URL: there is no secure transport.
class EIdIOHandlerPropInvalid : public Exception {
public:
  EIdIOHandlerPropInvalid() : Exception("IOHandler value is not valid") {}
};

// No port could be settled for the URL.
class EIdUnknownProtocol : public Exception {
public:
  EIdUnknownProtocol() : Exception("Unknown Protocol") {}
};

// The URL names no host. These two are refused before any connect, so no
// system failure explains them: they carry a reason of their own, since a
// box without one tells the user nothing.
class EIdHostRequired : public Exception {
public:
  EIdHostRequired() : Exception(HostRequiredText) {}
  static constexpr char HostRequiredText[] = "The URL names no host to connect to.";
};

// The URL names port 0, where no server can listen.
class EIdPortRequired : public Exception {
public:
  EIdPortRequired() : Exception(PortRequiredText) {}
  static constexpr char PortRequiredText[] = "The URL names port 0, where no server can be reached.";
};

// A socket operation failed; the number is the Windows socket error number
// (see SocketErrorText.h).
class EIdSocketError : public Exception {
public:
  explicit EIdSocketError(int lastError);
  int LastError() const { return FLastError; }

private:
  int FLastError;
};

// The server closed before the status line, or inside a chunked body.
class EIdConnClosedGracefully : public Exception {
public:
  EIdConnClosedGracefully() : Exception("Connection Closed Gracefully.") {}
};

class EIdReadLnMaxLineLengthExceeded : public Exception {
public:
  EIdReadLnMaxLineLengthExceeded() : Exception("Max line length exceeded.") {}
};

// The server kept answering a request with interim (100) replies, each of
// which could set new cookies, instead of ever sending the real reply.
class EIdTooManyInterimReplies : public Exception {
public:
  EIdTooManyInterimReplies()
      : Exception("More than " + std::to_string(HttpLimits::MaxInterimReplies) + " interim replies to one request.") {}
};

// The server answered redirect with redirect until the limit: the 15th
// redirect reply is not followed. Ending the post quietly there would leave
// the window showing the previous reply as if it were this post's answer, so
// it fails, and says why.
class EIdTooManyRedirects : public Exception {
public:
  EIdTooManyRedirects() : Exception(MessageText()) {}
  static std::string MessageText() {
    return "The server redirected " + std::to_string(HttpLimits::RedirectMaximum) + " times; the post was stopped.";
  }
};

// A wait for data ran past its limit. Only the redirect body read has a
// limit, and its failures are ignored, so this never reaches the caller.
class EIdReadTimeout : public Exception {
public:
  EIdReadTimeout() : Exception("Read timed out.") {}
};

// The client's wake signal was raised: for good when the client is being
// shut down (every post under way or to come fails with this), or for the
// post under way when the user stopped it.
class EIdPostAborted : public Exception {
public:
  EIdPostAborted() : Exception("The form post was aborted.") {}
};

// A byte below 32, or the byte 127, in the path or the host of a URL (as
// typed, or a redirect's Location). Sent raw, a CR or LF would end the
// request line early and let the URL write header lines or a whole second
// request of its own; TAB, NUL and the rest are read differently by each
// server. So such a request is not sent at all. `part` names where the byte
// was ("path" or "host"); the message gives its code.
class EIdControlCharacterInUrl : public Exception {
public:
  EIdControlCharacterInUrl(const std::string& part, unsigned char code)
      : Exception("Request not sent: the URL's " + part + " holds the control character #" + std::to_string(code) +
                  "."),
        FCode(code) {}
  unsigned char Code() const { return FCode; }

private:
  unsigned char FCode;
};

// A header value of the request holds a CR, LF or NUL. The values the
// request takes from outside (cookies, credentials) are cleaned where they
// are stored; this is the last guard where the head is written.
class EIdControlCharacterInHeader : public Exception {
public:
  explicit EIdControlCharacterInHeader(const std::string& name)
      : Exception("Request not sent: its " + name + " header holds a line break or NUL.") {}
};

// A reply body went past the most the client holds in memory. Raised when
// the first byte beyond the limit arrives, so a body of exactly the limit is
// still taken.
class EIdReplyBodyTooLarge : public Exception {
public:
  explicit EIdReplyBodyTooLarge(std::size_t limitBytes)
      : Exception("Reply body larger than the limit of " + SizeText(limitBytes) + "; the post was stopped."),
        FLimit(limitBytes) {}
  std::size_t Limit() const { return FLimit; }

private:
  // "1 GiB", "64 KiB", or "1000 bytes" when no binary unit fits whole.
  static std::string SizeText(std::size_t bytes) {
    constexpr std::size_t KiB = 1024;
    if (bytes != 0 && bytes % (KiB * KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB * KiB)) + " GiB";
    if (bytes != 0 && bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
    if (bytes != 0 && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
  }
  std::size_t FLimit;
};
