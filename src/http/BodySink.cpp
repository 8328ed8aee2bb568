/*
 * Takes a body in rounds: Reserve lends room, the caller fills it, Commit counts what came. The
 * bounded sink checks its limit before it passes a round's count to the inner sink. A room is good
 * only until the next Reserve, which can move a string's memory.
 */
#include "http/BodySink.h"

#include <algorithm>

#include "http/HttpErrors.h"
#include "platform/TMemoryStream.h"

TSinkRoom TBoundedSink::Reserve(std::size_t wanted) {
  if (FKept == FLimit) return {&FOverflowByte, 1};
  return FInner.Reserve(std::max<std::size_t>(1, std::min(wanted, FLimit - FKept)));
}

void TBoundedSink::Commit(std::size_t count) {
  // With a limit of 10 and 10 kept, one more byte makes 1 > 0 and throws.
  if (count > FLimit - FKept) {
    FInner.Release();
    throw EIdReplyBodyTooLarge(FLimit);
  }
  FKept += count;
  FInner.Commit(count);
}

void TBoundedSink::Expect(std::size_t count) { FInner.Expect(std::min(count, FLimit - FKept)); }

TStreamSink::TStreamSink(TMemoryStream& stream) : FStream(stream), FStart(stream.Position()) {}
TSinkRoom TStreamSink::Reserve(std::size_t wanted) { return {FStream.Reserve(wanted), wanted}; }
void TStreamSink::Commit(std::size_t count) { FStream.Commit(count); }
void TStreamSink::Expect(std::size_t count) { FStream.Expect(count); }
void TStreamSink::Release() {
  FStream.SetSize(FStart);  // at 0 this frees the block
  FStream.SetPosition(FStart);
}

TSinkRoom TStringSink::Reserve(std::size_t wanted) {
  // Sized from FUsed, so the unused tail of the last room is lent again.
  FText.resize(FUsed + wanted);
  return {FText.data() + FUsed, wanted};
}
void TStringSink::Commit(std::size_t count) { FUsed += count; }
void TStringSink::Release() {
  std::string().swap(FText);
  FUsed = 0;
}
std::string TStringSink::TakeText() {
  FText.resize(FUsed);
  FUsed = 0;
  return std::move(FText);
}

TSinkRoom TDiscardSink::Reserve(std::size_t wanted) { return {FScratch.data(), std::min(wanted, Piece)}; }
