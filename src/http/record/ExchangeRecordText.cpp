#include "http/record/ExchangeRecordText.h"

#include <cstdio>

#include "http/AsciiText.h"

namespace {

namespace RecordTexts {
constexpr std::string_view Sent = "> ";
constexpr std::string_view HeadEnd = ">";
constexpr std::string_view Received = "< ";
constexpr std::string_view Note = "* ";
constexpr std::string_view Failure = "! ";
// Eight bullets, whatever the length of the secret.
constexpr std::string_view Mask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
constexpr std::string_view AuthorizationName = "Authorization:";
}  // namespace RecordTexts

// U+2400 SYMBOL FOR NULL onwards pictures the codes 0 to 31; U+2421 is DEL.
void AppendControlPicture(std::string& out, unsigned char byte) {
  out += '\xE2';
  out += '\x90';
  out += byte == 0x7F ? '\xA1' : static_cast<char>(0x80 + byte);
}

bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

std::string Milliseconds(std::chrono::milliseconds at) { return std::to_string(at.count()) + " ms"; }

// "1.2 s", rounded to the tenth.
std::string Seconds(std::chrono::milliseconds at) {
  const long long tenths = (at.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Each line of `text` (LF-separated) behind `prefix`.
void AppendPrefixedLines(std::string& out, std::string_view prefix, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out += prefix;
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// The Authorization value keeps its scheme word ("Basic") and loses the rest.
std::string MaskedAuthorization(std::string_view line) {
  std::string_view value = line.substr(RecordTexts::AuthorizationName.size());
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  const std::size_t blank = value.find(' ');
  std::string masked(RecordTexts::AuthorizationName);
  masked += ' ';
  if (blank != std::string_view::npos) {
    masked += VisibleBytes(value.substr(0, blank), TBreaks::Visible);
    masked += ' ';
  }
  masked += RecordTexts::Mask;
  return masked;
}

bool IsAuthorizationLine(std::string_view line) {
  return line.size() >= RecordTexts::AuthorizationName.size() &&
         SameAsciiLetters(line.substr(0, RecordTexts::AuthorizationName.size()), RecordTexts::AuthorizationName);
}

// The head as it went out, line by line, with the empty line that ends it.
void AppendRequestHead(std::string& out, std::string_view head) {
  bool inAuthorization = false;
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(start, end - start);
    // A folded line goes on in lines that begin with a blank.
    const bool continues = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    inAuthorization = IsAuthorizationLine(line) || (inAuthorization && continues);
    if (line.empty()) {
      out += RecordTexts::HeadEnd;
    } else {
      out += RecordTexts::Sent;
      if (!inAuthorization) out += VisibleBytes(line, TBreaks::Visible);
      else if (continues) out += std::string(" ") + std::string(RecordTexts::Mask);
      else out += MaskedAuthorization(line);
    }
    out += '\n';
    start = end + 2;
  }
}

std::string ConnectionLine(const TRecordedStep& step) {
  return std::string(RecordTexts::Note) + Milliseconds(step.SentAt) + ": " +
         (step.Connection.Reused ? "reused" : "new") + " connection to " +
         VisibleBytes(step.Connection.PeerAddress, TBreaks::Visible) + " port " +
         std::to_string(step.Connection.PeerPort) + "\n";
}

void AppendReply(std::string& out, const TRecordedReply& reply) {
  out += std::string(RecordTexts::Note) + Milliseconds(reply.At) + ": reply head\n";
  out += std::string(RecordTexts::Received) + VisibleBytes(reply.StatusLine, TBreaks::Visible) + "\n";
  for (const std::string& line : reply.Lines) {
    out += std::string(RecordTexts::Received) + VisibleBytes(line, TBreaks::Visible) + "\n";
  }
  if (reply.LinesNotKept > 0) {
    out += std::string(RecordTexts::Note) + "\u2026 " + GroupedCount(reply.LinesNotKept) + " more header lines, not kept\n";
  }
}

std::string BodySizeText(const TRecordedStep& step) {
  std::string text = SizeText(step.BodySize);
  if (step.BodyAnnounced && step.BodySize < *step.BodyAnnounced)
    text += " of " + GroupedCount(*step.BodyAnnounced) + ", cut short";
  return text;
}

void AppendBody(std::string& out, const TRecordedStep& step) {
  if (!step.BodyUse) return;
  out += std::string(RecordTexts::Note) + Milliseconds(step.BodyEndAt) + ": body of " + BodySizeText(step);
  switch (*step.BodyUse) {
    case TBodyUse::Kept:
      out += "\n";
      return;
    case TBodyUse::Discarded:
      out += ", thrown away\n";
      return;
    case TBodyUse::FailureText:
      out += ":\n";
      break;
  }
  if (!step.FailureBody.empty())
    AppendPrefixedLines(out, RecordTexts::Received, VisibleBytes(step.FailureBody, TBreaks::Kept));
  if (step.BodySize > step.FailureBody.size()) {
    out += std::string(RecordTexts::Note) + "\u2026 " + SizeText(step.BodySize - step.FailureBody.size()) +
           " more of the body, not kept\n";
  }
}

std::string ReasonText(const TExchangeStep& step) {
  switch (step.Reason) {
    case TStepReason::Redirect:
      return "redirect " + std::to_string(step.StatusCode) + " to " + VisibleBytes(step.Location, TBreaks::Visible);
    case TStepReason::ResentAfterClose:
      return "kept-alive connection closed by the server: sent again";
    case TStepReason::PasswordNext:
      return "the server asked for a password: the next post to this origin sends the URL's user and password";
  }
  return {};
}

std::string NotKeptText(const TNotKept& notKept) {
  std::string text = std::string(RecordTexts::Note) + "\u2026";
  const char* separator = " ";
  if (notKept.Requests > 0) {
    text += separator + GroupedCount(notKept.Requests) + (notKept.Requests == 1 ? " more request" : " more requests");
    separator = ", ";
  }
  if (notKept.Replies > 0) {
    text += separator + GroupedCount(notKept.Replies) + (notKept.Replies == 1 ? " more reply" : " more replies");
    separator = ", ";
  }
  text += separator + GroupedCount(notKept.Bytes) + " bytes, not kept\n";
  return text;
}

void AppendEnd(std::string& out, const TRecordedEnd& end) {
  const std::string figures = " after " + Seconds(end.At) + ", " + SizeText(end.Received) + " received";
  switch (end.End.Kind) {
    case TPostEndKind::Ended:
      out += std::string(RecordTexts::Note) + "done" + figures + "\n";
      return;
    case TPostEndKind::Stopped:
      out += std::string(RecordTexts::Note) + "stopped" + figures + "\n";
      return;
    case TPostEndKind::Failed:
      out += std::string(RecordTexts::Note) + "failed" + figures + ":\n";
      break;
  }
  // The message is the last thing said: a CR LF in it (a socket error's
  // number, then its text) starts a line of its own.
  std::string message = end.End.Message;
  for (std::size_t at = message.find("\r\n"); at != std::string::npos; at = message.find("\r\n", at))
    message.erase(at, 1);
  AppendPrefixedLines(out, RecordTexts::Failure, VisibleBytes(message, TBreaks::Kept));
}

}  // namespace

std::string VisibleBytes(std::string_view bytes, TBreaks breaks) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!IsControlByte(byte)) {
      out += bytes[i];
    } else if (breaks == TBreaks::Kept && byte == '\n') {
      out += bytes[i];
    } else if (breaks == TBreaks::Kept && byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      // CR LF is one line break, as the text pane reads it.
    } else {
      AppendControlPicture(out, byte);
    }
  }
  return out;
}

