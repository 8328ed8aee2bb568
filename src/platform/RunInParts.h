#pragma once
// Work on a large text split over a few threads: the line index of a reply
// and the search through it both cut the bytes into parts and join before
// they return, so no thread outlives the call.
#include <system_error>
#include <thread>
#include <vector>

// Runs part(0) .. part(parts - 1), on threads of their own where there are
// several; a thread the system refuses runs its part here instead.
template <typename Part>
void RunInParts(unsigned parts, Part&& part) {
  std::vector<std::thread> threads;
  threads.reserve(parts);
  for (unsigned i = 1; i < parts; ++i) {
    try {
      threads.emplace_back([&part, i] { part(i); });
    } catch (const std::system_error&) {
      part(i);
    }
  }
  part(0);
  for (std::thread& thread : threads) thread.join();
}
