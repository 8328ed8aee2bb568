#include "UnansweredListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TUnansweredListener::TUnansweredListener() {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Backlog 0: the accept queue holds one connection, and a full queue
  // makes Linux drop further SYNs.
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListenFd, 0) != 0)
    throw std::runtime_error("unanswered listener: cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  for (int& filler : FFillers) {
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::usleep(50 * 1000);  // lets the fillers' handshakes settle into the queue
}

TUnansweredListener::~TUnansweredListener() {
  for (int filler : FFillers) ::close(filler);
  ::close(FListenFd);
}
