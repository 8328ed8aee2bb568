#pragma once
// What happened on the wire during a post, told as it happens: in the spirit
// of curl's debug callback, an observer handed to the client (TIdHTTP) hears
// each request as written, each reply head as read (interim ones too), the
// body as it comes, why each further step was taken and how the post ended.
// The driver reports what it does with the connection; the exchange reports
// the reasons of its decisions. Every call comes on the thread that runs the
// post, from inside Post(), and must not throw. The record of a post
// (record/TExchangeRecord.h) is the observer the worker gives its client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The connection a request went over.
struct TConnectionFacts {
  bool Reused = false;      // false: connected for this request
  std::string PeerAddress;  // numeric, as connected to ("127.0.0.1", "::1")
  int PeerPort = 0;
};

// Why the post took a further step, or what follows from how it ended.
enum class TStepReason {
  Redirect,          // a redirect reply is followed to Location
  ResentAfterClose,  // a kept-alive connection was closed by the server: the request goes again on a new one
  PasswordNext,      // a 401 was accepted: the next post to this origin sends the URL's user and password
};
struct TExchangeStep {
  TStepReason Reason = TStepReason::Redirect;
  int StatusCode = 0;    // of the reply that caused the step (Redirect, PasswordNext)
  std::string Location;  // where a redirect goes, as the server wrote it
};

// What became of a reply's body.
enum class TBodyUse {
  Kept,        // the reply of the post: into the reply buffer
  Discarded,   // a redirect's body, thrown away
  FailureText  // the body of a reply that fails the post (a 404, a 500)
};

// How the post ended.
enum class TPostEndKind {
  Ended,    // returned normally: the reply buffer holds the body (maybe none)
  Failed,   // a failure left Post()
  Stopped,  // the post was stopped (or the client shut down) from another thread
};
struct TPostEnd {
  TPostEndKind Kind = TPostEndKind::Ended;
  std::string Message;  // the failure's message, for Failed
};

class TExchangeObserver {
public:
  virtual ~TExchangeObserver() = default;
  // Post() began: times are measured from here.
  virtual void PostBegan() = 0;
  // A request went out whole over `connection`: its head as on the wire and
  // the body sent after it (empty when none was).
  virtual void RequestWritten(const TConnectionFacts& connection, std::string_view head, std::string_view body) = 0;
  // A reply head was read: the status line and the header lines as received
  // (line ends removed, continuation lines as they came).
  virtual void ReplyHeadRead(const std::string& statusLine, const std::vector<std::string>& lines) = 0;
  // Bytes of the last reply's body so far, and how many its framing
  // announced when a Content-Length did. Called as bytes arrive.
  virtual void BodyProgress(std::uint64_t received, std::optional<std::uint64_t> announced) = 0;
  // The last reply's body is over (to its end, or as far as it came);
  // `failureText` is the body of a reply that fails the post.
  virtual void BodyRead(TBodyUse use, std::uint64_t size, std::string_view failureText) = 0;
  virtual void StepTaken(const TExchangeStep& step) = 0;
  // The last call of a post.
  virtual void PostEnded(const TPostEnd& end) = 0;
};
