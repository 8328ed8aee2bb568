#include "platform/TMemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Contents(const TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

TEST(TMemoryStream, WritesAtThePositionAndGrows) {
  TMemoryStream stream;
  std::string big(100000, 'x');
  stream.Write(big.data(), big.size());
  stream.SetPosition(2);
  stream.Write("ab", 2);
  EXPECT_EQ(stream.Size(), 100000);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(Contents(stream).substr(0, 5), "xxabx");
}

TEST(TMemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.SetPosition(3);
  stream.Write("z", 1);
  EXPECT_EQ(Contents(stream), std::string("\0\0\0z", 4));
}

TEST(TMemoryStream, ReadStopsAtTheEnd) {
  TMemoryStream stream;
  stream.Write("hello", 5);
  stream.SetPosition(3);
  char out[8] = {};
  EXPECT_EQ(stream.Read(out, sizeof out), 2u);
  EXPECT_EQ(std::string(out, 2), "lo");
  EXPECT_EQ(stream.Read(out, sizeof out), 0u);
}

TEST(TMemoryStream, SetSizeCutsBackAndKeepsThePositionInside) {
  TMemoryStream stream;
  stream.Write("redirect body", 13);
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
  char* room = stream.Reserve(10);
  room[0] = 'c';
  stream.Commit(1);
  EXPECT_EQ(Contents(stream), "abc");
}

}  // namespace
