#pragma once
// A server's cookie flood: one post's 15 replies (14 redirects, /r0 to /r14,
// and the final reply), each setting 250 cookies of 1 KB, named r<reply>c<n>.

#include "ScriptedServer.h"

#include <string>

namespace CookieFlood {

constexpr int Replies = 15;
constexpr int CookiesPerReply = 250;

// Scripts the flood on `server`; the final reply's body is `body`. The post
// starts at server.Url("/r0").
inline void Script(TScriptedServer& server, const std::string& body) {
  for (int reply = 0; reply < Replies; ++reply) {
    std::string head = reply + 1 < Replies ? "HTTP/1.0 302 Found\r\nLocation: /r" + std::to_string(reply + 1) + "\r\n"
                                           : std::string("HTTP/1.0 200 OK\r\n");
    for (int c = 0; c < CookiesPerReply; ++c)
      head += "Set-Cookie: r" + std::to_string(reply) + "c" + std::to_string(c) + "=" + std::string(1000, 'v') + "\r\n";
    server.Reply(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
}

}  // namespace CookieFlood
