#pragma once
// How one post ended, in the words every table of this suite uses:
// "reply: <body>", "no body" (it returned with an empty reply buffer),
// "fails: <message>", and for an error reply "fails: <status line> | <its
// body text>". The post sends the lines given, "a=1" unless a row says else.

#include <initializer_list>
#include <string>

#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"

inline std::string BodyOf(const TMemoryStream& reply) {
  return std::string(reply.Memory() ? reply.Memory() : "", static_cast<std::size_t>(reply.Size()));
}

inline std::string PostOutcome(TIdHTTP& client, const std::string& url,
                               std::initializer_list<const char*> lines = {"a=1"}) {
  TStringList params;
  for (const char* line : lines) params.Add(line);
  TMemoryStream reply;
  try {
    client.Post(url, params, reply);
  } catch (const EIdHTTPProtocolException& e) {
    return "fails: " + e.Message() + " | " + e.ErrorMessage();
  } catch (const Exception& e) {
    return "fails: " + e.Message();
  }
  return reply.Size() > 0 ? "reply: " + BodyOf(reply) : std::string("no body");
}
