/*
 * Builds the table once, on first use. Each row's function queues one script on the server it is
 * given, or puts a listener in the caller's pointer, and returns the port. RequestsFirst follows
 * from that: 0 where the connect cannot complete, 1 where the server reads the request before it
 * stalls.
 */
#include "StallPoints.h"

namespace {

TScriptedAnswer Held(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  // Without Hold the server would close after the bytes, and the client would see an end instead
  // of silence.
  answer.Hold = true;
  return answer;
}

}  // namespace

const std::vector<TStallPoint>& StallPoints() {
  static const std::vector<TStallPoint> points = {
      {"connecting to a listener that never accepts",
       [](TScriptedServer&, std::unique_ptr<TUnansweredListener>& listener) {
         // The caller owns the listener and must keep it alive while the post is under way.
         listener = std::make_unique<TUnansweredListener>();
         return listener->Port();
       },
       0},
      {"waiting for the status line of a silent server",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("")});
         return server.Port();
       },
       1},
      {"in the middle of a body that stops coming",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         // Four of the 100 announced bytes are sent, so the client still waits for 96.
         server.AddConnection({Held("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsome")});
         return server.Port();
       },
       1},
      {"in the middle of a slow body",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer slow;
         slow.Bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x');
         // TrickleAfter stays 0, so the head is slow too: about 5040 bytes at 2 ms each take over
         // 10 s, far longer than StallSettleMs.
         slow.MillisecondsPerByte = 2;
         server.AddConnection({slow});
         return server.Port();
       },
       1},
      // A lost stop would end at the discard's 4 s limit instead; the
      // discard's own test checks that it lets an abort through.
      {"while a redirect body is being thrown away (its wait limit is 4 s)",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\npart")});
         return server.Port();
       },
       1},
      {"while a delivery waits for the interface thread",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
         return server.Port();
       },
       1, true},
  };
  return points;
}
