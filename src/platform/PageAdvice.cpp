#include "platform/PageAdvice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace PageAdvice {

namespace {

// How far ahead of the writer the helper faults pages in, when the end is
// not known: a share of what is written, within bounds: what it faults in
// past the end of a body of a few megabytes or more stays within a
// thirty-second of it.
constexpr std::size_t LeadShare = 32;
constexpr std::size_t MinLeadBytes = std::size_t{256} << 10;
constexpr std::size_t MaxLeadBytes = std::size_t{32} << 20;
// When the end is expected: from the first byte on, a lead of its own that
// a quarter of what came may stretch. A body that ends as announced costs
// no page past its end; one announced but not sent costs at most the lead
// (a quarter more than came, or the minimum), until the block is shared.
constexpr std::size_t ExpectedLeadShare = 4;
constexpr std::size_t MinExpectedLeadBytes = std::size_t{8} << 20;
constexpr std::size_t MaxExpectedLeadBytes = std::size_t{64} << 20;
// A helper level with the writer (at the first byte) or overtaken by it goes
// on this far past the writer: the pages just past it the writer faults in
// itself sooner than the helper could.
constexpr std::size_t PastWriterBytes = std::size_t{1} << 20;
// One populate call: short enough that a growth waits little for it.
constexpr std::size_t StepBytes = std::size_t{2} << 20;
// Helpers per block, and from how many processors a block gets the most.
constexpr int MostHelpers = 2;
constexpr int MostHelpersFromProcessors = 4;
// The unit of a collapse: a huge page of x86-64 and of 4 KiB-page arm64.
constexpr std::uintptr_t HugePageBytes = std::uintptr_t{2} << 20;
// A collapse runs beside the interface; at this niceness it gives way to
// the interface thread where the two share a processor.
constexpr int CollapseNiceness = 10;
// What one call of a two-thread release gives back (FreeBlock).
constexpr std::uintptr_t ReleaseStretchBytes = std::uintptr_t{16} << 20;
// MADV_COLLAPSE (Linux 6.1, include/uapi/asm-generic/mman-common.h), which
// glibc's headers here do not name yet.
#if defined(__linux__)
#if defined(MADV_COLLAPSE)
constexpr int CollapseAdvice = MADV_COLLAPSE;
#else
constexpr int CollapseAdvice = 25;
#endif
#endif

// Any thread may make a block, so these are atomic. A refusal by the kernel
// takes its lever out of the advice for the rest of the run.
std::atomic<TAdvice> CurrentAdvice{TAdvice::PopulateAhead};
std::atomic<bool> HugePagesRefused{false};
std::atomic<bool> PopulateRefused{false};
std::atomic<bool> CollapseRefused{false};

int KernelPopulate(void* from, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  return ::madvise(from, bytes, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
#else
  (void)from;
  (void)bytes;
  return EINVAL;
#endif
}

std::atomic<TPopulateCall> PopulateCall{KernelPopulate};
std::atomic<int> HelpersSet{0};  // 0: by the processors

int ProcessorsForThisProcess() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool HasHugePages(TAdvice advice) {
  return advice == TAdvice::HugePages || advice == TAdvice::HugePagesAndPopulateAhead;
}

std::uintptr_t PageBytes() {
#if defined(__linux__)
  static const auto bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
#else
  return 4096;
#endif
}

}  // namespace

TAdvice Advice() { return CurrentAdvice.load(std::memory_order_relaxed); }
void SetAdvice(TAdvice advice) { CurrentAdvice.store(advice, std::memory_order_relaxed); }

bool WantsPopulateAhead() {
  const TAdvice advice = Advice();
  return (advice == TAdvice::PopulateAhead || advice == TAdvice::HugePagesAndPopulateAhead) &&
         !PopulateRefused.load(std::memory_order_relaxed);
}

int PopulateHelpers() {
  const int set = HelpersSet.load(std::memory_order_relaxed);
  if (set > 0) return set;
  static const int byProcessors = ProcessorsForThisProcess() >= MostHelpersFromProcessors ? MostHelpers : 1;
  return byProcessors;
}

void SetPopulateHelpers(int count) { HelpersSet.store(std::clamp(count, 0, MostHelpers), std::memory_order_relaxed); }

void SetPopulateCall(TPopulateCall call) {
  PopulateCall.store(call ? call : KernelPopulate);
  PopulateRefused.store(false);
}

bool WantsCollapse() {
#if defined(__linux__)
  return Advice() != TAdvice::None && !CollapseRefused.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void AdviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!HasHugePages(Advice()) || HugePagesRefused.load(std::memory_order_relaxed) || bytes < AdviseFromBytes) return;
  const std::uintptr_t page = PageBytes();
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page;
  if (end <= start) return;
  if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0 && errno == EINVAL)
    HugePagesRefused.store(true, std::memory_order_relaxed);
