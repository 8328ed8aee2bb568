#include "exchange/CornerText.h"

#include "platform/textview/ShownCharacters.h"

#include <array>
#include <cmath>

namespace {

constexpr char Separator[] = " \u00B7 ";
constexpr char PostingText[] = "Posting\u2026 ";
constexpr char FailedText[] = "Failed";
constexpr char StoppedText[] = "Stopped";
constexpr char NothingSentText[] = "Nothing sent: no row has a name";
constexpr char OfText[] = " of ";
constexpr char CutShortText[] = ", cut short";
constexpr char SecondsText[] = " s";
constexpr char TimesText[] = " \u00D7 ";
constexpr char ShownPartText[] = ", top-left %1 \u00D7 %2 shown";
constexpr char NoFramesText[] = ", no frames";
constexpr char Ellipsis[] = "\u2026";
constexpr char ThousandsSeparator = ',';
// A status line may run to 16 KiB; the corner has room for a few words.
constexpr qsizetype MaxStatusCharacters = 40;

// Each unit's decimals: a GiB count is worth two, so a long receive visibly
// moves; bytes are whole.
struct TSizeUnit {
  const char* Name;
  int Decimals;
};
constexpr std::array<TSizeUnit, 4> SizeUnits = {{{"B", 0}, {"KiB", 1}, {"MiB", 1}, {"GiB", 2}}};
constexpr double UnitStep = 1024.0;

// The code and reason of a status line, as the Source page shows bytes, with
// control characters as the symbols that stand for them (U+2400 on).
QString ShownStatus(const std::string& statusLine) {
  const std::size_t blank = statusLine.find(' ');
  const std::string_view status =
      blank == std::string::npos ? std::string_view(statusLine) : std::string_view(statusLine).substr(blank + 1);
  QString shown;
  AppendShownCharacters(status.data(), status.size(), shown);
  for (QChar& c : shown) {
    if (c.unicode() < 0x20) c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
    else if (c.unicode() == 0x7F) c = QChar(static_cast<char16_t>(0x2421));
  }
  if (shown.size() > MaxStatusCharacters) shown = shown.left(MaxStatusCharacters) + QString::fromUtf8(Ellipsis);
  return shown;
}

QString GroupedCount(std::uint64_t count) {
  QString digits = QString::number(count);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar::fromLatin1(ThousandsSeparator));
  return digits;
}

// Tenths while a post runs (it changes ten times a second), hundredths after.
QString SecondsOf(std::chrono::milliseconds elapsed, bool running) {
  const long long ms = elapsed.count() < 0 ? 0 : elapsed.count();
  const long long step = running ? 100 : 10;
  const long long units = (ms + step / 2) / step;
  const long long perSecond = 1000 / step;
  const int width = running ? 1 : 2;
  return QString::number(units / perSecond) + QChar::fromLatin1('.') +
         QString::number(units % perSecond).rightJustified(width, QChar::fromLatin1('0')) + QString::fromLatin1(SecondsText);
}

QString PictureText(const TPictureFacts& picture) {
  QString text = QString::fromStdString(picture.Kind) + QChar::fromLatin1(' ') + QString::number(picture.Width) +
                 QString::fromUtf8(TimesText) + QString::number(picture.Height);
  if (picture.NoFrames) return text + QString::fromLatin1(NoFramesText);
  if (picture.ShownWidth < picture.Width || picture.ShownHeight < picture.Height)
    text += QString::fromUtf8(ShownPartText).arg(picture.ShownWidth).arg(picture.ShownHeight);
  return text;
}

QString Joined(std::initializer_list<QString> parts) {
  QString text;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    if (!text.isEmpty()) text += QString::fromUtf8(Separator);
    text += part;
  }
  return text;
}

}  // namespace

QString ByteSizeText(std::uint64_t bytes) {
  if (static_cast<double>(bytes) < UnitStep) return QString::number(bytes) + QChar::fromLatin1(' ') + QString::fromLatin1(SizeUnits[0].Name);
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // A value that rounds to 1024 of a unit is shown as 1 of the next.
  while (unit + 1 < SizeUnits.size()) {
    const double scale = std::pow(10.0, SizeUnits[unit].Decimals);
    if (std::round(value * scale) / scale < UnitStep) break;
    value /= UnitStep;
    ++unit;
  }
  return QString::number(value, 'f', SizeUnits[unit].Decimals) + QChar::fromLatin1(' ') +
         QString::fromLatin1(SizeUnits[unit].Name);
}

QString CornerText(const TPostSummary& summary) {
  const QString seconds = SecondsOf(summary.Elapsed, summary.Outcome == TPostOutcome::Posting);
  switch (summary.Outcome) {
    case TPostOutcome::NotYet:
      return QString();
    case TPostOutcome::NothingSent:
      return QString::fromUtf8(NothingSentText);
    case TPostOutcome::Failed:
      return Joined({QString::fromLatin1(FailedText), seconds});
    case TPostOutcome::Stopped:
      return Joined({QString::fromLatin1(StoppedText), seconds});
    case TPostOutcome::Posting: {
      QString received = ByteSizeText(summary.BodyBytes);
      if (summary.ContentLength) received += QString::fromLatin1(OfText) + ByteSizeText(*summary.ContentLength);
      return QString::fromUtf8(PostingText) + Joined({received, seconds});
    }
    case TPostOutcome::Replied: {
      QString body = ByteSizeText(summary.BodyBytes);
      if (summary.ContentLength && summary.BodyBytes < *summary.ContentLength)
        body += QString::fromLatin1(OfText) + GroupedCount(*summary.ContentLength) + QString::fromLatin1(CutShortText);
      // The picture's facts come last: where the line is cut, the time stays.
      return Joined({ShownStatus(summary.StatusLine), body, seconds,
                     summary.Picture ? PictureText(*summary.Picture) : QString()});
    }
  }
  return QString();
}
