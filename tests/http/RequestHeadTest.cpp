#include "http/RequestHead.h"

#include <gtest/gtest.h>

#include "ExpectedRequest.h"
#include "http/FormBody.h"

namespace {

TEST(WriteRequestHead, LinesInTheirOrderWithTheirConditions) {
  TRequestDescription request;
  request.Method = "GET";
  request.Target = "/a b?x";
  request.Host = "srv:81";
  request.Authorization = "Basic dTpw";
  request.Cookie = "a=1; b=2";
  EXPECT_EQ(WriteRequestHead(request),
            ExpectedRequest("GET /a b?x", "srv:81", NoBody, "Authorization: Basic dTpw\r\nCookie: a=1; b=2\r\n"));
  request.ContentLength = 0;
  request.Authorization.reset();
  request.Cookie.clear();
  const std::string head = WriteRequestHead(request);
  EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\nHost:"), std::string::npos)
      << head;
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  EXPECT_EQ(head.find("Cookie"), std::string::npos);
}

struct TFoldCase {
  const char* Why;
  std::string Line;
  std::vector<std::string> Pieces;
};

TEST(FoldHeaderLine, Table) {
  const std::string a1000(1000, 'a');
  const std::string b100(100, 'b');
  const std::string c1100(1100, 'c');
  const TFoldCase cases[] = {
      {"exactly 1024 characters stay one line", std::string(1024, 'x'), {std::string(1024, 'x')}},
      {"broken after the last blank within the limit; trailing blank dropped", a1000 + " " + b100 + " z",
       {a1000, " " + b100 + " z"}},
      {"broken after a comma; the comma stays on the first piece", a1000 + "," + b100, {a1000 + ",", " " + b100}},
      {"no break within the limit: the piece runs to the first break", c1100 + " d", {c1100, " d"}},
      {"no break at all: one long line", c1100, {c1100}},
      // The quoted blank lies within the limit and would be the last break
      // there; the blank before the quote must be taken instead.
      {"a blank inside double quotes is no break",
       a1000 + " \"" + std::string(10, 'q') + " " + std::string(20, 'r') + "\" " + b100,
       {a1000, " \"" + std::string(10, 'q') + " " + std::string(20, 'r') + "\" " + b100}},
  };
  for (const TFoldCase& c : cases) {
    const auto got = FoldHeaderLine(c.Line);
    ASSERT_EQ(got.size(), c.Pieces.size()) << c.Why;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.Pieces[i]) << c.Why << " piece " << i;
  }
}

TEST(FoldHeaderLine, LongCookieLinePiecesFitAndRejoin) {
  std::string line = "Cookie: ";
  for (int i = 0; i < 300; ++i) line += (i ? "; n" : "n") + std::to_string(i) + "=v" + std::to_string(i);
  const auto pieces = FoldHeaderLine(line);
  ASSERT_GT(pieces.size(), 1u);
  std::string rejoined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 1024u);
    EXPECT_NE(piece.back(), ' ');
    rejoined += piece;
  }
  // Each break was after "; " and the continuation's single blank restores it.
  EXPECT_EQ(rejoined, line);
}

}  // namespace