#else
  (void)block;
  (void)bytes;
#endif
}

TPopulateAhead::TPopulateAhead() {
  const int helpers = PopulateHelpers();
  FThreads.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) FThreads.emplace_back([this] { Run(); });
}

TPopulateAhead::~TPopulateAhead() {
  {
    const std::lock_guard hold(FLock);
    FStop = true;
  }
  FWake.notify_all();
  for (std::thread& helper : FThreads) helper.join();
}

std::unique_lock<std::mutex> TPopulateAhead::Hold() {
  std::unique_lock hold(FLock);
  FOwnerWaiting = true;
  FCallsDone.wait(hold, [this] { return FCalling == 0; });
  FOwnerWaiting = false;
  FWake.notify_all();  // helpers that stood back go on once the owner lets go
  return hold;
}

void TPopulateAhead::SetBlock(char* block, std::size_t capacity) {
  FBlock = block;
  FCapacity = capacity;
  FPopulated = std::min(FPopulated, capacity);
}

void TPopulateAhead::ExpectEnd(std::size_t end) {
  FExpectedEnd = end;
  FWake.notify_all();
}

void TPopulateAhead::WrittenTo(std::size_t position) {
  FWritten.store(position);
  // Paired with a helper's count in FIdle before it reads FWritten: one of
  // the two sees the other's store, so no wake-up is lost.
  if (FIdle.load() > 0) {
    const std::lock_guard hold(FLock);
    FWake.notify_all();
  }
}

std::size_t TPopulateAhead::Target(std::size_t written) const {
  if (FExpectedEnd > written) {
    const std::size_t lead = std::clamp(written / ExpectedLeadShare, MinExpectedLeadBytes, MaxExpectedLeadBytes);
    return std::min({FCapacity, FExpectedEnd, written + lead});
  }
  return std::min(FCapacity, written + std::clamp(written / LeadShare, MinLeadBytes, MaxLeadBytes));
}

void TPopulateAhead::Run() {
  std::unique_lock hold(FLock);
  const std::uintptr_t page = PageBytes();
  while (!FStop) {
    const std::size_t written = FWritten.load();
    const std::size_t target = Target(written);
    // Pages the writer has reached it faults in itself, and so the pages
    // just past it, from the first byte on.
    if (FPopulated <= written) FPopulated = std::min(target, written + PastWriterBytes);
    if (FBlock == nullptr || FOwnerWaiting || FPopulated + page > target) {
      FIdle.fetch_add(1);
      if (FWritten.load() == written && !FStop) FWake.wait(hold);
      FIdle.fetch_sub(1);
      continue;
    }
    // The stretch is this helper's from here on; the next helper takes the
    // one after it.
    const auto base = reinterpret_cast<std::uintptr_t>(FBlock);
    const std::uintptr_t from = (base + FPopulated + page - 1) / page * page;
    const std::uintptr_t to = (base + std::min(target, FPopulated + StepBytes)) / page * page;
    FPopulated = std::max<std::size_t>(FPopulated + page, to - base);
    if (to <= from) continue;
    ++FCalling;
    hold.unlock();
    const int result = PopulateCall.load()(reinterpret_cast<void*>(from), to - from);
    hold.lock();
    if (--FCalling == 0) FCallsDone.notify_all();
    // EINVAL: a kernel without the advice, which is then not asked again.
    // Anything else (no memory to be had now, a signal) only skips a stretch.
    if (result == EINVAL) {
      PopulateRefused.store(true, std::memory_order_relaxed);
      FStop = true;  // for every helper of the block
      FWake.notify_all();
    }
  }
}

