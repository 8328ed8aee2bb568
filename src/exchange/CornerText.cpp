#include "exchange/CornerText.h"

#include "http/record/ExchangeRecordText.h"
#include "platform/textview/ShownCharacters.h"

namespace {

constexpr char Separator[] = " \u00B7 ";
constexpr char PostingText[] = "Posting\u2026 ";
constexpr char FailedText[] = "Failed";
constexpr char StoppedText[] = "Stopped";
constexpr char OfText[] = " of ";
constexpr char CutShortText[] = ", cut short";
constexpr char SecondsText[] = " s";
constexpr char TimesText[] = " \u00D7 ";
constexpr char ShownPartText[] = ", top-left %1 \u00D7 %2 shown";
constexpr char FittedText[] = ", fitted to %1 \u00D7 %2";
constexpr char NoFramesText[] = ", no frames";
constexpr char Ellipsis[] = "\u2026";
// A status line may run to 16 KiB; the corner has room for a few words.
constexpr qsizetype MaxStatusCharacters = 40;

// The code and reason of a status line: control bytes as their pictures,
// then read as the Source page reads bytes.
QString ShownStatus(const std::string& statusLine) {
  const std::size_t blank = statusLine.find(' ');
  const std::string_view status =
      blank == std::string::npos ? std::string_view(statusLine) : std::string_view(statusLine).substr(blank + 1);
  const std::string visible = VisibleBytes(status, TBreaks::Visible);
  QString shown;
  AppendShownCharacters(visible.data(), visible.size(), shown);
  if (shown.size() > MaxStatusCharacters) shown = shown.left(MaxStatusCharacters) + QString::fromUtf8(Ellipsis);
  return shown;
}

// Tenths while a post runs (it changes ten times a second), hundredths after.
QString SecondsOf(std::chrono::milliseconds elapsed, bool running) {
  const long long ms = elapsed.count() < 0 ? 0 : elapsed.count();
  const long long step = running ? 100 : 10;
  const long long units = (ms + step / 2) / step;
  const long long perSecond = 1000 / step;
  const int width = running ? 1 : 2;
  return QString::number(units / perSecond) + QChar::fromLatin1('.') +
         QString::number(units % perSecond).rightJustified(width, QChar::fromLatin1('0')) +
         QString::fromLatin1(SecondsText);
}

QString PictureText(const TPictureFacts& picture) {
  QString text = QString::fromStdString(picture.Kind) + QChar::fromLatin1(' ') + QString::number(picture.Width) +
                 QString::fromUtf8(TimesText) + QString::number(picture.Height);
  if (picture.NoFrames) return text + QString::fromLatin1(NoFramesText);
  if (picture.PartWidth < picture.Width || picture.PartHeight < picture.Height)
    return text + QString::fromUtf8(ShownPartText).arg(picture.PartWidth).arg(picture.PartHeight);
  if (picture.ScreenWidth < picture.Width || picture.ScreenHeight < picture.Height)
    return text + QString::fromUtf8(FittedText).arg(picture.ScreenWidth).arg(picture.ScreenHeight);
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

QString Size(std::uint64_t bytes) { return QString::fromStdString(SizeText(bytes)); }

}  // namespace

TPostSummary SummaryOf(const TPostProgress& progress) {
  TPostSummary summary;
  if (!progress.Outcome) {
    summary.State = TCornerState::Posting;
    summary.BodyBytes = progress.Received;
    summary.ContentLength = progress.Announced;
    summary.Elapsed = progress.Elapsed;
    return summary;
  }
  const TPostOutcome& outcome = *progress.Outcome;
  static constexpr std::pair<TPostOutcomeKind, TCornerState> States[] = {
      {TPostOutcomeKind::Replied, TCornerState::Replied},
      {TPostOutcomeKind::Failed, TCornerState::Failed},
      {TPostOutcomeKind::Stopped, TCornerState::Stopped},
      {TPostOutcomeKind::NothingSent, TCornerState::NothingSent},
  };
  for (const auto& [kind, state] : States)
    if (kind == outcome.Kind) summary.State = state;
  summary.StatusLine = outcome.StatusLine;
  summary.BodyBytes = outcome.BodySize;
  summary.ContentLength = outcome.BodyAnnounced;
  summary.Elapsed = outcome.Elapsed;
  return summary;
}

QString CornerText(const TPostSummary& summary) {
  const QString seconds = SecondsOf(summary.Elapsed, summary.State == TCornerState::Posting);
  switch (summary.State) {
    case TCornerState::NotYet:
      return QString();
    case TCornerState::NothingSent:
      return QString::fromUtf8(PostTexts::NothingSent.data(), static_cast<qsizetype>(PostTexts::NothingSent.size()));
    case TCornerState::Failed:
      return Joined({QString::fromLatin1(FailedText), seconds});
    case TCornerState::Stopped:
      return Joined({QString::fromLatin1(StoppedText), seconds});
    case TCornerState::Posting: {
      QString received = Size(summary.BodyBytes);
      if (summary.ContentLength) received += QString::fromLatin1(OfText) + Size(*summary.ContentLength);
      return QString::fromUtf8(PostingText) + Joined({received, seconds});
    }
    case TCornerState::Replied: {
      QString body = Size(summary.BodyBytes);
      if (summary.ContentLength && summary.BodyBytes < *summary.ContentLength)
        body += QString::fromLatin1(OfText) + QString::fromStdString(GroupedCount(*summary.ContentLength)) +
                QString::fromLatin1(CutShortText);
      // The picture's facts come last: where the line is cut, the time stays.
      return Joined({ShownStatus(summary.StatusLine), body, seconds,
                     summary.Picture ? PictureText(*summary.Picture) : QString()});
    }
  }
  return QString();
}
