// The curl command of a post's first request, run by the real curl through
// /bin/sh against a loopback server that records what arrives, and compared
// with what our own client sent to the same server: the request lines, the
// bodies and the sets of header lines must be the same; only the order of
// the header lines may differ (and the URL's bytes of 0x80 and above, and
// its blanks, go percent-encoded).

#include "ScriptedServer.h"
#include "TestClient.h"
#include "exchange/CurlCommand.h"
#include "http/HttpErrors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto CurlRunLimit = 10s;
const std::string CurlOkReply = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Runs `command` with /bin/sh -c, its output thrown away, and waits for it
// at most CurlRunLimit; the exit status, or nullopt when it had to be killed.
std::optional<int> RunShellLine(const std::string& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string shell = "/bin/sh", flag = "-c", line = command;
  char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + CurlRunLimit;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
}

// A request as compared: its line, its header lines as a set (continuation
// lines joined to theirs), its body.
struct TComparedRequest {
  std::string Line;
  std::vector<std::string> Headers;
  std::string Body;
  bool operator==(const TComparedRequest&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TComparedRequest& request) {
  out << request.Line << "\n";
  for (const std::string& header : request.Headers) out << "  " << header << "\n";
  return out << "  body (" << request.Body.size() << " bytes)";
}

TComparedRequest Compared(const std::string& request) {
  TComparedRequest compared;
  const std::size_t headEnd = request.find("\r\n\r\n");
  compared.Body = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
  std::string head = request.substr(0, headEnd);
  std::size_t at = 0;
  bool first = true;
  while (at <= head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    if (first) {
      compared.Line = line;
      first = false;
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !compared.Headers.empty()) {
      compared.Headers.back() += line;
    } else {
      compared.Headers.push_back(line);
    }
  }
  std::sort(compared.Headers.begin(), compared.Headers.end());
  return compared;
}

// The shell expands nothing: outside single quotes stand only option
// letters, blanks, the pipe and the escaped quote '\'' ; and it is one line.
bool ExpandsNothing(const std::string& command) {
  if (command.find('\n') != std::string::npos || command.find('\r') != std::string::npos) return false;
  bool quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\\' && i + 1 < command.size() && command[i + 1] == '\'') {
        ++i;
        continue;
      }
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '-' || c == '@' || c == '|' || c == '.';
      if (!plain) return false;
    }
  }
  return !quoted;
}

// The request curl sends for `command`, as the server got it (one or more).
std::vector<std::string> CurlRequests(TScriptedServer& server, const std::string& command, std::size_t count) {
  const std::size_t before = server.Requests().size();
  const std::optional<int> status = RunShellLine(command);
  EXPECT_TRUE(status.has_value()) << "curl did not end in time";
  EXPECT_TRUE(server.WaitForRequests(before + count, 5s));
  const auto all = server.Requests();
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
}

std::string CurlCommandOf(const TScriptedServer& server, const std::string& request) {
  return CurlCommandFor(TWireRequest{"127.0.0.1", server.Port(), request});
}

// Our client's first request of a post, and what curl sends for its command.
struct TClientRow {
  const char* Why;
  std::string Path;  // after the server's address
  std::vector<std::string> Lines;
  // Replies to posts made first, so the copied post carries what they left
  // (a cookie, credentials after a 401).
  std::vector<std::string> EarlierReplies;
  // The request line curl must send, when it differs by the URL's encoding.
  std::optional<std::string> EncodedLine;
  bool UserInUrl = false;
};

