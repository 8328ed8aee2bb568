#include "http/RequestHead.h"

#include "http/ControlCharacters.h"
#include "http/HttpLimits.h"
#include "http/HttpTexts.h"

namespace {

bool IsFoldBlank(char c) { return c == ' ' || c == '\t'; }

void AddLine(std::string& head, const std::string& line) {
  for (const std::string& piece : FoldHeaderLine(line)) {
    head += piece;
    head += "\r\n";
  }
}

}  // namespace

std::vector<std::string> FoldHeaderLine(const std::string& line) {
  constexpr std::size_t limit = HttpLimits::MaxRequestLineLength;
  if (line.size() <= limit) return {line};

  // Positions just after each allowed break.
  std::vector<std::size_t> breaks;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (IsFoldBlank(c) || c == ',')) breaks.push_back(i + 1);
  }

  std::vector<std::string> pieces;
  std::size_t pos = 0;
  std::size_t nextBreak = 0;
  while (pos < line.size()) {
    const std::size_t room = pieces.empty() ? limit : limit - 1;  // the leading blank counts
    std::size_t end = line.size();
    if (line.size() - pos > room) {
      while (nextBreak < breaks.size() && breaks[nextBreak] <= pos) ++nextBreak;
      std::size_t chosen = std::string::npos;
      for (std::size_t b = nextBreak; b < breaks.size() && breaks[b] - pos <= room; ++b) chosen = breaks[b];
      // No break within the limit: the piece runs to the first break after it.
      if (chosen == std::string::npos && nextBreak < breaks.size()) chosen = breaks[nextBreak];
      if (chosen != std::string::npos) end = chosen;
    }
    std::string piece = line.substr(pos, end - pos);
    while (!piece.empty() && IsFoldBlank(piece.back())) piece.pop_back();
    if (!piece.empty()) pieces.push_back(pieces.empty() ? piece : " " + piece);
    pos = end;
    while (pos < line.size() && IsFoldBlank(line[pos])) ++pos;
  }
  return pieces;
}

std::string WriteRequestHead(const TRequestDescription& request) {
  // Checked here, where the bytes are written, so a redirect's Location is
  // held to the same rule as a typed URL. The Host value carries the port
  // text too, which is as typed.
  RefuseUrlControlCharacters(request.Target, "path");
  RefuseUrlControlCharacters(request.Host, "host");
  if (request.Authorization) RefuseHeaderLineBreaks(*request.Authorization, "Authorization");
  RefuseHeaderLineBreaks(request.Cookie, "Cookie");
  std::string head = request.Method + " " + request.Target + " " + std::string(HttpTexts::ProtocolVersion) + "\r\n";
  // The fixed lines go on every request, the form type on a GET after a 302
  // or 303 too.
  AddLine(head, "Connection: " + std::string(HttpTexts::KeepAlive));
  AddLine(head, "Content-Type: " + std::string(HttpTexts::FormContentType));
  if (request.ContentLength) AddLine(head, "Content-Length: " + std::to_string(*request.ContentLength));
  AddLine(head, "Host: " + request.Host);
  AddLine(head, "Accept: " + std::string(HttpTexts::Accept));
  AddLine(head, "Accept-Encoding: " + std::string(HttpTexts::Identity));
  AddLine(head, "User-Agent: " + std::string(HttpTexts::UserAgent));
  if (request.Authorization) AddLine(head, "Authorization: " + *request.Authorization);
  if (!request.Cookie.empty()) AddLine(head, "Cookie: " + request.Cookie);
  head += "\r\n";
  return head;
}
