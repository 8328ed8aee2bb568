// Throughput and memory of receiving replies of 1 KiB, 200 MiB and 1 GiB,
// with and without the reply buffer's advice on fresh pages (and populating
// ahead with one helper, against as many as the program chooses), against curl
// writing the same bytes from the same local server to /dev/null; what the
// progress the worker hands the window (the exchange record and its
// coalesced hand-over) costs a 1 GiB receive, against the same client
// without it; and how building the form body scales with the number of
// lines.
//
// The server runs in a process of its own and each client run in a forked
// child, so the child's peak resident set growth (VmHWM minus the VmRSS it
// started with) is the client's alone.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../Spread.h"
#include "TestClient.h"
#include "http/FormBody.h"
#include "ProcessFigures.h"
#include "http/TIdHTTP.h"
#include "http/record/TProgressReporter.h"
#include "platform/PageAdvice.h"

namespace {

constexpr std::size_t KiB = std::size_t{1} << 10;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t ChunkSize = MiB;
// Posts per run of the 1 KiB reply, whose single post is too short to time.
constexpr int SmallPostsPerRun = 200;
constexpr int DefaultRounds = 7;
// The progress comparison: rounds of each kind taken in turns, so a drift of
// the machine meets both alike.
constexpr int ProgressRounds = 15;
// How often the worker hands progress over.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// send may accept less than it was given, so the loop advances by what was taken. MSG_NOSIGNAL
// makes writing to a closed connection return an error instead of raising SIGPIPE, which would end
// the server; the rest of the data is then dropped.
void SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

char BodyByte(std::size_t at) { return static_cast<char>('a' + at % ChunkSize % 26); }

// Answers "/cl/N" with a Content-Length body of N bytes and "/chunked/N"
// with 1 MiB chunks, one connection at a time, until killed.
[[noreturn]] void ServeForever(int listenFd) {
  std::vector<char> block(ChunkSize);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = BodyByte(i);
  for (;;) {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // The client's form body (a few bytes) may follow; it is not needed.
    const bool chunked = request.find(" /chunked/") != std::string::npos;
    const std::size_t sizeAt = request.find('/', request.find(' ') + 2);
    const std::size_t bodySize = sizeAt == std::string::npos ? 0 : std::stoull(request.substr(sizeAt + 1));
    std::string head = chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n";
    SendAll(fd, head.data(), head.size());
    for (std::size_t sent = 0; sent < bodySize; sent += ChunkSize) {
      const std::size_t piece = std::min(ChunkSize, bodySize - sent);
      if (chunked) {
        char sizeLine[32];
        const int length = std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece);
        SendAll(fd, sizeLine, static_cast<std::size_t>(length));
      }
      SendAll(fd, block.data(), piece);
      if (chunked) SendAll(fd, "\r\n", 2);
    }
    if (chunked) SendAll(fd, "0\r\n\r\n", 5);
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
  }
}

struct TRun {
  double Seconds = 0;  // per post
  // The child's processor time (user and system) per post: on a shared
  // machine it moves less with the other load than the wall time does.
  double CpuSeconds = 0;
  double PeakGrowthMiB = 0;
  std::size_t HandOvers = 0;  // of progress, with progress on
  bool Ok = false;
};