TEST(CurlCommand, CurlSendsWhatOurClientSent) {
  const std::string cookieReply =
      "HTTP/1.0 200 OK\r\nSet-Cookie: s=a'b\"c\xC3\xA9; path=/\r\nContent-Length: 0\r\n\r\n";
  const std::string challenge =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
  const TClientRow rows[] = {
      {"a plain post", "/form.cgi", {"a=1", "b=2"}, {}, std::nullopt},
      {"quotes, percent signs and shell words in the URL and the body",
       "/it's/$(x)%41?q='1'&r=`y`",
       {"n'ame=v'al", "$HOME", "100%"},
       {},
       std::nullopt},
      {"UTF-8 in the URL goes percent-encoded; in a bare name it stays raw in the body",
       "/caf\xC3\xA9?x=\xC3\xBC",
       {"\xC3\xA9t\xC3\xA9", "k=\xE2\x82\xAC"},
       {},
       std::string("POST /caf%C3%A9?x=%C3%BC HTTP/1.0")},
      {"a blank in the URL goes percent-encoded: curl refuses it raw",
       "/a b/c",
       {"a=1"},
       {},
       std::string("POST /a%20b/c HTTP/1.0")},
      {"dot segments and brackets are sent as typed", "/a/../b/./c[1]{2}", {"a=1"}, {}, std::nullopt},
      {"a cookie with quotes and UTF-8 goes as the Cookie line", "/c", {"a=1"}, {cookieReply}, std::nullopt},
      {"the Authorization after an accepted 401 goes unmasked", "/auth", {"a=1"}, {challenge}, std::nullopt, true},
      {"a cookie long enough to be folded goes as one line",
       "/long",
       {"a=1"},
       {"HTTP/1.0 200 OK\r\nSet-Cookie: big=" + std::string(700, 'x') +
        "\r\nSet-Cookie: more=" + std::string(700, 'y') + "\r\nContent-Length: 0\r\n\r\n"},
       std::nullopt},
  };
  for (const TClientRow& row : rows) {
    TScriptedServer server;
    TTestClient client;
    client.HandleRedirects = true;
    std::string url = server.Url(row.Path);
    if (row.UserInUrl) url.replace(url.find("//") + 2, 0, "user:pa'ss@");
    TStringList lines;
    for (const std::string& line : row.Lines) lines.Add(line);
    for (const std::string& reply : row.EarlierReplies) {
      server.Reply(reply);
      TMemoryStream ignored;
      client.Post(url, lines, ignored);
    }
    server.Reply(CurlOkReply);
    TMemoryStream reply;
    client.Post(url, lines, reply);
    ASSERT_TRUE(server.WaitForRequests(row.EarlierReplies.size() + 1, 5s)) << row.Why;
    const std::string ours = server.Requests().back();

    const std::string command = CurlCommandOf(server, ours);
    EXPECT_TRUE(ExpandsNothing(command)) << row.Why << ": " << command;
    server.Reply(CurlOkReply);
    const auto sent = CurlRequests(server, command, 1);
    ASSERT_EQ(sent.size(), 1u) << row.Why << ": " << command;
    TComparedRequest expected = Compared(ours);
    if (row.EncodedLine) expected.Line = *row.EncodedLine;
    EXPECT_EQ(Compared(sent[0]), expected) << row.Why << ": " << command;
  }
}

// Bytes our client could send but the grid makes hard to type, written as
// the request itself.
struct TBytesRow {
  const char* Why;
  std::string Head;  // after the request line, up to the empty line
  std::string Body;
};

