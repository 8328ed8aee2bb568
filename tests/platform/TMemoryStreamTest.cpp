#include "platform/TMemoryStream.h"
#include "platform/PageAdvice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string Contents(const TMemoryStream& stream) {
  // The length is passed along because the contents may hold zero bytes, at which a plain C string
  // would end.
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

TEST(TMemoryStream, WritesAtThePositionAndGrows) {
  TMemoryStream stream;
  std::string big(100000, 'x');
  stream.Write(big.data(), big.size());
  stream.SetPosition(2);
  // Overwrites bytes 2 and 3, so the position ends at 4 while the size stays 100000.
  stream.Write("ab", 2);
  EXPECT_EQ(stream.Size(), 100000);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(Contents(stream).substr(0, 5), "xxabx");
}

TEST(TMemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.SetPosition(3);
  stream.Write("z", 1);
  // Without the explicit 4 the literal would end at its first zero byte and compare as empty.
  EXPECT_EQ(Contents(stream), std::string("\0\0\0z", 4));
}

TEST(TMemoryStream, ReadStopsAtTheEnd) {
  TMemoryStream stream;
  stream.Write("hello", 5);
  stream.SetPosition(3);
  char out[8] = {};
  // Only bytes 3 and 4 lie past the position, so a request for 8 yields 2, and the next one 0.
  EXPECT_EQ(stream.Read(out, sizeof out), 2u);
  EXPECT_EQ(std::string(out, 2), "lo");
  EXPECT_EQ(stream.Read(out, sizeof out), 0u);
}

TEST(TMemoryStream, SetSizeCutsBackAndKeepsThePositionInside) {
  TMemoryStream stream;
  stream.Write("redirect body", 13);
  // The write left the position at 13; the cut has to pull it back to the new end.
  stream.SetSize(4);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(Contents(stream), "redi");
  stream.SetSize(0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Memory(), nullptr) << "size 0 releases the memory";
}

TEST(TMemoryStream, ReserveAndCommitReceiveInPlace) {
  TMemoryStream stream;
  stream.Write("ab", 2);
  // Reserved room is not yet content: of the ten bytes only the one committed counts towards the
  // size.
  char* room = stream.Reserve(10);
  room[0] = 'c';
  stream.Commit(1);
  EXPECT_EQ(Contents(stream), "abc");
}

// A large body received in place under each advice on fresh pages: the
// helpers that fault pages in ahead of the writer (one, or two taking
// turns) run through every growth
// (realloc may move the block under it), a rewrite of bytes already written
// and the share at the end, and no byte differs from what was written.
TEST(TMemoryStream, ALargeBodyComesThroughUnderEveryAdviceOnPageAdvice) {
  struct Row {
    PageAdvice::TAdvice advice;
    const char* why;
  };
  const Row rows[] = {
      {PageAdvice::TAdvice::None, "no advice: the plain path"},
      {PageAdvice::TAdvice::HugePages, "huge pages asked for at each growth"},
      {PageAdvice::TAdvice::PopulateAhead, "a helper thread faults pages in ahead"},
      {PageAdvice::TAdvice::HugePagesAndPopulateAhead, "both at once"},
  };
  const PageAdvice::TAdvice shipped = PageAdvice::Advice();
  constexpr std::size_t Piece = 1 << 20;
  constexpr std::size_t Pieces = 3 * PageAdvice::AdviseFromBytes / Piece + 5;  // past several growths
  const auto byteAt = [](std::size_t at) { return static_cast<char>(at * 7 + at / 4096); };
  for (const Row& r : rows) {
    for (const int helpers : {1, 2}) {  // two: a growth waits for both helpers' stretches
      SCOPED_TRACE(std::to_string(helpers) + " populate helpers");
      PageAdvice::SetAdvice(r.advice);
      PageAdvice::SetPopulateHelpers(helpers);
      TMemoryStream stream;
      for (std::size_t piece = 0; piece < Pieces; ++piece) {
        char* room = stream.Reserve(Piece);
        for (std::size_t i = 0; i < Piece; ++i) room[i] = byteAt(piece * Piece + i);
        stream.Commit(Piece);
      }
      stream.SetPosition(5);
      stream.Write("again", 5);  // over bytes written before
      stream.SetPosition(Pieces * Piece);
      const TSharedBytes shared = stream.Share();
      ASSERT_EQ(shared.Size(), Pieces * Piece) << r.why;
      std::size_t wrong = 0;
      for (std::size_t at = 0; at < shared.Size(); ++at)
        wrong += reinterpret_cast<const char*>(shared.Data())[at] != (at >= 5 && at < 10 ? "again"[at - 5] : byteAt(at));
      EXPECT_EQ(wrong, 0u) << r.why;
      stream.Clear();
      EXPECT_EQ(stream.Memory(), nullptr) << r.why;
    }
  }
  PageAdvice::SetPopulateHelpers(0);
  PageAdvice::SetAdvice(shipped);
}

