// Find in texts of several scripts against ripgrep on the same bytes, in one
// run. For each script a text of lines of its words, as the pane holds it,
// with one word only at its very end; then
//  - find-next from the start to that word, case matched and ignored, on
//    the cores the benchmark was given, against `rg --fixed-strings` (with
//    -i where case is ignored) over the same bytes in a file;
//  - the count of a common word, against `rg --count-matches`;
// ours over the text on 4 KiB pages (as the pane holds a reply today) and
// on huge pages, with memchr over each as the memory's limit.
// ripgrep searches one file on one thread; run this once on one core and
// once on two to see both sides of each goal:
//   taskset -c 12 find_scripts_bench; taskset -c 12,13 find_scripts_bench
// Usage: find_scripts_bench [MiB]  (default 1024); the file goes to $TMPDIR or /tmp;
//   needs three times the size in memory.
#include "BestOf.h"
#include "find/ShownTextSearch.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using best_of::Best;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t LineBytes = 80;
// Keeps a result the optimiser would otherwise drop with the search.
volatile std::uintptr_t Sink = 0;

struct TScript {
  const char* Name;
  std::vector<const char*> Words;  // UTF-8, or Windows-1252 where the script is so written
  const char* EndWord;             // only at the very end of the text
};

// Lines of about LineBytes of words drawn from the list, then the end word.
std::string MakeText(const TScript& script, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 2 * LineBytes);
  std::uint32_t state = 1;
  std::string line;
  while (text.size() + 2 * LineBytes < bytes) {
    line.clear();
    while (line.size() < LineBytes) {
      state = state * 1103515245u + 12345u;
      line += script.Words[(state >> 16) % script.Words.size()];
      line += ' ';
    }
    text += line;
    text += '\n';
  }
  text += script.EndWord;
  return text;
}

struct TRow {
  const char* What;
  const char* Needle;  // UTF-8 as typed
  bool MatchCase;
  bool Count;
  const char* RipgrepOptions = "";  // beside -i and --count-matches
};

// ripgrep's time over the file, its output to a file (to /dev/null it may
// stop at the first match).
double Ripgrep(const std::string& options, const std::string& needle, const std::string& file, std::string& said) {
  const std::string out = file + ".out";
  const std::string command = "rg --fixed-strings --no-config " + options + " -e '" + needle + "' " + file + " >" + out;
  const double ms = Best([&] {
    if (std::system(command.c_str()) > 256) std::fprintf(stderr, "failed: %s\n", command.c_str());
  });
  std::ifstream in(out);
  std::getline(in, said);
  said = said.substr(0, 24);
  ::unlink(out.c_str());
  return ms;
}

unsigned CoresGiven() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 0;
}

// The same bytes in memory of the process's own, on huge pages where asked
// (as the kernel gives them to a buffer that asks, and as ripgrep's mapping
// of a file in the page cache may be): with 4 KiB pages every 4 KiB read
// walks the page tables, which costs a scan at memory speed a fifth.
class TMappedText {
public:
  TMappedText(const std::string& text, bool hugePages) : FSize(text.size()) {
    void* made = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED) std::abort();
    FData = static_cast<char*>(made);
    if (hugePages) madvise(FData, FSize, MADV_HUGEPAGE);
    std::memcpy(FData, text.data(), FSize);
  }
  ~TMappedText() { munmap(FData, FSize); }
  TMappedText(const TMappedText&) = delete;
  TMappedText& operator=(const TMappedText&) = delete;
  const char* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

private:
  char* FData = nullptr;
  std::size_t FSize = 0;
};

// Ours over the text: the count, or where find-next from the start stops.
double Ours(const TMappedText& text, const TRow& row, std::string& found) {
  const TShownTextNeedle needle(QString::fromUtf8(row.Needle), row.MatchCase);
  if (row.Count) {
    std::uint64_t total = 0;
    const double ms = Best([&] { total = CountMatches(text.Data(), text.Size(), needle, 0, nullptr).Total; });
    found = std::to_string(total);
    return ms;
  }
  std::optional<TTextMatch> match;
  const double ms = Best([&] { match = FindFirstMatch(text.Data(), text.Size(), needle, 0, text.Size()); });
  found = !match ? "none" : match->End == text.Size() ? "at the end" : "at " + std::to_string(match->Start);
  return ms;
}