std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST(CurlCommand, CurlSendsTheBodyByteForByte) {
  const std::string commonHead = "Connection: keep-alive\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  const TBytesRow rows[] = {
      {"every byte value, NUL included", commonHead, AllByteValues()},
      {"NUL bytes at the ends", commonHead, std::string("\0a=1\0", 5)},
      {"a body that looks like an option to printf", commonHead, "-v=1&--help"},
      {"printf's own escapes and conversions stay literal", commonHead, "%s%d%%\\n\\\\\\0101"},
      {"an empty body", commonHead, ""},
      {"no Content-Type line: curl must not add its own", "Connection: close\r\n", "a=1"},
      {"a header line with a quote and UTF-8", commonHead + "X-Note: it's \xE2\x9C\x93\r\n", "a=1"},
  };
  TScriptedServer server;
  for (const TBytesRow& row : rows) {
    const std::string request = "POST /bytes HTTP/1.0\r\n" + row.Head +
                                "Content-Length: " + std::to_string(row.Body.size()) +
                                "\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                "\r\nAccept: text/html, */*\r\nUser-Agent: U\r\n\r\n" + row.Body;
    const std::string command = CurlCommandOf(server, request);
    EXPECT_TRUE(ExpandsNothing(command)) << row.Why << ": " << command;
    server.Reply(CurlOkReply);
    const auto sent = CurlRequests(server, command, 1);
    ASSERT_EQ(sent.size(), 1u) << row.Why;
    EXPECT_EQ(Compared(sent[0]), Compared(request)) << row.Why << ": " << command;
  }
}

// Each redirect answered alike to our client and to curl: the same chain of
// requests, 301 sending the POST again, 302 and 303 turning to GET for good.
struct TRedirectRow {
  const char* Why;
  std::vector<int> Codes;  // the redirects, then a 200
};

std::string RedirectReply(int code, int index) {
  return "HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: /step" + std::to_string(index) +
         "\r\nContent-Length: 0\r\n\r\n";
}

TEST(CurlCommand, CurlFollowsRedirectsAsOurClientDoes) {
  const TRedirectRow rows[] = {
      {"301 posts again, then 302 turns to GET", {301, 302}},
      {"303 turns to GET and a 307 after it stays GET", {303, 307}},
      {"307 and 308 post again", {307, 308}},
      {"the 15th redirect fails both: 15 requests", std::vector<int>(15, 302)},
  };
  for (const TRedirectRow& row : rows) {
    const auto answer = [&](TScriptedServer& server) {
      for (std::size_t i = 0; i < row.Codes.size(); ++i) server.Reply(RedirectReply(row.Codes[i], static_cast<int>(i)));
      server.Reply(CurlOkReply);
    };
    const std::size_t requests = std::min<std::size_t>(row.Codes.size() + 1, 15);
    TScriptedServer server;
    answer(server);
    TTestClient client;
    client.HandleRedirects = true;
    TStringList lines;
    lines.Add("a=1");
    TMemoryStream reply;
    try {
      client.Post(server.Url("/start"), lines, reply);
    } catch (const EIdTooManyRedirects&) {
      // the limit: the requests so far are what is compared
    }
    ASSERT_TRUE(server.WaitForRequests(requests, 5s)) << row.Why;
    const auto ours = server.Requests();

    TScriptedServer curlServer;
    answer(curlServer);
    const std::string command = CurlCommandFor(TWireRequest{"127.0.0.1", curlServer.Port(), ours[0]});
    // The Host line names the first server; both servers get the same one.
    const auto sent = CurlRequests(curlServer, command, requests);
    ASSERT_EQ(sent.size(), ours.size()) << row.Why;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      TComparedRequest expected = Compared(ours[i]);
      TComparedRequest got = Compared(sent[i]);
      EXPECT_EQ(got, expected) << row.Why << ", request " << i;
    }
  }
}

// Requests no command line can make curl send as they were: refused, saying why.
TEST(CurlCommand, RequestsNoCommandCanSendAreRefused) {
  const std::string tail = "Host: h\r\nAccept: a\r\nUser-Agent: u\r\nContent-Type: t\r\n";
  struct Row {
    const char* Why;
    std::string Host;
    std::string Request;
    const char* Reason;
  };
  const Row rows[] = {
      {"a cookie byte that is not UTF-8 cannot go through a text clipboard", "h",
       "POST / HTTP/1.0\r\n" + tail + "Cookie: a=\xE9\r\nContent-Length: 1\r\n\r\nx", "not UTF-8"},
      {"an overlong UTF-8 form is not text either", "h",
       "POST / HTTP/1.0\r\n" + tail + "Cookie: a=\xC0\xAF\r\nContent-Length: 1\r\n\r\nx", "not UTF-8"},
      {"a control character would act in the terminal it is pasted into", "h",
       "POST / HTTP/1.0\r\n" + tail + "Cookie: a=\x1b[2J\r\nContent-Length: 1\r\n\r\nx", "control character"},
      {"a Content-Length that is not the body's size", "h", "POST / HTTP/1.0\r\n" + tail + "Content-Length: 5\r\n\r\nx",
       "Content-Length"},
      {"a POST without a Content-Length", "h", "POST / HTTP/1.0\r\n" + tail + "\r\nx", "Content-Length"},
      {"a method curl would not send by -L's rules", "h", "PUT / HTTP/1.0\r\n" + tail + "Content-Length: 1\r\n\r\nx",
       "method"},
      {"a head without its end", "h", "POST / HTTP/1.0\r\n" + tail, "no end"},
      {"a host name curl would read otherwise", "a@b", "POST / HTTP/1.0\r\n" + tail + "Content-Length: 1\r\n\r\nx",
       "host"},
      {"a \"#\" would end curl's URL", "h", "POST /a#b HTTP/1.0\r\n" + tail + "Content-Length: 1\r\n\r\nx", "#"},
      {"a header line without a value would tell curl to drop it", "h",
       "POST / HTTP/1.0\r\n" + tail + "X-Empty:\r\nContent-Length: 1\r\n\r\nx", "no value"},
  };
  for (const Row& row : rows) {
    try {
      const std::string command = CurlCommandFor(TWireRequest{row.Host, 80, row.Request});
      ADD_FAILURE() << row.Why << ": made " << command;
    } catch (const ECurlCommandRefused& refused) {
      EXPECT_EQ(refused.Message().rfind(ECurlCommandRefused::MessageStart, 0), 0u) << row.Why;
      EXPECT_NE(refused.Message().find(row.Reason), std::string::npos) << row.Why << ": " << refused.Message();
    }
  }
}

}  // namespace