char ExpectedBodyByte(std::size_t at) { return static_cast<char>(at * 11 + at / 4096); }

// Writes bytes [from, to) of the pattern in pieces received in place, and
// counts the pieces that found the block somewhere else than at the start.
std::size_t WriteExpectedBody(TMemoryStream& stream, std::size_t from, std::size_t to) {
  constexpr std::size_t Piece = 1 << 20;
  const char* const start = stream.Memory();
  std::size_t moves = 0;
  for (std::size_t at = from; at < to;) {
    const std::size_t n = std::min(Piece, to - at);
    char* room = stream.Reserve(n);
    for (std::size_t i = 0; i < n; ++i) room[i] = ExpectedBodyByte(at + i);
    stream.Commit(n);
    moves += stream.Memory() != start;
    at += n;
  }
  return moves;
}

// A body whose length the writer announces: a large one gets its room at
// once (the block stays where it is while the bytes come), a body that ends
// short gives the rest back when it is shared, one that goes on past the
// announcement still grows, and a small one keeps the plain path.
TEST(TMemoryStream, AnExpectedBodyHasItsRoomSetAsideAtOnce) {
  struct Row {
    std::size_t Expected;
    std::size_t Written;
    const char* Why;
  };
  const std::size_t body = 2 * PageAdvice::AdviseFromBytes + 12345;  // an end inside a page
  const Row rows[] = {
      {body, body, "as announced: one block from the first byte to the last"},
      {body, body / 3, "cut short: the room past what came goes back at the share"},
      {body, body + 3 * (1 << 20) + 7, "longer than announced: the stream grows on past it"},
      {1024, 1024, "a small reply: no room set aside, no helper, and its block kept where it is"},
  };
  for (const Row& r : rows) {
    TMemoryStream stream;
    stream.Write("pre", 3);  // the announcement counts from the position
    stream.Expect(r.Expected);
    const bool large = r.Expected >= PageAdvice::AdviseFromBytes;
    EXPECT_EQ(stream.Capacity(), large ? 3 + r.Expected : 4096u) << r.Why;
    const std::size_t moves = WriteExpectedBody(stream, 3, 3 + r.Written);
    if (large && r.Written <= r.Expected) {
      EXPECT_EQ(moves, 0u) << r.Why;
    }
    const TSharedBytes shared = stream.Share();
    ASSERT_EQ(shared.Size(), 3 + r.Written) << r.Why;
    // A small block is never cut: a shrink may move it, and the text pane
    // holds the reply in the block it came in.
    EXPECT_EQ(stream.Capacity(), large ? 3 + r.Written : 4096u) << r.Why << ": cut to its size when shared";
    const char* bytes = reinterpret_cast<const char*>(shared.Data());
    std::size_t wrong = std::string(bytes, 3) != "pre";
    for (std::size_t at = 3; at < shared.Size(); ++at) wrong += bytes[at] != ExpectedBodyByte(at);
    EXPECT_EQ(wrong, 0u) << r.Why;
  }
}

// Stands in for the kernel's populate call: records what it is asked for
// and answers as a row says.
struct TPopulateSeam {
  std::mutex Lock;
  std::condition_variable Called;
  int Answer = 0;  // guarded by Lock, as are the ranges
  std::vector<std::pair<std::uintptr_t, std::size_t>> Ranges;

  static int Call(void* from, std::size_t bytes);
  std::size_t Calls() {
    const std::lock_guard hold(Lock);
    return Ranges.size();
  }
};
TPopulateSeam PopulateSeam;

int TPopulateSeam::Call(void* from, std::size_t bytes) {
  const std::lock_guard hold(PopulateSeam.Lock);
  PopulateSeam.Ranges.emplace_back(reinterpret_cast<std::uintptr_t>(from), bytes);
  PopulateSeam.Called.notify_all();
  return PopulateSeam.Answer;
}