void RunScript(const TScript& script, const std::vector<TRow>& rows, std::size_t bytes, const std::string& folder) {
  const std::string file = folder + "/find_scripts_bench_text";
  std::string made = MakeText(script, bytes);
  std::ofstream(file, std::ios::binary).write(made.data(), static_cast<std::streamsize>(made.size()));
  const TMappedText small(made, false), huge(made, true);
  made = std::string();
  // The memory's own limit: memchr of a byte the text does not hold.
  const double limit = Best([&] { Sink = reinterpret_cast<std::uintptr_t>(std::memchr(small.Data(), 1, small.Size())); });
  const double hugeLimit = Best([&] { Sink = reinterpret_cast<std::uintptr_t>(std::memchr(huge.Data(), 1, huge.Size())); });
  std::printf("%-10s memchr through it all (memory's limit): %.1f ms, on huge pages %.1f ms\n", script.Name, limit,
              hugeLimit);
  for (const TRow& row : rows) {
    std::string found, foundHuge, said;
    const double ours = Ours(small, row, found);
    const double oursHuge = Ours(huge, row, foundHuge);
    const std::string options = std::string(row.MatchCase ? "" : "-i ") + (row.Count ? "--count-matches " : "") +
                                row.RipgrepOptions;
    const double theirs = Ripgrep(options, row.Needle, file, said);
    std::printf("%-10s %-36s ours %7.1f ms (%s), huge pages %7.1f ms | rg %7.1f ms (%s) | ours/rg %5.2f, huge %5.2f\n",
                script.Name, row.What, ours, found.c_str(), oursHuge, theirs, said.c_str(), ours / theirs,
                oursHuge / theirs);
    if (found != foundHuge) std::printf("  the two copies disagree: %s\n", foundHuge.c_str());
    std::fflush(stdout);
  }
  ::unlink(file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::printf("== %zu MiB, %u cores given, best of %d\n", mib, CoresGiven(), best_of::Repeats);
  const TScript ascii{"ASCII",
                      {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
                       "eiusmod", "tempor", "incididunt", "ut", "labore"},
                      "zyzzogeton"};
  const TScript cyrillic{"Cyrillic",
                         {"мир", "привет", "текст", "поиск", "строка", "слово", "быстро", "город", "дом", "вода",
                          "земля", "небо", "солнце", "время", "человек", "работа", "жизнь", "день", "рука", "глаз"},
                         "достопримечательность"};
  const TScript cjk{"CJK",
                    {"中文", "世界", "你好", "人们", "今天", "以后", "东西", "事情", "他们", "什么", "作为", "使用",
                     "文字", "时间", "问题", "学习"},
                    "为人民服务"};
  // Windows-1252 bytes, not UTF-8: ripgrep decodes them first when told to.
  const TScript windows1252{"Win-1252",
                            {"gr\xfc\xdf" "e", "stra\xdf" "e", "m\xfc" "de", "b\xe4r", "sch\xf6n", "\xfc" "ber", "und",
                             "f\xfcr", "wei\xdf", "h\xe4user", "k\xf6nig", "t\xfcr"},
                            "gr\xf6\xdf" "enwahn"};
  RunScript(ascii, {{"find-next to the end", "zyzzogeton", true, false},
                    {"find-next to the end, case ignored", "ZyzzoGeton", false, false},
                    {"count of a two-letter word", "do", true, true}},
            mib * MiB, folder);
  RunScript(cyrillic, {{"find-next to the end", "достопримечательность", true, false},
                       {"find-next to the end, case ignored", "ДОСТОПРИМЕЧАТЕЛЬНОСТЬ", false, false},
                       {"count of a common word", "мир", true, true},
                       {"count of a common word, case ignored", "МИР", false, true}},
            mib * MiB, folder);
  RunScript(cjk, {{"find-next to the end (lead byte E4)", "为人民服务", true, false},
                  {"count of a common word", "中文", true, true}},
            mib * MiB, folder);
  RunScript(windows1252, {{"find-next to the end", "größenwahn", true, false, "-E windows-1252"},
                          {"find-next to the end, case ignored", "GRÖßENWAHN", false, false, "-E windows-1252"},
                          {"count of a common word, case ignored", "ÜBER", false, true, "-E windows-1252"}},
            mib * MiB, folder);
  return 0;
}
