// Find and save on large replies. For each size: the text as the pane holds
// it (80-byte lines of words, one word only at its very end), then
//  - find-next from the start to the word at the end, case ignored and not,
//    and a needle found nowhere; against memmem over the same bytes;
//  - the count of a common word; against `grep -c` (lines, not matches) and
//    a memmem loop over the same bytes, the file in the page cache;
//  - the save (temporary file, fsync, rename) against `cp` of the same
//    bytes, and `cp` followed by `sync` of the copy;
//  - through the window: the reply delivered, Ctrl+F, the word typed a key
//    at a time and Enter, with the longest a key kept the window.
// grep writes its count to a file: with its output on /dev/null GNU grep stops at the first match.
// With --paste: a Cyrillic word at the end of a reply of Cyrillic lines,
// pasted in capitals, to the match on the clipboard.
// Usage: find_save_bench [--window | --paste] [MiB ...]  (--window: the window's part alone, as on a desktop)
//   (default 64 1024); files go to $TMPDIR or /tmp.
#include "BestOf.h"
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TMemoryStream.h"
#include "find/ShownTextSearch.h"
#include "find/TFindBar.h"
#include "find/TMemoFinder.h"
#include "save/SafeFileWriter.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TTextLines.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using best_of::Best;
using best_of::Clock;
using best_of::Ms;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr char EndWord[] = "zyzzogeton";
constexpr char CommonWord[] = "ipsum";
constexpr char AbsentWord[] = "qqqxqqq";
constexpr char StartWord[] = "aardvark";
// Keeps a result the optimiser would otherwise drop with the search.
volatile std::uintptr_t Sink = 0;

// The words a reply's lines are made of, and the one only at its end.
struct TReplyWords {
  std::vector<const char*> Words;
  const char* Last;
};
const TReplyWords LatinWords{{"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed",
                              "do", "eiusmod", "tempor", "incididunt", "ut", "labore"},
                             EndWord};
// A Cyrillic word with no ASCII byte in it, pasted as typed in capitals.
const TReplyWords CyrillicWords{{"мир", "привет", "текст", "поиск", "строка", "слово", "быстро", "город", "дом",
                                 "вода", "земля", "небо", "солнце", "время", "человек"},
                                "достопримечательность"};
constexpr char CyrillicPasted[] = "ДОСТОПРИМЕЧАТЕЛЬНОСТЬ";

std::string MakeReply(std::size_t bytes, const TReplyWords& words = LatinWords) {
  std::string text = std::string(StartWord) + "\r\n";
  text.reserve(bytes + 100);
  std::uint32_t state = 1;
  std::string line;
  while (text.size() + 100 < bytes) {
    line.clear();
    while (line.size() < 78) {
      state = state * 1103515245u + 12345u;
      line += words.Words[(state >> 16) % words.Words.size()];
      line += ' ';
    }
    // Cut at 78 bytes, or before, where a character would be split.
    std::size_t cut = 78;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    text += line;
    text += "\r\n";
  }
  text += words.Last;
  return text;
}

double Shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Ms(Clock::now() - start);
}

void RunWindow(const std::string& reply, std::size_t size, int argc, char** argv);
void RunPaste(std::size_t bytes, int argc, char** argv);

void RunSize(std::size_t mib, bool windowOnly, bool pasteOnly, int argc, char** argv) {
  const std::size_t bytes = mib * MiB;
  if (pasteOnly) {
    RunPaste(bytes, argc, argv);
    return;
  }
  const std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string reply = MakeReply(bytes);
  TTextLines lines;
  lines.Assign(reply.data(), reply.size());
  const char* data = lines.Data();
  const std::size_t size = lines.Size();
  std::printf("== %zu MiB (text held: %zu bytes)\n", mib, size);
  if (windowOnly) {
    RunWindow(reply, size, argc, argv);
    return;
  }

  const TShownTextNeedle ignoring(QString::fromLatin1(EndWord), false), matching(QString::fromLatin1(EndWord), true);
  const TShownTextNeedle absent(QString::fromLatin1(AbsentWord), false), common(QString::fromLatin1(CommonWord), false);
  std::printf("find-next to the end, case ignored:  %8.1f ms\n", Best([&] { FindFirstMatch(data, size, ignoring, 0, size); }));
  std::printf("find-next to the end, Match case:    %8.1f ms\n", Best([&] { FindFirstMatch(data, size, matching, 0, size); }));
  const TShownTextNeedle first(QString::fromLatin1(StartWord), false);
  std::printf("find-previous from the end to start: %8.1f ms\n", Best([&] { FindLastMatch(data, size, first, 0, size); }));
  std::printf("find none:                           %8.1f ms\n", Best([&] { FindFirstMatch(data, size, absent, 0, size); }));
  std::printf("memmem to the end (one thread):      %8.1f ms\n",
              Best([&] { Sink = reinterpret_cast<std::uintptr_t>(memmem(data, size, EndWord, std::strlen(EndWord))); }));
  std::uint64_t total = 0;
  std::printf("count \"%s\":                     %8.1f ms",
              CommonWord, Best([&] { total = CountMatches(data, size, common, 0, nullptr).Total; }));
  std::printf("  (%llu matches)\n", static_cast<unsigned long long>(total));
  std::printf("count, memmem loop (one thread):     %8.1f ms\n", Best([&] {
                std::size_t n = 0;
                for (const char* at = data; (at = static_cast<const char*>(memmem(at, size - static_cast<std::size_t>(at - data), CommonWord, 5)));
                     ++at)
                  ++n;
                total = n;
              }));

  const std::string source = folder + "/find_save_bench_source";
  const std::string saved = folder + "/find_save_bench_saved";
  const std::string copied = folder + "/find_save_bench_copied";
  std::printf("save (temporary, fsync, rename):     %8.1f ms\n",
              Best([&] { WriteFileSafely(saved, ProduceCrLfText(data, size)); }));
  std::printf("cp of the same bytes:                %8.1f ms\n", Best([&] { Shell("cp " + saved + " " + copied); }));
  std::printf("cp, then sync of the copy:           %8.1f ms\n",
              Best([&] { Shell("cp " + saved + " " + copied + " && sync " + copied); }));
  WriteFileSafely(source, ProduceBytes(data, size));
  std::printf("grep -c \"%s\" (lines):           %8.1f ms\n", CommonWord,
              Best([&] { Shell("grep -c " + std::string(CommonWord) + " " + source + " >" + copied + ".out"); }));
  std::printf("grep -c \"%s\" (to the end):     %8.1f ms\n", EndWord,
              Best([&] { Shell("grep -c " + std::string(EndWord) + " " + source + " >" + copied + ".out"); }));
  std::printf("grep -F -c \"%s\" (to the end):  %8.1f ms\n", EndWord,
              Best([&] { Shell("grep -F -c " + std::string(EndWord) + " " + source + " >" + copied + ".out"); }));
  ::unlink(source.c_str());
  ::unlink(saved.c_str());
  ::unlink(copied.c_str());
  ::unlink((copied + ".out").c_str());

  RunWindow(reply, size, argc, argv);
}