double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `posts` posts in a forked child, with one advice on fresh pages for the
// reply buffer; the reply buffer is kept between them as the worker keeps
// it, cleared before each. With `withProgress`, the client is heard as the
// worker's is: the record of the post, and a hand-over once per interval
// (counted here, where the worker would queue it for the window).
TRun RunOurClient(const std::string& url, std::size_t bodySize, PageAdvice::TAdvice advice, int posts,
                  bool withProgress = false, int populateHelpers = 0) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    PageAdvice::SetAdvice(advice);
    PageAdvice::SetPopulateHelpers(populateHelpers);
    TRun run;
    const long before = ProcessFigures::StatusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessorSeconds();
    {
      TTestClient client;
      std::size_t handOvers = 0;
      TProgressReporter reporter(ProgressInterval, [&](const TPostProgress&) { ++handOvers; });
      if (withProgress) client.SetObserver(&reporter);
      TStringList params;
      params.Add("a=1");
      TMemoryStream reply;
      run.Ok = true;
      for (int post = 0; post < posts; ++post) {
        reply.Clear();
        client.Post(url, params, reply);
        run.Ok = run.Ok && static_cast<std::size_t>(reply.Size()) == bodySize &&
                 reply.Memory()[bodySize - 1] == BodyByte(bodySize - 1) &&
                 (!withProgress || (handOvers > 0 && reporter.Record().Received() == bodySize));
      }
      run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / posts;
      run.CpuSeconds = (ProcessorSeconds() - cpuStart) / posts;
      run.HandOvers = handOvers;
      run.PeakGrowthMiB = static_cast<double>(ProcessFigures::StatusKiB("VmHWM:") - before) / 1024.0;
    }
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &run, sizeof run);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  TRun run;
  if (::read(pipeFds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return run;
}

// curl to /dev/null keeps nothing and so pays no fresh-page faults: the
// floor of receiving over loopback.
double RunCurl(const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("curl", "curl", "-s", "-o", "/dev/null", "--http1.0", "-d", "a=1", url.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Shown(const TSpread& s, double scale) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f [%.1f, %.1f]", s.Median * scale, s.Low * scale, s.High * scale);
  return text;
}

void CompareWithCurl(int rounds) {
  const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listenFd, 8);
  socklen_t length = sizeof address;
  ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  const pid_t server = ::fork();
  if (server == 0) ServeForever(listenFd);
  ::close(listenFd);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  struct TVariant {
    const char* Name;
    PageAdvice::TAdvice Advice;
    int PopulateHelpers;  // 0: as the program chooses, by the processors it may run on
  };
  const TVariant variants[] = {
      {"none (before)", PageAdvice::TAdvice::None, 0},
      {"huge pages", PageAdvice::TAdvice::HugePages, 0},
      {"populate ahead", PageAdvice::TAdvice::PopulateAhead, 0},
      {"populate, 1 helper", PageAdvice::TAdvice::PopulateAhead, 1},
      {"both", PageAdvice::TAdvice::HugePagesAndPopulateAhead, 0},
  };
  const PageAdvice::TAdvice shipped = PageAdvice::Advice();
  std::printf("Receiving bodies from 127.0.0.1, %d runs of each way, alternated; ms, median [lowest, highest]\n", rounds);
  std::printf("ways: the reply buffer's advice on fresh pages; * the one the program uses (populate helpers here: %d);"
              " curl writes to /dev/null\n", PageAdvice::PopulateHelpers());
  std::printf("%-16s %-16s %26s %10s %10s\n", "body", "way", "ms", "/curl", "peak/body");
  struct TBody {
    const char* Framing;
    std::size_t Size;
  };
  for (const TBody body : {TBody{"cl", KiB}, TBody{"cl", 200 * MiB}, TBody{"cl", 1024 * MiB}, TBody{"chunked", 200 * MiB}}) {
    const std::string url = base + "/" + body.Framing + "/" + std::to_string(body.Size);
    const bool small = body.Size < MiB;
    std::vector<double> times[std::size(variants)], curl;
    double peaks[std::size(variants)] = {};
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t way = 0; way < std::size(variants); ++way) {
        const TRun run =
            RunOurClient(url, body.Size, variants[way].Advice, small ? SmallPostsPerRun : 1, false, variants[way].PopulateHelpers);
        ok = ok && run.Ok;
        times[way].push_back(run.Seconds);
        peaks[way] = std::max(peaks[way], run.PeakGrowthMiB);
      }
      // A 1 KiB body is timed per post over many posts; curl's start-up would swamp it.
      if (small) continue;
      const double c = RunCurl(url);
      if (c >= 0) curl.push_back(c);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%s %zu %s", body.Framing, small ? body.Size / KiB : body.Size / MiB, small ? "KiB" : "MiB");
    const double bodyMiB = static_cast<double>(body.Size) / static_cast<double>(MiB);
    const TSpread c = curl.empty() ? TSpread{} : SpreadOf(curl);
    const double scale = small ? 1e6 : 1000;  // a 1 KiB post in microseconds
    for (std::size_t way = 0; way < std::size(variants); ++way) {
      const TSpread t = SpreadOf(times[way]);
      const bool isShipped = variants[way].Advice == shipped && variants[way].PopulateHelpers == 0;
      std::printf("%-16s %-19s%s %22s", name, variants[way].Name, isShipped ? "*" : " ",
                  (Shown(t, scale) + (small ? " us" : "")).c_str());
      if (!small) std::printf(" %10.2f %10.3f", t.Median / c.Median, peaks[way] / bodyMiB);
      std::printf("%s\n", ok ? "" : "  (reply check FAILED)");
    }
    if (!small) std::printf("%-16s %-16s %26s\n", name, "curl", Shown(c, 1000).c_str());
    std::fflush(stdout);
  }

  std::printf("\nReceiving a 1 GiB body with the worker's progress and without (best of %d, in turns)\n",
              ProgressRounds);
  const std::string gib = base + "/cl/" + std::to_string(1024 * MiB);
  double off = 1e9, on = 1e9, offCpu = 1e9, onCpu = 1e9;
  std::size_t handOvers = 0;
  bool ok = true;
  for (int round = 0; round < ProgressRounds; ++round) {
    // Which kind goes first changes every round.
    const bool onFirst = round % 2 == 1;
    const TRun first = RunOurClient(gib, 1024 * MiB, shipped, 1, onFirst);
    const TRun second = RunOurClient(gib, 1024 * MiB, shipped, 1, !onFirst);
    const TRun& without = onFirst ? second : first;
    const TRun& with = onFirst ? first : second;
    ok = ok && without.Ok && with.Ok;
    off = std::min(off, without.Seconds);
    on = std::min(on, with.Seconds);
    offCpu = std::min(offCpu, without.CpuSeconds);
    onCpu = std::min(onCpu, with.CpuSeconds);
    handOvers = std::max(handOvers, with.HandOvers);
  }
  std::printf("%-14s %10s %10s %12s %12s %12s %12s\n", "", "off s", "on s", "on/off - 1", "off cpu s", "on cpu s",
              "on/off - 1");
  std::printf("%-14s %10.3f %10.3f %+11.2f%% %12.3f %12.3f %+11.2f%%%s\n", "1 GiB", off, on, (on / off - 1) * 100,
              offCpu, onCpu, (onCpu / offCpu - 1) * 100, ok ? "" : "  (reply check FAILED)");
  std::printf("progress handed over at most %zu times in one receive\n", handOvers);
  PageAdvice::SetAdvice(shipped);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
}

void BM_BuildFormBody(benchmark::State& state) {
  TStringList lines;
  for (int64_t i = 0; i < state.range(0); ++i) lines.Add("name" + std::to_string(i) + "=value <" + std::to_string(i) + ">");
  for (auto _ : state) {
    // The copy is inside the timed loop, so its cost is part of the figure.
    TStringList copy = lines;
    benchmark::DoNotOptimize(BuildFormBody(copy));
  }
  state.SetComplexityN(state.range(0));
}
// The sizes run are 1024, 4096, 16384, 65536 and 100000 lines, and the times are fitted to a
// straight line.
BENCHMARK(BM_BuildFormBody)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity(benchmark::oN);

}  // namespace

// Usage: bench_http [runs of each body, default 7] [Google Benchmark options]
int main(int argc, char** argv) {
  int rounds = DefaultRounds;
  if (argc > 1 && argv[1][0] != '-') {
    rounds = std::max(1, std::atoi(argv[1]));
    --argc;
    ++argv;
  }
  CompareWithCurl(rounds);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
