#pragma once
// The name look-up of a connect, made so that the post can walk away from it.
//
// The system resolver (getaddrinfo) blocks for as long as the name servers
// take, and nothing can wake it: a stop that waited for it held the process
// for the resolver's whole retry schedule. So the look-up runs on a thread
// of its own while the worker waits on the result and on the client's wake
// signal together. When the signal is raised the worker leaves at once and
// the look-up thread finishes alone; it owns its share of the state, so nothing it
// touches goes away under it. Mature clients do the same (curl's threaded
// resolver, Chromium's host resolver).

#include <netinet/in.h>

#include <string>

class TWakeSignal;

// What one IPv4 look-up gave: the first address, or a Windows socket error
// number (SocketErrorText.h).
struct THostLookupResult {
  bool Found = false;
  in_addr Address{};
  int Error = 0;
};

// How a name is looked up: the system resolver unless a test put in another.
using THostLookupFunction = THostLookupResult (*)(const std::string& host);

// The system resolver, IPv4, first address; errors as SocketErrorFromResolver.
THostLookupResult SystemHostLookup(const std::string& host);

// Replaces the look-up of every later connect in the process; nullptr puts
// the system resolver back. For tests that need a resolver that never
// answers, without touching the machine's resolver configuration.
void SetHostLookupFunction(THostLookupFunction lookup);

// Looks `host` up on a thread of its own and waits for it or for `wake`.
// Throws EIdPostAborted when woken (the look-up is abandoned), EIdSocketError
// when the name has no address.
in_addr LookUpHost(const std::string& host, TWakeSignal& wake);