// The helpers of a block whose end is expected start before the first byte
// and never populate past that end; a kernel that refuses the advice
// (EINVAL, as before Linux 5.14) is asked at most once by each helper, and
// then the writer goes on alone, for this block and every later one, with
// every byte in its place.
TEST(PageAdvice, PopulatingAheadOfAnExpectedEndOrRefused) {
  struct Row {
    int Answer;
    int Helpers;
    const char* Why;
  };
  const Row rows[] = {
      {0, 1, "the kernel populates, for one helper"},
      {0, 2, "the kernel populates, for two helpers taking turns"},
      {EINVAL, 1, "the kernel refuses the advice"},
      {EINVAL, 2, "the kernel refuses the advice, asked by two helpers at once"},
  };
  const PageAdvice::TAdvice shipped = PageAdvice::Advice();
  PageAdvice::SetAdvice(PageAdvice::TAdvice::PopulateAhead);
  const std::size_t expected = 3 * PageAdvice::AdviseFromBytes + 999;
  for (const Row& r : rows) {
    {
      const std::lock_guard hold(PopulateSeam.Lock);
      PopulateSeam.Answer = r.Answer;
      PopulateSeam.Ranges.clear();
    }
    PageAdvice::SetPopulateCall(&TPopulateSeam::Call);
    PageAdvice::SetPopulateHelpers(r.Helpers);
    for (int block = 0; block < 2; ++block) {
      TMemoryStream stream;
      stream.Expect(expected);
      const auto start = reinterpret_cast<std::uintptr_t>(stream.Memory());
      if (block == 0) {
        // Before any byte is written the helper asks for the first stretch.
        std::unique_lock hold(PopulateSeam.Lock);
        EXPECT_TRUE(PopulateSeam.Called.wait_for(hold, std::chrono::seconds(10), [] { return !PopulateSeam.Ranges.empty(); }))
            << r.Why;
      }
      WriteExpectedBody(stream, 0, expected);
      const TSharedBytes shared = stream.Share();  // ends the helper
      std::size_t wrong = 0;
      for (std::size_t at = 0; at < expected; ++at) wrong += reinterpret_cast<const char*>(shared.Data())[at] != ExpectedBodyByte(at);
      EXPECT_EQ(wrong, 0u) << r.Why;
      if (block == 0) {
        const std::lock_guard hold(PopulateSeam.Lock);
        for (const auto& [from, bytes] : PopulateSeam.Ranges)
          EXPECT_TRUE(from >= start && from + bytes <= start + expected) << r.Why << ": asked past the expected end";
      }
    }
    EXPECT_EQ(PageAdvice::WantsPopulateAhead(), r.Answer == 0) << r.Why;
    if (r.Answer == EINVAL) {
      // Each helper may have had a stretch under way when the first refusal came.
      EXPECT_GE(PopulateSeam.Calls(), 1u) << r.Why;
      EXPECT_LE(PopulateSeam.Calls(), static_cast<std::size_t>(r.Helpers)) << r.Why << ": never asked again";
    }
  }
  PageAdvice::SetPopulateHelpers(0);
  PageAdvice::SetPopulateCall(nullptr);
  PageAdvice::SetAdvice(shipped);
  EXPECT_TRUE(PageAdvice::WantsPopulateAhead()) << "the kernel's call again, its refusal forgotten";
}

// A block collapsed into huge pages while it is read: its bytes stay as
// they were, and the collapse lets the block go when it has finished or is
// stopped, so the block's last other holder frees it.
TEST(PageAdvice, ACollapseLeavesTheBytesAndLetsTheBlockGo) {
  struct Row {
    bool waitForTheEnd;
    const char* why;
  };
  const Row rows[] = {
      {true, "every page collapsed (or refused by the kernel)"},
      {false, "stopped at once, before its first page"},
  };
  const std::size_t bytes = PageAdvice::TCollapseToHugePages::FromBytes + 12345;  // an end inside a huge page
  for (const Row& r : rows) {
    std::shared_ptr<char[]> block(new char[bytes]);
    char* const data = block.get();
    for (std::size_t at = 0; at < bytes; ++at) data[at] = static_cast<char>(at * 13 + at / 4096);
    {
      PageAdvice::TCollapseToHugePages collapse(std::shared_ptr<const void>(block, block.get()), block.get(), bytes);
      if (r.waitForTheEnd) {
        collapse.WaitUntilDone();
        EXPECT_EQ(block.use_count(), 1) << r.why << ": let go once done";
      }
    }
    EXPECT_EQ(block.use_count(), 1) << r.why;
    std::size_t wrong = 0;
    for (std::size_t at = 0; at < bytes; ++at) wrong += data[at] != static_cast<char>(at * 13 + at / 4096);
    EXPECT_EQ(wrong, 0u) << r.why;
  }
}