// Through the window, as a user: Ctrl+F, the word typed a key at a time,
// Enter, then Escape and Ctrl+C.
void RunWindow(const std::string& reply, std::size_t size, int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::printf("window: not exposed\n");
  {
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form.HandleReply(nullptr, stream);
  }
  QApplication::processEvents();
  double longestKey = 0;
  const auto key = [&](const std::function<void()>& press) {
    const auto start = Clock::now();
    press();
    QApplication::processEvents();
    longestKey = std::max(longestKey, Ms(Clock::now() - start));
  };
  const auto openStart = Clock::now();
  key([&] { QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier); });
  for (const char* c = EndWord; *c; ++c) key([&] { QTest::keyClick(form.FindBar()->Field(), *c); });
  key([&] { QTest::keyClick(form.FindBar()->Field(), Qt::Key_Return); });
  // A long search goes on off the interface thread; the time is to its end.
  if (!QTest::qWaitFor([&] { return !form.Finder().Searching(); }, 60000)) std::printf("window: search not done in 60 s\n");
  const double typed = Ms(Clock::now() - openStart);
  const bool atEnd = form.memoHTML->SelectionEnd() == size;
  std::printf("window: Ctrl+F, \"%s\" typed, Enter: %.1f ms in all, longest key %.1f ms, %s\n", EndWord, typed,
              longestKey, atEnd ? "the word at the end selected" : "NOT selected");
  const auto countStart = Clock::now();
  if (!QTest::qWaitFor([&] { return !form.Finder().Counting(); }, 60000)) std::printf("window: count not done in 60 s\n");
  std::printf("window: count shown %.1f ms after Enter: \"%s\"\n", Ms(Clock::now() - countStart),
              form.FindBar()->Status().toStdString().c_str());
  QApplication::clipboard()->clear();
  const auto copyStart = Clock::now();
  QTest::keyClick(form.FindBar()->Field(), Qt::Key_Escape);
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  QApplication::processEvents();
  std::printf("window: Escape, Ctrl+C: %.1f ms, focus in the text pane: %s, clipboard \"%s\"\n",
              Ms(Clock::now() - copyStart), QApplication::focusWidget() == form.memoHTML ? "yes" : "no",
              QApplication::clipboard()->text().toStdString().c_str());
}

// As the user who found it slow: a reply of Cyrillic lines, the word at its
// very end pasted into the find bar in capitals (case ignored), and the
// match copied; timed from the paste to the match on the clipboard.
void RunPaste(std::size_t bytes, int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::printf("window: not exposed\n");
  {
    const std::string reply = MakeReply(bytes, CyrillicWords);
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form.HandleReply(nullptr, stream);
    std::printf("== %zu MiB of Cyrillic lines\n", bytes / MiB);
  }
  QApplication::processEvents();
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
  QApplication::processEvents();
  QApplication::clipboard()->clear();
  const auto start = Clock::now();
  form.FindBar()->Field()->setText(QString::fromUtf8(CyrillicPasted));
  const double pasteHeld = Ms(Clock::now() - start);
  if (!QTest::qWaitFor([&] { return !form.Finder().Searching(); }, 60000)) std::printf("window: search not done in 60 s\n");
  QTest::keyClick(form.FindBar()->Field(), Qt::Key_Escape);
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  QApplication::processEvents();
  const double total = Ms(Clock::now() - start);
  std::printf("window: \"%s\" pasted, case ignored, to the match on the clipboard: %.1f ms (the paste held the window %.1f ms); clipboard %s\n",
              CyrillicPasted, total, pasteHeld,
              QApplication::clipboard()->text() == QString::fromUtf8(CyrillicWords.Last) ? "holds the word" : "WRONG");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  bool windowOnly = false, pasteOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0)
      windowOnly = true;
    else if (std::strcmp(argv[i], "--paste") == 0)
      pasteOnly = true;
    else
      sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  }
  if (sizes.empty()) sizes = {64, 1024};
  // One size per process, so each starts from a clean heap and its own application object.
  if (sizes.size() == 1) {
    RunSize(sizes[0], windowOnly, pasteOnly, argc, argv);
    return 0;
  }
  for (std::size_t mib : sizes) {
    const std::string command = std::string(argv[0]) + (windowOnly ? " --window " : " ") +
                                (pasteOnly ? " --paste " : " ") + std::to_string(mib);
    if (std::system(command.c_str()) != 0) return 1;
  }
  return 0;
}
