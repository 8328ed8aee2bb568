// Throughput and memory of receiving a large reply, against curl fetching
// the same bytes from the same local server; what the progress the worker
// hands the window (the exchange record and its coalesced hand-over) costs a
// 1 GiB receive, against the same client without it; and how building the
// form body scales with the number of lines.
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
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestClient.h"
#include "http/FormBody.h"
#include "ProcessFigures.h"
#include "http/TIdHTTP.h"
#include "http/record/TProgressReporter.h"

namespace {

constexpr std::size_t BodySize = std::size_t{256} << 20;
constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr int Rounds = 3;
// The progress comparison: a body as large as the client holds, and rounds
// of each kind taken in turns, so a drift of the machine meets both alike.
constexpr std::size_t ProgressBodySize = std::size_t{1} << 30;
constexpr int ProgressRounds = 15;
// How often the worker hands progress over.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

void SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Answers "/cl" with a Content-Length body and "/chunked" with 1 MiB chunks,
// "/gib" with a Content-Length body of ProgressBodySize, one connection at a
// time, until killed.
[[noreturn]] void ServeForever(int listenFd) {
  std::vector<char> block(ChunkSize);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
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
    const bool chunked = request.find(" /chunked ") != std::string::npos;
    const std::size_t bodySize = request.find(" /gib ") != std::string::npos ? ProgressBodySize : BodySize;
    std::string head = chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n";
    SendAll(fd, head.data(), head.size());
    for (std::size_t sent = 0; sent < bodySize; sent += ChunkSize) {
      if (chunked) {
        char sizeLine[32];
        const int length = std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", ChunkSize);
        SendAll(fd, sizeLine, static_cast<std::size_t>(length));
      }
      SendAll(fd, block.data(), ChunkSize);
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
  double Seconds = 0;
  // The child's processor time (user and system) for the post: on a shared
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

// With `withProgress`, the client is heard as the worker's is: the record
// of the post, and a hand-over once per interval (counted here, where the
// worker would queue it for the window).
TRun RunOurClient(const std::string& url, std::size_t bodySize = BodySize, bool withProgress = false) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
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
      client.Post(url, params, reply);
      run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      run.CpuSeconds = ProcessorSeconds() - cpuStart;
      run.HandOvers = handOvers;
      run.Ok = static_cast<std::size_t>(reply.Size()) == bodySize &&
               reply.Memory()[bodySize - 1] == static_cast<char>('a' + (ChunkSize - 1) % 26) &&
               (!withProgress || (handOvers > 0 && reporter.Record().Received() == bodySize));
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

// curl to /dev/null keeps nothing; curl to a file in /dev/shm keeps the body
// in memory as we do, so it pays the same fresh-page cost.
double RunCurl(const std::string& url, const char* output = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("curl", "curl", "-s", "-o", output, "--http1.0", "-d", "a=1", url.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CompareWithCurl() {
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

  std::printf("Receiving a 256 MiB body from 127.0.0.1 (best of %d)\n", Rounds);
  std::printf("%-10s %10s %10s %10s %12s %12s %16s %10s\n", "framing", "ours s", "curl s", "ours/curl",
              "curl shm s", "ours/shm", "peak growth MiB", "peak/body");
  const std::string shmFile = "/dev/shm/project2-bench-" + std::to_string(::getpid());
  for (const char* path : {"/cl", "/chunked"}) {
    double ours = 1e9, curl = 1e9, curlShm = 1e9, peak = 0;
    bool ok = true;
    for (int round = 0; round < Rounds; ++round) {
      const TRun run = RunOurClient(base + path);
      ok = ok && run.Ok;
      ours = std::min(ours, run.Seconds);
      peak = std::max(peak, run.PeakGrowthMiB);
      const double c = RunCurl(base + path);
      if (c >= 0) curl = std::min(curl, c);
      const double m = RunCurl(base + path, shmFile.c_str());
      ::unlink(shmFile.c_str());
      if (m >= 0) curlShm = std::min(curlShm, m);
    }
    std::printf("%-10s %10.3f %10.3f %10.2f %12.3f %12.2f %16.1f %10.3f%s\n", path + 1, ours, curl, ours / curl,
                curlShm, ours / curlShm, peak, peak / 256.0, ok ? "" : "  (reply check FAILED)");
  }

  std::printf("\nReceiving a 1 GiB body with the worker's progress and without (best of %d, in turns)\n",
              ProgressRounds);
  double off = 1e9, on = 1e9, offCpu = 1e9, onCpu = 1e9;
  std::size_t handOvers = 0;
  bool ok = true;
  for (int round = 0; round < ProgressRounds; ++round) {
    // Which kind goes first changes every round.
    const bool onFirst = round % 2 == 1;
    const TRun first = RunOurClient(base + "/gib", ProgressBodySize, onFirst);
    const TRun second = RunOurClient(base + "/gib", ProgressBodySize, !onFirst);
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
  std::printf("%-14s %10.3f %10.3f %+11.2f%% %12.3f %12.3f %+11.2f%%%s\n", "1 GiB, /gib", off, on,
              (on / off - 1) * 100, offCpu, onCpu, (onCpu / offCpu - 1) * 100, ok ? "" : "  (reply check FAILED)");
  std::printf("progress handed over at most %zu times in one receive\n", handOvers);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
}

void BM_BuildFormBody(benchmark::State& state) {
  TStringList lines;
  for (int64_t i = 0; i < state.range(0); ++i) lines.Add("name" + std::to_string(i) + "=value <" + std::to_string(i) + ">");
  for (auto _ : state) {
    TStringList copy = lines;
    benchmark::DoNotOptimize(BuildFormBody(copy));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildFormBody)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  CompareWithCurl();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
