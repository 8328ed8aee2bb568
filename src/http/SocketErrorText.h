#pragma once
// Socket failures are reported with the Windows socket error numbers the
// program was designed around (10004 to 10066, and 11001 for a host that
// cannot be found), so the message of a refused connect reads the same on
// every system.

#include <string>

namespace SocketErrors {
inline constexpr int HostNotFound = 11001;
inline constexpr int TryAgain = 11002;
inline constexpr int NoRecovery = 11003;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int ConnectionAborted = 10053;
inline constexpr int ConnectionReset = 10054;
}  // namespace SocketErrors

// The Windows socket error number for a POSIX errno value; an errno with no
// counterpart is passed on as it is.
int SocketErrorFromErrno(int error);
// The Windows socket error number for a getaddrinfo() result.
int SocketErrorFromResolver(int gaiError, int savedErrno);
// The text of a socket error number; empty when the number has none.
std::string SocketErrorText(int number);
// "Socket Error # %d\r\n%s".
std::string SocketErrorMessage(int number);
