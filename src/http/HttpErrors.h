#pragma once
// Every failure of the form post, one class per kind, each with its fixed
// message. The caller (the worker) only needs the message; tests match kind
// and text.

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

class EIdHostRequired : public Exception {
public:
  EIdHostRequired() : Exception("") {}
};

class EIdPortRequired : public Exception {
public:
  EIdPortRequired() : Exception("") {}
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

// A wait for data ran past its limit. Only the redirect body read has a
// limit, and its failures are ignored, so this never reaches the caller.
class EIdReadTimeout : public Exception {
public:
  EIdReadTimeout() : Exception("Read timed out.") {}
};

// Abort() was called: the client is being shut down, and every post under
// way or to come fails with this.
class EIdPostAborted : public Exception {
public:
  EIdPostAborted() : Exception("The form post was aborted.") {}
};
