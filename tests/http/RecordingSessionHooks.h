#pragma once
// A session that records every call the client makes into it and answers
// from fields the test sets. The record outlives the client (it is shared),
// since the client owns its session.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpSessionHooks.h"

struct THookRecord {
  std::vector<std::string> Calls;  // one line per call, in order
  // Answers.
  std::string Cookie;
  std::optional<std::string> Authorization;
  bool AcceptUnauthorized = false;
};

class TRecordingSessionHooks : public THttpSessionHooks {
public:
  explicit TRecordingSessionHooks(std::shared_ptr<THookRecord> record) : FRecord(std::move(record)) {}

  static std::string Show(const TUrlOrigin& origin) { return origin.Scheme + "|" + origin.Host + "|" + origin.Port; }

  void TakeCredentials(const TUrlOrigin& origin, const std::string& user, const std::string& password) override {
    FRecord->Calls.push_back("TakeCredentials " + Show(origin) + " " + user + ":" + password);
  }
  void StoreCookies(const THeaderFields& header, const std::string& host) override {
    std::string call = "StoreCookies " + host;
    for (const THeaderField& field : header) call += " [" + field.Name + "=" + field.Value + "]";
    FRecord->Calls.push_back(call);
  }
  std::string CookieValue(const std::string& host, const std::string& directory) override {
    FRecord->Calls.push_back("CookieValue " + host + " " + directory);
    return FRecord->Cookie;
  }
  std::optional<std::string> AuthorizationValue(const TUrlOrigin& origin) override {
    FRecord->Calls.push_back("AuthorizationValue " + Show(origin));
    return FRecord->Authorization;
  }
  bool AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate, const TUrlOrigin& origin) override {
    std::string call = "AcceptUnauthorized " + Show(origin);
    for (const std::string& value : wwwAuthenticate) call += " [" + value + "]";
    FRecord->Calls.push_back(call);
    return FRecord->AcceptUnauthorized;
  }

private:
  std::shared_ptr<THookRecord> FRecord;
};
