/*
 * Runs the close helper as a child process and turns its exit and printed stamp into a
 * TCloseOutcome. CloseAtStall arranges the server or listener for one stall point, passes its port
 * to TimeHelperClose, and adds what the server saw once the helper is gone.
 */
#include "CloseStallPoints.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

using Clock = std::chrono::steady_clock;

// The helper's "closing <ns>" stamp, or nothing. The steady clock is the
// system-wide CLOCK_MONOTONIC, the same in both processes.
std::optional<Clock::time_point> CloseStamp(const std::string& out) {
  const auto at = out.find("closing ");
  if (at == std::string::npos) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(std::stoll(out.substr(at + 8))));
}

}  // namespace

TCloseOutcome CloseAtStall(const TStallPoint& point, const std::string& helperPath, int helperLimitMs) {
  // The server and listener live until this function returns, so the post has its other end for
  // the helper's whole run.
  TScriptedServer server;
  std::unique_ptr<TUnansweredListener> listener;
  const int port = point.Arrange(server, listener);
  TCloseOutcome outcome = TimeHelperClose(
      helperPath, {std::to_string(port), std::to_string(StallSettleMs), point.AtDelivery ? "queued" : "close"},
      helperLimitMs);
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
  // Read before the kill and the output handling, so neither counts towards Took.
  const auto ended = Clock::now();
  if (!outcome.Ended) {
    helper.kill();
    // Waits again so that the exit status below is that of a finished process.
    helper.waitForFinished(helperLimitMs);
  }
  outcome.Output = helper.readAllStandardOutput().toStdString();
  outcome.NormalExit = helper.exitStatus() == QProcess::NormalExit;
  outcome.ExitCode = helper.exitCode();
  // A helper killed after printing its stamp gets a Took as well, so look at Ended first.
  if (const auto closing = CloseStamp(outcome.Output))
    outcome.Took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *closing);
  return outcome;
}
