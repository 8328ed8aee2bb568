// The cookie store under a flood: how long choosing the cookies of one
// request takes as the store fills with other domains (the index keeps it
// from growing with the store), and how long one post's worth of flood
// (15 replies of 250 Set-Cookie lines of 1 KB) takes to store.

#include <benchmark/benchmark.h>

#include <string>

#include "http/cookies/TCookieStore.h"

namespace {

constexpr std::time_t Now = 1700000000;

THeaderFields OneCookie(const std::string& value) { return {{"Set-Cookie", value}}; }

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "x" + to_string().
std::string Numbered(const char* prefix, int number, const char* suffix = "") {
  std::string text(prefix);
  text += std::to_string(number);
  text += suffix;
  return text;
}

void ChooseAmongOtherDomains(benchmark::State& state) {
  TCookieStore store;
  const auto others = static_cast<int>(state.range(0));
  for (int i = 0; i < others; ++i) store.StoreFromHeader(OneCookie("c=1"), Numbered("h", i, ".test"), Now);
  store.StoreFromHeader(OneCookie("mine=1; domain=example.test"), "www.example.test", Now);
  for (auto _ : state) benchmark::DoNotOptimize(store.CookieValue("www.example.test", "/", Now));
  state.counters["cookies"] = static_cast<double>(store.CookieCount());
}
BENCHMARK(ChooseAmongOtherDomains)->Arg(1)->Arg(100)->Arg(2999);

void StoreOnePostsFlood(benchmark::State& state) {
  THeaderFields replies[15];
  for (int reply = 0; reply < 15; ++reply)
    for (int c = 0; c < 250; ++c)
      replies[reply].push_back({"Set-Cookie", Numbered("r", reply) + Numbered("c", c, "=") + std::string(1000, 'v')});
  for (auto _ : state) {
    TCookieStore store;
    for (const THeaderFields& reply : replies) {
      store.StoreFromHeader(reply, "127.0.0.1", Now);
      benchmark::DoNotOptimize(store.CookieValue("127.0.0.1", "/", Now));
    }
    state.counters["kept"] = static_cast<double>(store.CookieCount());
  }
}
BENCHMARK(StoreOnePostsFlood)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