std::string GroupedCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024;
  static constexpr const char* Units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < KiB) return GroupedCount(bytes) + " B";
  double value = static_cast<double>(bytes) / KiB;
  std::size_t unit = 0;
  // Past 1023.95 the tenth would round to "1024.0": the next unit says it.
  while (value >= 1023.95 && unit + 1 < std::size(Units)) {
    value /= KiB;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
  return text;
}

std::string ExchangeRecordText(const TExchangeRecord& record) {
  std::string out;
  for (const TRecordedStep& step : record.Steps()) {
    out += ConnectionLine(step);
    AppendRequestHead(out, step.Head);
    if (!step.FormBodyShown.empty())
      AppendPrefixedLines(out, RecordTexts::Sent, VisibleBytes(step.FormBodyShown, TBreaks::Kept));
    if (step.FormBodySize > step.FormBodyShown.size()) {
      out += std::string(RecordTexts::Note) + "\u2026 " + SizeText(step.FormBodySize - step.FormBodyShown.size()) +
             " more of the body, not shown\n";
    }
    for (const TRecordedReply& reply : step.Replies) AppendReply(out, reply);
    AppendBody(out, step);
    for (const TExchangeStep& reason : step.Reasons) out += std::string(RecordTexts::Note) + ReasonText(reason) + "\n";
  }
  if (record.NotKept().Any()) out += NotKeptText(record.NotKept());
  if (record.End()) AppendEnd(out, *record.End());
  return out;
}