TCollapseToHugePages::TCollapseToHugePages(std::shared_ptr<const void> keep, const void* block, std::size_t bytes,
                                           std::chrono::milliseconds after) {
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = (start + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  const std::uintptr_t to = (start + bytes) / HugePageBytes * HugePageBytes;
  FThread =
      std::thread([this, keep = std::move(keep), from, to, after]() mutable { Run(std::move(keep), from, to, after); });
}

TCollapseToHugePages::~TCollapseToHugePages() {
  {
    const std::lock_guard hold(FLock);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TCollapseToHugePages::WaitUntilDone() {
  std::unique_lock hold(FLock);
  FWake.wait(hold, [this] { return FDone; });
}

void TCollapseToHugePages::Run(std::shared_ptr<const void> keep, std::uintptr_t from, std::uintptr_t to,
                               std::chrono::milliseconds after) {
  std::unique_lock hold(FLock);
  FWake.wait_for(hold, after, [this] { return FStop; });
#if defined(__linux__)
  // Of this thread alone: on Linux a niceness is a thread's own.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), CollapseNiceness);
  for (std::uintptr_t at = from; at < to && !FStop && !CollapseRefused.load(std::memory_order_relaxed); at += HugePageBytes) {
    hold.unlock();
    // EINVAL: a kernel without the advice; EAGAIN, ENOMEM: no huge page to
    // be had now, which the next page may still find.
    if (::madvise(reinterpret_cast<void*>(at), HugePageBytes, CollapseAdvice) != 0 && errno == EINVAL)
      CollapseRefused.store(true, std::memory_order_relaxed);
    hold.lock();
  }
#else
  (void)from;
  (void)to;
#endif
  keep.reset();  // the block may go now, with its last other holder
  FDone = true;
  FWake.notify_all();
}

namespace {

// Gives back the pages of every other stretch of [from, to), starting with
// stretch `first`. A held block is collapsed from its start, so the pages
// still 4 KiB, the ones that cost, lie towards its end: taking alternate
// stretches shares them out evenly between two threads.
void ReleaseStretches(std::uintptr_t from, std::uintptr_t to, int first) {
#if defined(__linux__)
  for (std::uintptr_t at = from + static_cast<std::uintptr_t>(first) * ReleaseStretchBytes; at < to;
       at += 2 * ReleaseStretchBytes)
    ::madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(ReleaseStretchBytes, to - at), MADV_DONTNEED);
#else
  (void)from;
  (void)to;
  (void)first;
#endif
}

}  // namespace

void FreeBlock(void* block, std::size_t bytes) noexcept {
  static const bool twoProcessors = ProcessorsForThisProcess() >= 2;
  if (block != nullptr && bytes >= ReleaseOnTwoThreadsFromBytes && twoProcessors) {
    // Whole pages only: the allocator keeps what it knows of the block
    // before its start, and the pages at its edges may hold other blocks.
    const std::uintptr_t page = PageBytes();
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + bytes) / page * page;
    try {
      std::thread other(ReleaseStretches, from, to, 1);
      ReleaseStretches(from, to, 0);
      other.join();
    } catch (const std::system_error&) {
      // No thread to be had: the pages go with the block, on this thread.
    }
  }
  std::free(block);
}

std::unique_ptr<TCollapseToHugePages> CollapseWhileHeld(std::shared_ptr<const void> keep, const void* block,
                                                        std::size_t bytes, std::chrono::milliseconds after) {
  if (bytes < TCollapseToHugePages::FromBytes || !WantsCollapse()) return nullptr;
  return std::make_unique<TCollapseToHugePages>(std::move(keep), block, bytes, after);
}

}  // namespace PageAdvice
