#pragma once
// Advice to the kernel about the pages of a large block. For one about to
// be filled from its start (the reply buffer): fresh memory costs a page
// fault per 4 KiB page, and receiving a gigabyte spends more time in those
// faults than in the copy from the socket. Two levers:
// - huge pages (madvise MADV_HUGEPAGE, for kernels that run transparent huge
//   pages in "madvise" mode): one fault per 2 MiB, and freeing the block at
//   the end unmaps a few hundred pages instead of a quarter of a million;
// - populating ahead (MADV_POPULATE_WRITE, Linux 5.14): a helper thread
//   faults pages in ahead of the writer (TPopulateAhead), so the writer
//   waits on fewer of them; from the first byte on when the block's owner
//   knows how much is coming.
// And for a large block that is held on, read-only, for a while (the text
// pane's reply): collapsing it into huge pages behind the reader's back
// (MADV_COLLAPSE, Linux 6.1; TCollapseToHugePages), so that letting it go
// later, at the latest when the program ends, frees a few hundred pages
// instead of a quarter of a million per gigabyte.
// And for a large block let go of (FreeBlock): its pages go back to the
// kernel from two threads at once, which frees a gigabyte of 4 KiB pages in
// about two thirds of the time one thread takes.
// Advice the kernel refuses is not asked again; the block works the same
// without it. Linux only; elsewhere nothing is advised.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace PageAdvice {

// Blocks from this size on get the advice: below it the faults cost little,
// and a small reply keeps the path it had.
inline constexpr std::size_t AdviseFromBytes = std::size_t{8} << 20;

enum class TAdvice { None, HugePages, PopulateAhead, HugePagesAndPopulateAhead };
// What blocks get: the default is the lever the receive benchmark showed
// fastest here (bench/http); benchmarks set each in turn to compare.
TAdvice Advice();
void SetAdvice(TAdvice advice);
bool WantsPopulateAhead();
// Whether a large block held on is collapsed into huge pages: with any
// advice but None, while the kernel has not refused it.
bool WantsCollapse();

// Asks for huge pages over the whole pages of [block, block + bytes), when
// the advice includes them.
void AdviseHugePages(void* block, std::size_t bytes);

// Faults in the pages of one growing block ahead of its writer, on a thread
// of its own. How far ahead depends on what is known of the end:
// - unknown: a small share of what is written, so what it faults in beyond
//   the end stays within a few per cent of the body;
// - expected (a body's announced length, ExpectEnd): a lead that does not
//   wait for the writer to have written much, up to the expected end and
//   never past it, so an announced body costs no page beyond itself; and
//   bounded in bytes, so a server that announces more than it sends gets no
//   more memory out of the announcement than the lead.
// The helper never works at the writer's own page, where the two would
// fault the same pages in turn: at the first byte, and whenever the writer
// has overtaken it, it goes on a stretch past the writer.
// One helper populates some 2.7 GB/s here, less than a loopback receive
// can bring; where the process may run on enough processors, two helpers
// take alternate stretches (PopulateHelpers).
// The block's owner holds Hold() while it moves the block, ends the helpers
// before it frees or shares it, and says where the writer has got to with
// WrittenTo().
class TPopulateAhead {
public:
  TPopulateAhead();
  ~TPopulateAhead();
  TPopulateAhead(const TPopulateAhead&) = delete;
  TPopulateAhead& operator=(const TPopulateAhead&) = delete;

  // Keeps the helpers out of the block while the owner holds it: waits for
  // the stretches being populated to be done, and lets no new one start.
  std::unique_lock<std::mutex> Hold();
  // Under Hold(): the block as it is now.
  void SetBlock(char* block, std::size_t capacity);
  // Under Hold(): the writer expects to write up to `end`; the helper may
  // start ahead at once.
  void ExpectEnd(std::size_t end);
  // The writer has written up to `position`; cheap, takes no lock unless
  // the helper is waiting for work.
  void WrittenTo(std::size_t position);

private:
  void Run();
  // Under FLock: how far the helper may populate with the writer at `written`.
  std::size_t Target(std::size_t written) const;

  std::mutex FLock;
  std::condition_variable FWake;       // work for an idle helper, or the stop
  std::condition_variable FCallsDone;  // no stretch is being populated
  // Guarded by FLock: the block, its size, how far its stretches have been
  // handed out to the helpers, and how many are being populated (outside
  // the lock, so that two helpers work at once).
  char* FBlock = nullptr;
  std::size_t FCapacity = 0;
  std::size_t FPopulated = 0;
  std::size_t FExpectedEnd = 0;  // 0: not known
  int FCalling = 0;
  bool FOwnerWaiting = false;  // in Hold(): no new stretch is handed out
  bool FStop = false;
  // Written by the writer, read by the helpers; helpers waiting for work.
  std::atomic<std::size_t> FWritten{0};
  std::atomic<int> FIdle{0};
  std::vector<std::thread> FThreads;
};

// How many helpers a block gets: 2 where this process may run on at least
// 4 processors (the writer, two helpers, and one for the rest: the
// interface, a server on the same machine), else 1. Benchmarks and tests
// set a count (0: chosen so again).
int PopulateHelpers();
void SetPopulateHelpers(int count);

// The call that faults in [from, from + bytes) for writing: the kernel's
// madvise(MADV_POPULATE_WRITE), returning 0 or an errno value. Tests put
// one of their own in its place to see the path of a kernel that refuses
// the advice (EINVAL before Linux 5.14); setting a call, or nullptr for the
// kernel's again, forgets an earlier refusal.
using TPopulateCall = int (*)(void* from, std::size_t bytes);
void SetPopulateCall(TPopulateCall call);

// Frees a block from malloc. One of ReleaseOnTwoThreadsFromBytes or more
// first gives its whole pages back to the kernel, alternate stretches on a
// thread of its own and on the caller's, when the process may run on two
// processors: the kernel takes some 0.35 us to free a 4 KiB page, about
// 90 ms a gigabyte on one thread and 60 ms on two, and a quit right after a
// large reply waits for nothing else.
inline constexpr std::size_t ReleaseOnTwoThreadsFromBytes = std::size_t{64} << 20;
void FreeBlock(void* block, std::size_t bytes) noexcept;

// Collapses the whole huge pages of a block into huge pages, one at a time
// on a thread of its own, from the moment it is made (the sooner it has
// done, the less a quit soon after frees), at a lower priority than the
// interface, which paints what the block holds meanwhile. The contents never
// change; it keeps the block alive until it is done or destroyed, and its
// destructor stops it between two pages.
class TCollapseToHugePages {
public:
  // Blocks smaller than this are not worth a thread: they free quickly.
  static constexpr std::size_t FromBytes = std::size_t{64} << 20;

  TCollapseToHugePages(std::shared_ptr<const void> keep, const void* block, std::size_t bytes);
  ~TCollapseToHugePages();
  TCollapseToHugePages(const TCollapseToHugePages&) = delete;
  TCollapseToHugePages& operator=(const TCollapseToHugePages&) = delete;

  // For tests: waits until every page is done or the kernel refused.
  void WaitUntilDone();

private:
  void Run(std::shared_ptr<const void> keep, std::uintptr_t from, std::uintptr_t to);

  std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;  // guarded by FLock
  bool FDone = false;  // guarded by FLock
  std::thread FThread;
};

// A collapse of [block, block + bytes) for as long as the result lives, or
// none for a block under TCollapseToHugePages::FromBytes or without advice.
std::unique_ptr<TCollapseToHugePages> CollapseWhileHeld(std::shared_ptr<const void> keep, const void* block,
                                                        std::size_t bytes);

}  // namespace PageAdvice