// A large block let go of gives its pages back before it is freed, on two
// threads: only its own. The blocks made just before and after it (large
// blocks get mappings of their own, which the kernel puts side by side)
// keep their bytes, and the allocator, whose record of a block lies just
// before it, still frees and hands out blocks.
TEST(PageAdvice, FreeBlockGivesBackTheBlocksOwnPagesOnly) {
  struct Row {
    std::size_t Bytes;
    const char* Why;
  };
  constexpr std::size_t From = PageAdvice::ReleaseOnTwoThreadsFromBytes;
  const Row rows[] = {
      {From, "the smallest block released on two threads"},
      {From + 12345, "an end inside a page"},
      {3 * From + (std::size_t{5} << 20), "an end inside a stretch of the second thread"},
      {From - 1, "a block below the size: freed as it is"},
  };
  const auto pattern = [](std::size_t at) { return static_cast<char>(at * 7 + at / 4096); };
  for (const Row& r : rows) {
    const std::size_t neighbour = From + 999;
    char* before = static_cast<char*>(std::malloc(neighbour));
    char* block = static_cast<char*>(std::malloc(r.Bytes));
    char* after = static_cast<char*>(std::malloc(neighbour));
    ASSERT_TRUE(before && block && after) << r.Why;
    for (std::size_t at = 0; at < neighbour; ++at) before[at] = after[at] = pattern(at);
    std::memset(block, 0x5a, r.Bytes);
    PageAdvice::FreeBlock(block, r.Bytes);
    std::size_t wrong = 0;
    for (std::size_t at = 0; at < neighbour; ++at) wrong += static_cast<std::size_t>(before[at] != pattern(at)) + static_cast<std::size_t>(after[at] != pattern(at));
    EXPECT_EQ(wrong, 0u) << r.Why;
    std::free(before);
    std::free(after);
  }
  char* again = static_cast<char*>(std::malloc(From));
  ASSERT_NE(again, nullptr);
  again[From - 1] = 1;
  PageAdvice::FreeBlock(again, From);
  PageAdvice::FreeBlock(nullptr, From);  // as free(nullptr): nothing
}

std::string Contents(const TSharedBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// Share() hands out the stream's own block: no copy, and the holders keep
// their bytes whatever the stream does next.
TEST(TMemoryStream, SharedBytesAreTheBlockAndOutliveTheStreamsChanges) {
  struct Case {
    const char* Why;
    std::function<void(TMemoryStream&)> Change;
    std::string StreamAfter;
  };
  const Case cases[] = {
      {"Clear lets go of the block", [](TMemoryStream& s) { s.Clear(); }, ""},
      {"a write in place works on a copy", [](TMemoryStream& s) { s.SetPosition(0); s.Write("B", 1); }, "Body"},
      {"an append works on a copy", [](TMemoryStream& s) { s.Write("!", 1); }, "body!"},
      {"a longer size works on a copy", [](TMemoryStream& s) { s.SetSize(6); }, std::string("body\0\0", 6)},
      {"a shorter size works on a copy", [](TMemoryStream& s) { s.SetSize(2); }, "bo"},
      {"Reserve hands out room in a copy", [](TMemoryStream& s) { s.Reserve(1)[0] = '?'; s.Commit(1); }, "body?"},
  };
  for (const Case& c : cases) {
    // Declared outside the inner block so that it is still held when the stream is destroyed.
    TSharedBytes shared;
    {
      TMemoryStream stream;
      stream.Write("body", 4);
      shared = stream.Share();
      EXPECT_EQ(reinterpret_cast<const char*>(shared.Data()), stream.Memory()) << c.Why << ": not a copy";
      EXPECT_EQ(stream.Position(), 4) << c.Why << ": the position stays";
      EXPECT_EQ(stream.Share().Block(), shared.Block()) << c.Why << ": one block, shared twice";
      c.Change(stream);
      EXPECT_EQ(Contents(stream), c.StreamAfter) << c.Why;
      // After Clear the stream has no block left to compare with.
      if (stream.Size() > 0) {
        EXPECT_NE(reinterpret_cast<const char*>(shared.Data()), stream.Memory()) << c.Why;
      }
      EXPECT_EQ(Contents(shared), "body") << c.Why << ": the holder's bytes stay";
    }
    EXPECT_EQ(Contents(shared), "body") << c.Why << ": and outlive the stream";
    // Back to one holder: neither the stream nor the temporary from the second Share keeps a
    // reference.
    EXPECT_EQ(shared.Holders(), 1) << c.Why;
  }
}

TEST(TMemoryStream, AnEmptyStreamSharesNothing) {
  TMemoryStream stream;
  EXPECT_TRUE(stream.Share().Empty());
  EXPECT_EQ(stream.Share().Block(), nullptr);
}

TEST(TSharedBytes, CopyOfAndFrom) {
  const std::string text = "GIF89a";
  const TSharedBytes copy =
      TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  EXPECT_NE(reinterpret_cast<const char*>(copy.Data()), text.data());
  EXPECT_EQ(Contents(copy), text);
  // Skips "GIF" and refers to the same block, hence two holders: copy and tail.
  const TSharedBytes tail = copy.From(3);
  EXPECT_EQ(Contents(tail), "89a");
  EXPECT_EQ(tail.Block(), copy.Block());
  EXPECT_EQ(copy.Holders(), 2);
}

}  // namespace
