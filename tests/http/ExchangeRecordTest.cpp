// The record of a post and its text form. The text form's rules for bytes
// from outside are a table of their own; the record itself is filled by the
// client's real driver over a connection scripted in memory, each row a
// post (or two) and the whole text its record must read. The clock stands
// still there, so every time reads 0; the record's own table below moves
// a hand clock to show how times, sizes and the bound are written.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExpectedRecord.h"
#include "ExpectedRequest.h"
#include "PostOutcome.h"
#include "TestClient.h"
#include "doubles/MemoryConnection.h"
#include "http/record/ExchangeRecordText.h"
#include "http/record/TExchangeRecord.h"
#include "http/cookies/TClientSessionState.h"

namespace {

using namespace std::chrono_literals;

// The pictures of the control bytes, as UTF-8.
const std::string PictureCR = "\u240D";
const std::string PictureLF = "\u240A";
const std::string PictureNUL = "\u2400";
const std::string PictureTAB = "\u2409";
const std::string PictureESC = "\u241B";
// DEL is byte 127, outside the run in which a picture's code point is U+2400 plus the byte, so it
// has a picture of its own at U+2421.
const std::string PictureDEL = "\u2421";
// Stands in the text for the value after the scheme name, so a reader still sees that Basic was
// used but not what was sent.
const std::string Masked = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

TEST(VisibleBytes, ControlBytesShowAsPicturesAndNothingElseChanges) {
  struct TRow {
    const char* Why;
    std::string Bytes;
    // Visible is for head lines, where a line break must show as a picture; Kept is for bodies,
    // where LF breaks the line and CR LF counts as one break.
    TBreaks Breaks;
    std::string Wanted;
  };
  // The NUL row passes an explicit length of 4, because a plain literal would end at its first
  // byte. In the last row E2 90 begins a three-byte character that never ends; byte 01 becomes the
  // picture E2 90 81, so the wanted bytes are E2 90 E2 90 81, with the cut pair left as it came.
  const TRow rows[] = {
      {"printable ASCII passes as it is", "Server: x/1.0", TBreaks::Visible, "Server: x/1.0"},
      {"markup is text: nothing of it is read", "<b>&amp;</b>", TBreaks::Visible, "<b>&amp;</b>"},
      {"a CR or LF inside a head line shows, so it cannot start a line of its own", "a\rb\nc",
       TBreaks::Visible, "a" + PictureCR + "b" + PictureLF + "c"},
      {"NUL, TAB, ESC and DEL show as their pictures", std::string("\0\t\x1b\x7f", 4), TBreaks::Visible,
       PictureNUL + PictureTAB + PictureESC + PictureDEL},
      {"an escape sequence cannot reach a terminal the text is pasted into", "\x1b[31mred", TBreaks::Kept,
       PictureESC + "[31mred"},
      {"in a body LF ends a line", "one\ntwo", TBreaks::Kept, "one\ntwo"},
      {"in a body CR LF is one line break, as the text pane reads it", "one\r\ntwo", TBreaks::Kept, "one\ntwo"},
      {"in a body a CR alone shows", "one\rtwo", TBreaks::Kept, "one" + PictureCR + "two"},
      {"in a body TAB shows too: no control byte goes raw", "a\tb", TBreaks::Kept, "a" + PictureTAB + "b"},
      {"valid UTF-8 passes as it is", "caf\xc3\xa9", TBreaks::Visible, "caf\xc3\xa9"},
      {"a byte that is not UTF-8 passes as it is: the pane shows it as Windows-1252", "caf\xe9 \x80",
       TBreaks::Visible, "caf\xe9 \x80"},
      {"a cut UTF-8 lead before a control byte cannot swallow the picture's bytes", "\xe2\x90\x01",
       TBreaks::Visible, "\xe2\x90\u2401"},
  };
  for (const TRow& r : rows) EXPECT_EQ(VisibleBytes(r.Bytes, r.Breaks), r.Wanted) << r.Why;
}

TEST(SizeText, BytesBelowAKibibyteThenOneDecimal) {
  struct TRow {
    const char* Why;
    std::uint64_t Bytes;
    std::string Wanted;
  };
  // The unit has to be chosen after rounding: 1048575 bytes are 1023.999 KiB, which one decimal
  // would show as 1024.0 KiB, so the text moves on to 1.0 MiB. Below 1024 the count is exact and
  // has no decimal.
  const TRow rows[] = {
      {"nothing", 0, "0 B"},
      {"the largest count of bytes, grouped", 1023, "1,023 B"},
      {"one kibibyte", 1024, "1.0 KiB"},
      {"a size that rounds up to the next unit says that unit", 1024 * 1024 - 1, "1.0 MiB"},
      {"twelve mebibytes", 12 * 1024 * 1024, "12.0 MiB"},
      {"a gibibyte", std::uint64_t{1} << 30, "1.0 GiB"},
  };
  for (const TRow& r : rows) EXPECT_EQ(SizeText(r.Bytes), r.Wanted) << r.Why;
  EXPECT_EQ(GroupedCount(41200), "41,200");
  EXPECT_EQ(GroupedCount(999), "999");
  EXPECT_EQ(GroupedCount(1000000), "1,000,000");
}

// The record's notes of a connection, and its reply heads, at time 0.
std::string ShownRequest(const std::string& connection, const std::string& requestLine, const std::string& host,
                         const std::optional<std::string>& body, const std::string& lastLines = "") {
  // The fixed "0 ms: " holds only because the record's clock in these tests never moves. Header
  // lines that depend on the session, such as Authorization, are passed in lastLines and must end
  // with CR LF.
  return ExpectedRecordOfRequest("0 ms: " + connection, requestLine, host, body, lastLines);
}
const std::string RecordNewSrv = "new connection to srv port 80";
const std::string RecordReusedSrv = "reused connection to srv port 80";
std::string ShownReply(const std::vector<std::string>& lines) { return ExpectedRecordOfHead("0 ms", lines); }

struct TRecordRow {
  const char* Why;
  std::vector<std::string> Urls;  // one post each, on one client
  // One reply for each request sent, in order across all the posts of the row; a request that is
  // sent again takes a reply of its own, even an empty one.
  std::vector<TMemoryReply> Replies;
  std::string Outcome;  // of the last post, as PostOutcome.h words it
  std::string Text;     // the last post's record
};

TEST(ExchangeRecord, ThroughTheRealDriverFromMemory) {
  const std::string form = "a=1";
  // The bytes received in the last lines add up over the whole post, discarded bodies included:
  // the first row gets 4 + 0 + 5 = 9 B. Chunk framing is not counted, so "hello" and "bye" give 8
  // B. Of the 70000 bytes of the failing reply 65536 are kept, and the other 4464 show as 4.4 KiB.
  const TRecordRow rows[] = {
      {"a chain of 302, 303 and 200: each redirect says where it goes, and the POST turns to GET",
       {"http://srv/a"},
       {{"HTTP/1.0 302 Found\r\nLocation: /b\r\nContent-Length: 4\r\n\r\nskip"},
        {"HTTP/1.0 303 See Other\r\nLocation: /c\r\nContent-Length: 0\r\n\r\n"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"}},
       "reply: hello",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.0 302 Found", "Location: /b", "Content-Length: 4"}) +
           "* 0 ms: body of 4 B, thrown away\n"
           "* redirect 302 to /b\n" +
           ShownRequest(RecordNewSrv, "GET /b", "srv", NoBody) +
           ShownReply({"HTTP/1.0 303 See Other", "Location: /c", "Content-Length: 0"}) +
           "* 0 ms: body of 0 B, thrown away\n"
           "* redirect 303 to /c\n" +
           ShownRequest(RecordNewSrv, "GET /c", "srv", NoBody) + ShownReply({"HTTP/1.0 200 OK", "Content-Length: 5"}) +
           "* 0 ms: body of 5 B\n"
           "* done after 0.0 s, 9 B received\n"},
      {"an accepted 401 says what follows; the next post's Authorization is masked",
       {"http://u:pw@srv/a", "http://srv/b"},
       {{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\nContent-Length: 5\r\n\r\nlogin"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
       "reply: ok",
       ShownRequest(RecordNewSrv, "POST /b", "srv", form, "Authorization: Basic " + Masked + "\r\n") +
           ShownReply({"HTTP/1.0 200 OK", "Content-Length: 2"}) +
           "* 0 ms: body of 2 B\n"
           "* done after 0.0 s, 2 B received\n"},
      {"the accepted 401 itself",
       {"http://u:pw@srv/a"},
       {{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\nContent-Length: 5\r\n\r\nlogin"}},
       "reply: login",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=x", "Content-Length: 5"}) +
           "* 0 ms: body of 5 B\n"
           "* the server asked for a password: the next post to this origin sends the URL's user and password\n"
           "* done after 0.0 s, 5 B received\n"},
      {"a kept-alive connection the server closed: the request goes again on a new one",
       {"http://srv/a"},
       {{"HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n", true},
        {"", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
       "reply: ok",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.0 302 Found", "Location: /b", "Connection: keep-alive", "Content-Length: 0"}) +
           "* 0 ms: body of 0 B, thrown away\n"
           "* redirect 302 to /b\n" +
           ShownRequest(RecordReusedSrv, "GET /b", "srv", NoBody) +
           "* kept-alive connection closed by the server: sent again\n" +
           ShownRequest(RecordNewSrv, "GET /b", "srv", NoBody) + ShownReply({"HTTP/1.0 200 OK", "Content-Length: 2"}) +
           "* 0 ms: body of 2 B\n"
           "* done after 0.0 s, 2 B received\n"},
      {"interim replies are shown before the reply they precede",
       {"http://srv/a"},
       {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX-Step: 2\r\n\r\n"
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
       "reply: ok",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) + ShownReply({"HTTP/1.1 100 Continue"}) +
           ShownReply({"HTTP/1.1 100 Continue", "X-Step: 2"}) + ShownReply({"HTTP/1.0 200 OK", "Content-Length: 2"}) +
           "* 0 ms: body of 2 B\n"
           "* done after 0.0 s, 2 B received\n"},
      {"a failure in the middle of a chunked body: what came, then the failure's message last",
       {"http://srv/a"},
       {{"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n8\r\nbye"}},
       "fails: Connection Closed Gracefully.",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.0 200 OK", "Transfer-Encoding: chunked"}) +
           "* failed after 0.0 s, 8 B received:\n"
           "! Connection Closed Gracefully.\n"},
      {"a body cut short of its Content-Length says so",
       {"http://srv/a"},
       {{"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n18 bytes come here"}},
       "reply: 18 bytes come here",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) + ShownReply({"HTTP/1.0 200 OK", "Content-Length: 1000"}) +
           "* 0 ms: body of 18 B of 1,000, cut short\n"
           "* done after 0.0 s, 18 B received\n"},
      {"a 404's page is kept, its control bytes shown; the failure follows",
       {"http://srv/a"},
       {{"HTTP/1.1 404 Not Found\r\nContent-Length: 22\r\n\r\nno such page\r\n\x1b[2Jgone"}},
       "fails: HTTP/1.1 404 Not Found | no such page\r\n\x1b[2Jgone",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) + ShownReply({"HTTP/1.1 404 Not Found", "Content-Length: 22"}) +
           "* 0 ms: body of 22 B:\n"
           "< no such page\n"
           "< " + PictureESC + "[2Jgone\n"
           "* failed after 0.0 s, 22 B received:\n"
           "! HTTP/1.1 404 Not Found\n"},
      {"of a failing reply's body 64 KiB are kept, and the rest counted",
       {"http://srv/a"},
       {{"HTTP/1.1 500 Oops\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, 'e')}},
       "fails: HTTP/1.1 500 Oops | " + std::string(70000, 'e'),
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.1 500 Oops", "Content-Length: 70000"}) + "* 0 ms: body of 68.4 KiB:\n< " +
           std::string(ExchangeRecordLimits::MaxFailureBody, 'e') +
           "\n* \u2026 4.4 KiB more of the body, not kept\n"
           "* failed after 0.0 s, 68.4 KiB received:\n"
           "! HTTP/1.1 500 Oops\n"},
      {"control bytes a server puts in a head line show as pictures",
       {"http://srv/a"},
       {{std::string("HTTP/1.0 200 OK\r\nX-Odd: a\rb\x7f\x00z\r\nContent-Length: 0\r\n\r\n", 52)}},
       "no body",
       ShownRequest(RecordNewSrv, "POST /a", "srv", form) +
           ShownReply({"HTTP/1.0 200 OK", "X-Odd: a" + PictureCR + "b" + PictureDEL + PictureNUL + "z",
                       "Content-Length: 0"}) +
           "* 0 ms: body of 0 B\n"
           "* done after 0.0 s, 0 B received\n"},
      {"a refused post has no step, only its failure",
       {"https://srv/a"},
       {},
       "fails: IOHandler value is not valid",
       "* failed after 0.0 s, 0 B received:\n"
       "! IOHandler value is not valid\n"},
  };
  for (const TRecordRow& r : rows) {
    TMemoryConnector connector(r.Replies);
    // The session gets a fixed time as well, so nothing in a row can depend on the day the test
    // runs.
    TTestClient client(std::make_unique<TClientSessionState>([] { return std::time_t{1000000000}; }), connector);
    client.HandleRedirects = true;
    // Each reading returns the same instant, so every time difference the record takes is zero and
    // the whole text can be compared as one string.
    TExchangeRecord record([] { return TExchangeRecord::TClock::time_point{}; });
    client.SetObserver(&record);
    std::string outcome;
    // Each post overwrites the outcome of the one before. The record stays attached throughout,
    // yet a row with two posts wants the text of the second alone, so a new post has to start the
    // record afresh.
    for (const std::string& url : r.Urls) outcome = PostOutcome(client, url);
    EXPECT_EQ(outcome, r.Outcome) << r.Why;
    EXPECT_EQ(ExchangeRecordText(record), r.Text) << r.Why;
    // A reply left over would mean that the client sent fewer requests than the row was written
    // for.
    EXPECT_EQ(connector.RepliesLeft(), 0u) << r.Why;
  }
}

// The first request is kept exactly as it went out, unmasked and whole, for
// a command line that sends it again; the text shows 4 KiB of the body.
TEST(ExchangeRecord, KeepsTheFirstRequestExactlyAndShowsPartOfALongBody) {
  // Two posts are scripted. The 401 has neither a length nor a body, so it ends at the close and
  // the first post's outcome is "no body".
  TMemoryConnector connector({{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\n\r\n"},
                              {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  TTestClient client(std::make_unique<TClientSessionState>([] { return std::time_t{1000000000}; }), connector);
  TExchangeRecord record([] { return TExchangeRecord::TClock::time_point{}; });
  client.SetObserver(&record);
  // This post is here only to make the session accept the user and password, so that the next one
  // carries an Authorization line. The check is an ASSERT because nothing below means anything
  // without it.
  ASSERT_EQ(PostOutcome(client, "http://u:pw@srv/a"), "no body");
  const std::string value(6000, 'v');
  TStringList params;
  // With "long=" in front the body is 6005 bytes, more than the text shows of a form body, so the
  // cut is certain to happen.
  params.Add("long=" + value);
  TMemoryStream reply;
  client.Post("http://srv/a", params, reply);

  // The connector writes a line of its own about the connection before the request's bytes;
  // cutting after the first LF leaves what went over the wire.
  const std::string wire = connector.Requests()[1].substr(connector.Requests()[1].find('\n') + 1);
  EXPECT_EQ(record.FirstRequestHead() + record.FirstRequestBody(), wire);
  // The value is the Base64 form of "u:pw". The record itself keeps it readable, since a masked
  // request could not be sent again; masking belongs to the text alone.
  EXPECT_NE(record.FirstRequestHead().find("Authorization: Basic dTpwdw==\r\n"), std::string::npos);
  const std::string text = ExchangeRecordText(record);
  // Looks for the value anywhere in the text, not just in its own line, so a second place that
  // printed it would be caught too.
  EXPECT_EQ(text.find("dTpwdw=="), std::string::npos) << text;
  EXPECT_NE(text.find("> Authorization: Basic " + Masked + "\n"), std::string::npos) << text;
  // The limit counts the bytes of the body, name included. At 4096 the text shows "long=" and 4091
  // letters, and the remaining 6005 - 4096 = 1909 bytes are reported as 1.9 KiB.
  const std::size_t shown = ExchangeRecordLimits::MaxShownFormBody;
  EXPECT_NE(text.find("> long=" + value.substr(0, shown - 5) + "\n* \u2026 " + SizeText(6005 - shown) +
                      " more of the body, not shown\n"),
            std::string::npos)
      << text;
}

// A clock the test moves by hand.
struct TRecordClock {
  // Starts at the clock's epoch; only differences between two readings show in the text, so the
  // starting point does not matter.
  TExchangeRecord::TClock::time_point Now{};
  // The function returned holds a pointer to this clock, so the clock must outlive the record that
  // calls it and must not be moved or copied in its place. A change to Now is seen at the record's
  // next reading.
  TExchangeRecord::TNow Reader() {
    return [this] { return Now; };
  }
};

// Calls the record's observer methods by hand, with no client behind them, which lets a row choose
// sizes and times that no scripted reply would have to carry.
TEST(ExchangeRecord, TimesSizesAndTheBound) {
  // Eight bytes of name and 16376 of filling make exactly 16384. 255 such lines come to 4177920
  // bytes, so a single head is already about four times what the record keeps.
  const std::string line16k = "X-Fill: " + std::string(16 * 1024 - 8, 'f');
  const std::vector<std::string> fullHead(255, line16k);
  struct TRow {
    const char* Why;
    // Also selects the checks: with 0 nothing may be left out of the record, with more the counts
    // of what was not kept are compared.
    int Redirects;  // of 255 lines of 16 KiB each
    TPostEnd End;
    std::uint64_t BodyBytes;
    // Empty in the row with redirects, whose last lines hold a byte count and are built from the
    // record further down.
    std::string Ending;  // the text's last lines
  };
  const TRow rows[] = {
      {"a stopped post says after how long and how much came", 0, {TPostEndKind::Stopped, {}},
       std::uint64_t{12} << 20, "* stopped after 1.2 s, 12.0 MiB received\n"},
      {"a failure's message with a CR LF in it gets a line for each part", 0,
       {TPostEndKind::Failed, "Socket Error # 10061\r\nConnection refused."}, 0,
       "* failed after 1.2 s, 0 B received:\n! Socket Error # 10061\n! Connection refused.\n"},
      {"heads past the bound are counted, not kept: 14 of 4 MiB each",
       14, {TPostEndKind::Ended, {}}, 0, ""},
  };
  for (const TRow& r : rows) {
    TRecordClock clock;
    TExchangeRecord record(clock.Reader());
    // Begins the post at time 0, from which the 1.2 s of the ending are measured.
    record.PostBegan();
    const TConnectionFacts connection{false, "127.0.0.1", 8080};
    for (int i = 0; i < r.Redirects; ++i) {
      record.RequestWritten(connection, "GET / HTTP/1.0\r\n\r\n", "");
      record.ReplyHeadRead("HTTP/1.0 302 Found", fullHead);
      record.BodyRead(TBodyUse::Discarded, 0, {});
      record.StepTaken({TStepReason::Redirect, 302, "/"});
    }
    // The last request comes after the redirects, so with 14 of them the record hears of 15
    // requests and 15 replies.
    record.RequestWritten(connection, "GET / HTTP/1.0\r\n\r\n", "");
    // Time moves only here, so the whole duration of the post is this one step of 1200 ms.
    clock.Now += 1200ms;
    record.ReplyHeadRead("HTTP/1.0 200 OK", {});
    // No BodyRead follows, as when a post is stopped midway; the amount received in the ending
    // therefore has to come from this progress report.
    record.BodyProgress(r.BodyBytes, std::nullopt);
    record.PostEnded(r.End);
    // Holds for every row, but only the one with redirects puts it under strain: 14 heads of
    // 4177920 bytes are about 58 million offered to a record of 1 MiB.
    EXPECT_LE(record.KeptBytes(), ExchangeRecordLimits::MaxKeptBytes) << r.Why;
    const std::string text = ExchangeRecordText(record);
    // Has to stop the test here if it fails: the subtraction below is unsigned, and a text shorter
    // than the ending would make it wrap round and substr throw.
    ASSERT_GE(text.size(), r.Ending.size()) << r.Why;
    if (!r.Ending.empty()) {
      EXPECT_EQ(text.substr(text.size() - r.Ending.size()), r.Ending) << r.Why;
    }
    if (r.Redirects == 0) {
      EXPECT_FALSE(record.NotKept().Any()) << r.Why;
      continue;
    }
    // The first head fits but in part; everything after it is counted.
    const TNotKept& notKept = record.NotKept();
    // Of 15 requests the first is kept and 14 are counted. The first reply counts as kept although
    // only part of its head fits, so the replies come to 14 as well.
    EXPECT_EQ(notKept.Requests, static_cast<std::uint64_t>(r.Redirects)) << r.Why;
    EXPECT_EQ(notKept.Replies, static_cast<std::uint64_t>(r.Redirects)) << r.Why;
    // The bound covers what the record keeps, while the text adds marks and notes of its own; the
    // 64 KiB are room for those.
    EXPECT_LE(text.size(), ExchangeRecordLimits::MaxKeptBytes + 64 * 1024) << r.Why;
    // The line about what was left out must come directly before the closing line, which is why
    // both are searched for as one string.
    EXPECT_NE(text.find("* \u2026 " + GroupedCount(notKept.Requests) + " more requests, " +
                        GroupedCount(notKept.Replies) + " more replies, " + GroupedCount(notKept.Bytes) +
                        " bytes, not kept\n* done after 1.2 s, 0 B received\n"),
              std::string::npos)
        << r.Why;
  }
}

}  // namespace
