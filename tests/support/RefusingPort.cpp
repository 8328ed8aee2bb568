/*
 * Holds a loopback port that the kernel picked, reading its number back after the bind because
 * port 0 was asked for.
 */
#include "RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TRefusingPort::TRefusingPort() {
  FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (FFd >= 0) ::close(FFd);
    throw std::runtime_error("refusing port: cannot bind");
  }
  FPort = ntohs(address.sin_port);
}

TRefusingPort::~TRefusingPort() { ::close(FFd); }
