#include "http/SocketErrorText.h"

#include <netdb.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "http/HttpErrors.h"

namespace {

TEST(SocketErrorText, NumbersAndMessages) {
  struct TCase {
    int Errno;
    int Number;
    const char* Text;
  };
  const TCase cases[] = {
      {ECONNREFUSED, 10061, "Connection refused."},  {ETIMEDOUT, 10060, "Connection timed out."},
      {ECONNRESET, 10054, "Connection reset by peer."}, {ECONNABORTED, 10053, "Software caused connection abort."},
      {EHOSTUNREACH, 10065, "No route to host."},      {ENETUNREACH, 10051, "Network is unreachable."},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SocketErrorFromErrno(c.Errno), c.Number) << c.Text;
    EXPECT_EQ(SocketErrorText(c.Number), c.Text);
  }
  EXPECT_EQ(SocketErrorFromResolver(EAI_NONAME, 0), 11001);
  EXPECT_EQ(EIdSocketError(11001).Message(), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(EIdSocketError(10061).LastError(), 10061);
}

TEST(SocketErrorText, EveryNumberOfTheRangeHasAMessageOfTheForm) {
  // Unassigned numbers of the range (10005, 10010...) carry an empty text.
  EXPECT_EQ(SocketErrorMessage(10005), "Socket Error # 10005\r\n");
  for (int n = 10004; n <= 10066; ++n) {
    const std::string message = SocketErrorMessage(n);
    EXPECT_EQ(message.rfind("Socket Error # " + std::to_string(n) + "\r\n", 0), 0u) << message;
  }
  EXPECT_FALSE(SocketErrorText(10048).empty());
}

}  // namespace
