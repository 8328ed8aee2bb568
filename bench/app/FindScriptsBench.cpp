// Find in texts of several scripts against ripgrep on the same bytes, in one
// run. For each script a text of lines of its words, as the pane holds it,
// with one word only at its very end; then
//  - find-next from the start to that word, case matched and ignored, on
//    the cores the benchmark was given, against `rg --fixed-strings` (with
//    -i where case is ignored) over the same bytes in a file;
//  - the count of a common word, against `rg --count-matches`.
// ripgrep searches one file on one thread; run this once on one core and
// once on two to see both sides of each goal:
//   taskset -c 12 find_scripts_bench; taskset -c 12,13 find_scripts_bench
// Usage: find_scripts_bench [MiB]  (default 1024); the file goes to $TMPDIR or /tmp.
#include "BestOf.h"
#include "find/ShownTextSearch.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using best_of::Best;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t LineBytes = 80;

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

void RunScript(const TScript& script, const std::vector<TRow>& rows, std::size_t bytes, const std::string& folder) {
  const std::string text = MakeText(script, bytes);
  const std::string file = folder + "/find_scripts_bench_text";
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  for (const TRow& row : rows) {
    const TShownTextNeedle needle(QString::fromUtf8(row.Needle), row.MatchCase);
    std::string found;
    double ours = 0;
    if (row.Count) {
      std::uint64_t total = 0;
      ours = Best([&] { total = CountMatches(text.data(), text.size(), needle, 0, nullptr).Total; });
      found = std::to_string(total);
    } else {
      std::optional<TTextMatch> match;
      ours = Best([&] { match = FindFirstMatch(text.data(), text.size(), needle, 0, text.size()); });
      found = !match ? "none" : match->End == text.size() ? "at the end" : "at " + std::to_string(match->Start);
    }
    std::string said;
    const std::string options = std::string(row.MatchCase ? "" : "-i ") + (row.Count ? "--count-matches " : "") +
                                row.RipgrepOptions;
    const double theirs = Ripgrep(options, row.Needle, file, said);
    std::printf("%-10s %-36s ours %8.1f ms (%s)  rg %8.1f ms (%s)  ours/rg %5.2f\n", script.Name, row.What, ours,
                found.c_str(), theirs, said.c_str(), ours / theirs);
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
