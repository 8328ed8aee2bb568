#include "CloseStallPoints.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

using Clock = std::chrono::steady_clock;

TScriptedAnswer Held(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.Hold = true;
  return answer;
}

// The helper's "closing <ns>" stamp, or nothing. The steady clock is the
// system-wide CLOCK_MONOTONIC, the same in both processes.
std::optional<Clock::time_point> CloseStamp(const std::string& out) {
  const auto at = out.find("closing ");
  if (at == std::string::npos) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(std::stoll(out.substr(at + 8))));
}

}  // namespace

const std::vector<TStallPoint>& StallPoints() {
  static const std::vector<TStallPoint> points = {
      {"connecting to a listener that never accepts",
       [](TScriptedServer&, std::unique_ptr<TUnansweredListener>& listener) {
         listener = std::make_unique<TUnansweredListener>();
         return listener->Port();
       },
       "close", 400},
      {"waiting for the status line of a silent server",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("")});
         return server.Port();
       },
       "close", 400},
      {"in the middle of a slow body",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer slow;
         slow.Bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x');
         slow.MillisecondsPerByte = 2;
         server.AddConnection({slow});
         return server.Port();
       },
       "close", 400},
      {"while a redirect body is being thrown away (its wait limit is 4 s)",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\npart")});
         return server.Port();
       },
       "close", 400},
      {"while a delivery waits for the interface thread",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
         return server.Port();
       },
       "queued", 400},
  };
  return points;
}

TCloseOutcome CloseAtStall(const TStallPoint& point, const std::string& helperPath, int helperLimitMs) {
  TScriptedServer server;
  std::unique_ptr<TUnansweredListener> listener;
  const int port = point.Arrange(server, listener);
  TCloseOutcome outcome = TimeHelperClose(
      helperPath, {std::to_string(port), std::to_string(point.CloseAfterMs), point.Mode}, helperLimitMs);
  outcome.ListenerOnly = listener != nullptr;
  outcome.Requests = server.Requests().size();
  return outcome;
}

TCloseOutcome TimeHelperClose(const std::string& helperPath, const std::vector<std::string>& arguments,
                              int helperLimitMs) {
  TCloseOutcome outcome;
  QStringList helperArguments;
  for (const std::string& argument : arguments) helperArguments << QString::fromStdString(argument);
  QProcess helper;
  helper.start(QString::fromStdString(helperPath), helperArguments);
  if (!helper.waitForStarted(helperLimitMs)) return outcome;
  outcome.Ended = helper.waitForFinished(helperLimitMs);
  const auto ended = Clock::now();
  if (!outcome.Ended) {
    helper.kill();
    helper.waitForFinished(helperLimitMs);
  }
  outcome.Output = helper.readAllStandardOutput().toStdString();
  outcome.NormalExit = helper.exitStatus() == QProcess::NormalExit;
  outcome.ExitCode = helper.exitCode();
  if (const auto closing = CloseStamp(outcome.Output))
    outcome.Took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *closing);
  return outcome;
}
