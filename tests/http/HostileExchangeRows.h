#pragma once
// Servers that try to hold the client or make it grow: each row scripts a
// TScriptedServer and names how the post must end and how many connections
// the server must see. The hostile-server test runs them through the real
// client; bench/http/BenchHostileExchange measures them.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "PostOutcome.h"
#include "TestClient.h"
#include "ScriptedServer.h"
#include "http/TIdHTTP.h"
#include "platform/Exception.h"

struct THostileRow {
  const char* Why;
  std::function<void(TScriptedServer&)> Arrange;
  std::string Outcome;  // as PostOutcome.h names it
  std::size_t Connections;
  // The client must have given up on the first connection before this many
  // answer bytes went out on it (npos: no such bound); a lost time bound shows
  // as a connection the server could send all of its bytes down.
  std::size_t FirstConnectionSendsFewerThan;
};

// One post of the line "a=1", redirects followed; the outcome as in THostileRow.
inline std::string PostForOutcome(const std::string& url) {
  TTestClient client;
  client.HandleRedirects = true;
  return PostOutcome(client, url);
}

inline std::vector<THostileRow> HostileRows() {
  const auto ok = [](const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // A keep-alive redirect whose body is `size` bytes of "x", sent at once,
  // and then `next` on the same connection if the client stays on it.
  const auto bigRedirect = [ok](std::size_t size) {
    return [ok, size](TScriptedServer& server) {
      TScriptedAnswer redirect;
      redirect.Bytes = "HTTP/1.0 302 Found\r\nLocation: /next\r\nConnection: keep-alive\r\nContent-Length: " +
                       std::to_string(size) + "\r\n\r\n" + std::string(size, 'x');
      redirect.KeepOpen = true;
      TScriptedAnswer sameConnection;
      sameConnection.Bytes = ok("same connection");
      server.AddConnection({redirect, sameConnection});
      server.Reply(ok("new connection"));
    };
  };
  const std::string trickledHead = "HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\n";
  constexpr std::size_t any = std::string::npos;
  return {
      {"100 Continue for ever, each with a new cookie",
       [](TScriptedServer& server) {
         TScriptedAnswer interims;
         for (int i = 0; i < 2000; ++i)
           interims.Bytes += "HTTP/1.1 100 Continue\r\nSet-Cookie: c" + std::to_string(i) + "=1\r\n\r\n";
         // Then a close rather than a hold: a client without the limit fails
         // differently instead of hanging the test.
         server.AddConnection({interims});
       },
       "fails: More than 10 interim replies to one request.", 1, any},
      {"a redirect body that trickles a byte every 300 ms (100 bytes announced)",
       [ok, head = trickledHead](TScriptedServer& server) {
         TScriptedAnswer trickle;
         trickle.Bytes = head + std::string(100, 'x');
         trickle.MillisecondsPerByte = 300;
         trickle.TrickleAfter = head.size();
         server.AddConnection({trickle});
         server.Reply(ok("after the trickle"));
       },
       "reply: after the trickle", 2, trickledHead.size() + 100},
      {"a keep-alive redirect body of 64 MiB: dropped past 1 MiB, the redirect still followed", bigRedirect(64 << 20),
       "reply: new connection", 2, any},
      {"a keep-alive redirect body of 512 KiB is read to its end and the connection kept", bigRedirect(512 << 10),
       "reply: same connection", 1, any},
      {"redirects for ever: the 15th fails the post",
       [](TScriptedServer& server) {
         for (int i = 0; i < 20; ++i)
           server.Reply("HTTP/1.0 302 Found\r\nLocation: /r" + std::to_string(i + 1) + "\r\nContent-Length: 0\r\n\r\n");
       },
       "fails: The server redirected 15 times; the post was stopped.", 15, any},
  };
}
