#pragma once
// One thread that runs the latest job it was given, for the find's count and
// its long searches. A job replaces the one before it: one not yet started
// is dropped, and the one under way sees its stop poll say so and returns
// within a step of its work. The thread starts with the object and is joined
// by Quit() or when it goes, so a job's owner quits it before it lets go of
// what the job refers to.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TLatestJobThread {
public:
  // Runs on the thread with its number and a poll that says whether a later
  // job, a cancel or quitting has replaced it.
  using TJob = std::function<void(std::uint64_t number, const std::function<bool()>& replaced)>;

  TLatestJobThread();
  ~TLatestJobThread();
  TLatestJobThread(const TLatestJobThread&) = delete;
  TLatestJobThread& operator=(const TLatestJobThread&) = delete;

  // Returns the job's number.
  std::uint64_t Start(TJob job);
  // Replaces the job under way, and any not started, with none; does not wait.
  void Cancel();
  // The same, and returns once no job runs (so none holds what it captured).
  void CancelAndWait();
  // Cancels and joins the thread; Start does nothing after it.
  void Quit();

private:
  void Run();

  // The latest job's number: a job's poll compares its own with it.
  std::atomic<std::uint64_t> FWanted{0};
  // The rest is guarded by FLock.
  std::mutex FLock;
  std::condition_variable FChanged;
  TJob FPending;  // the job not yet taken, empty for none
  std::uint64_t FPendingNumber = 0;
  bool FRunning = false;
  bool FQuit = false;
  std::thread FThread;  // last: starts once the fields above are made
};
