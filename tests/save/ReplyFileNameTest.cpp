// The name the save dialog offers: the URL's last path segment, decoded and
// made safe, with the kind's ending where the kind is known. Each row prints
// the URL, the name wanted and the name given.

#include "save/ReplyFileName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// C++ has no arrays of length zero, so this one has an element that AnyBytes, with its span of
// length 0, leaves out.
constexpr std::string_view NoEndings[] = {""};
constexpr std::string_view PngOnly[] = {"png"};
constexpr std::string_view JpegAll[] = {"jpg", "jpeg", "jpe", "jfif"};
constexpr std::string_view TextOnly[] = {"txt"};
// A reply that is no picture: any name the URL gives stands.
constexpr TSavedKind AnyBytes{"txt", std::span<const std::string_view>(NoEndings, 0)};
// The first field is the ending given to a name that lacks a fitting one, the second the endings
// that may stand. The spans only point at the arrays above, which therefore have to live as long
// as the kinds do.
constexpr TSavedKind Png{"png", PngOnly};
constexpr TSavedKind Jpeg{"jpg", JpegAll};
constexpr TSavedKind ShownText{"txt", TextOnly};

TEST(ReplyFileName, Table) {
  struct Row {
    std::string url;
    TSavedKind kind;
    QString wanted;
    const char* why;
  };
  // 300 letters and ".pdf" are too long: 251 letters and the 4 bytes of the ending make 255.
  const std::string longStem(300, 'a');
  // Each é is two bytes in UTF-8. Of the 251 bytes left beside ".txt", 125 of them fill 250; half
  // of another would fit, so the name ends at 254 bytes rather than with a broken character.
  std::string longAccents;
  for (int i = 0; i < 200; ++i) longAccents += "%C3%A9";
  // Several rows depend on the order of the steps. The URL is split at its own slashes before the
  // escapes are decoded, so "..%2F..%2Fetc%2Fpasswd" is one segment. It decodes to
  // "../../etc/passwd", the slashes become underscores, and the leading dots go last, which leaves
  // "_.._etc_passwd".
  const Row rows[] = {
      {"http://h/files/report.pdf", AnyBytes, u"report.pdf"_qs, "the last segment, as a browser names it"},
      {"http://h/files/report.pdf?id=7", AnyBytes, u"report.pdf"_qs, "the query is no part of the name"},
      {"http://h/files/report.pdf#page=2", AnyBytes, u"report.pdf"_qs, "nor is the fragment"},
      {"http://h/files/", AnyBytes, u"reply.txt"_qs, "a folder's URL has no name"},
      {"http://h", AnyBytes, u"reply.txt"_qs, "nor has a bare host"},
      {"http://h/download", AnyBytes, u"download"_qs, "a name without an ending stays so"},
      {"http://h/a/My%20Report.pdf", AnyBytes, u"My Report.pdf"_qs, "percent escapes decoded"},
      {"http://h/a/%C3%A9t%C3%A9.txt", AnyBytes, u"\u00e9t\u00e9.txt"_qs, "UTF-8 bytes read as UTF-8"},
      {"http://h/a/%E9t%E9.txt", AnyBytes, u"\u00e9t\u00e9.txt"_qs, "other bytes as Windows-1252, as the pane"},
      {"http://h/a/100%.txt", AnyBytes, u"100%.txt"_qs, "a percent sign without two hex digits is itself"},
      {"http://h/a/%4", AnyBytes, u"%4"_qs, "an escape cut short"},
      {"http://h/a/..", AnyBytes, u"reply.txt"_qs, "a segment of \"..\" names nothing"},
      {"http://h/a/%2E%2E", AnyBytes, u"reply.txt"_qs, "nor does one that decodes to \"..\""},
      {"http://h/a/..%2F..%2Fetc%2Fpasswd", AnyBytes, u"_.._etc_passwd"_qs, "decoded slashes never leave the folder"},
      {"http://h/a/x%5C..%5Cy", AnyBytes, u"x_.._y"_qs, "nor do backslashes"},
      {"http://h/a/a%0Ab%00c%1B%7F.txt", AnyBytes, u"a_b_c__.txt"_qs, "control bytes replaced"},
      {"http://h/a/%C2%85x", AnyBytes, u"_x"_qs, "a C1 control too"},
      {"http://h/a/invoice%E2%80%AEfdp.exe", AnyBytes, u"invoice_fdp.exe"_qs,
       "a right-to-left override cannot disguise the ending"},
      {"http://h/a/%E2%80%8Bx.txt", AnyBytes, u"_x.txt"_qs, "nor can an invisible zero-width space"},
      {"http://h/a/.bashrc", AnyBytes, u"bashrc"_qs, "no hidden file"},
      {"http://h/a/%20name.%20.%20", AnyBytes, u"name"_qs, "no leading or trailing spaces and dots"},
      {"http://h/a/" + longStem + ".pdf", AnyBytes, QString(251, u'a') + u".pdf"_qs,
       "cut to what a folder entry holds, the ending kept"},
      {"http://h/a/" + longAccents + ".txt", AnyBytes, QString(125, u'\u00e9') + u".txt"_qs,
       "cut between characters, never inside one"},
      {"http://h/img/photo.php", Png, u"photo.png"_qs, "a picture named as another kind gets its own ending"},
      {"http://h/img/photo.PNG", Png, u"photo.PNG"_qs, "its own ending in any case stands"},
      {"http://h/img/photo", Png, u"photo.png"_qs, "a picture's name without an ending gets one"},
      {"http://h/img/", Png, u"reply.png"_qs, "a picture without a name"},
      {"http://h/img/cat.jpeg", Jpeg, u"cat.jpeg"_qs, "every ending of the kind stands"},
      {"http://h/img/cat.gif", Jpeg, u"cat.jpg"_qs, "an ending of another picture kind does not"},
      {"http://h/img/archive.tar.gz", Png, u"archive.tar.png"_qs, "only the last ending is replaced"},
      {"http://h/files/report.pdf", ShownText, u"report.txt"_qs, "the shown text of a reply is text"},
  };
  for (const Row& r : rows) {
    const QString got = SuggestedFileName(r.url, r.kind);
    EXPECT_EQ(got, r.wanted) << r.why << "\n  url:    " << r.url << "\n  wanted: " << r.wanted.toStdString()
                             << "\n  got:    " << got.toStdString();
    // Counted in UTF-8 bytes, as a folder entry is, and not in QString's units: the name of 125
    // accents has 129 units but 254 bytes.
    EXPECT_LE(got.toUtf8().size(), static_cast<qsizetype>(MaxFileNameBytes)) << r.why;
  }
}

}  // namespace
