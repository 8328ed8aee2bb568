#include "exchange/TCornerLine.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimerEvent>

#include <algorithm>
#include <cctype>

namespace {
// Kept free between the last tab and the line, so they never touch.
constexpr int RoomBesideTabs = 8;
}  // namespace

TCornerLine::TCornerLine(QWidget* parent) : QWidget(parent), FLine(new QLabel(this)), FStop(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FLine, 1);
  layout->addWidget(FStop);
  FLine->setTextFormat(Qt::PlainText);  // the status line is outside input
  FLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FLine->setMinimumWidth(0);
  FLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FStop->setText(QString::fromLatin1(StopCaption));
  FStop->setToolTip(QString::fromLatin1(StopToolTip));
  FStop->setFocusPolicy(Qt::NoFocus);
  FStop->hide();
  connect(FStop, &QToolButton::clicked, this, [this] {
    if (OnStop) OnStop();
  });
}

void TCornerLine::Show(const TPostSummary& summary) {
  FSummary = summary;
  FSinceSummary.start();
  if (Posting())
    FTick.start(TickMs, this);
  else
    FTick.stop();
  FStop->setVisible(Posting());
  ShowText();
}

void TCornerLine::ShowProgress(const TPostProgress& progress) {
  if (!FPostOpen) FPicture.reset();
  FPostOpen = !progress.Outcome;
  TPostSummary summary = SummaryOf(progress);
  summary.Picture = FPicture;
  Show(summary);
}

void TCornerLine::PictureShown(const TPictureKind& kind, const TImage::TShownPart& part, bool noFrames) {
  // The kind as its file name ending says it: "GIF", "JPG", "PNG".
  std::string name(kind.Extension);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ShowPictureFacts(std::move(name), part, noFrames);
}

void TCornerLine::ShowPictureFacts(std::string kind, const TImage::TShownPart& part, bool noFrames) {
  TPictureFacts facts;
  facts.Kind = std::move(kind);
  facts.Width = part.Natural.width();
  facts.Height = part.Natural.height();
  facts.PartWidth = part.Region.width();
  facts.PartHeight = part.Region.height();
  facts.ScreenWidth = part.Shown.width();
  facts.ScreenHeight = part.Shown.height();
  facts.NoFrames = noFrames;
  ShowPicture(std::move(facts));
}

void TCornerLine::TextShown() { ShowPicture(std::nullopt); }

void TCornerLine::ShownPartChanged(const TImage::TShownPart& part) {
  if (FPicture) ShowPictureFacts(FPicture->Kind, part, FPicture->NoFrames);
}

void TCornerLine::ShowPicture(std::optional<TPictureFacts> picture) {
  FPicture = std::move(picture);
  TPostSummary summary = FSummary;
  summary.Picture = FPicture;
  Show(summary);
}

void TCornerLine::ShowText() {
  TPostSummary shown = FSummary;
  if (Posting()) shown.Elapsed += std::chrono::milliseconds(FSinceSummary.elapsed());
  const QString text = CornerText(shown);
  if (text == FText) return;
  FText = text;
  // A screen reader gets the whole text as the line's name, and hears it
  // change; the label may show it cut.
  FLine->setAccessibleName(FText);
  // A tip that looks like markup would be read as markup: this one is
  // always markup, with the text escaped in it.
  FLine->setToolTip(FText.isEmpty() ? QString()
                                    : QStringLiteral("<qt>") + FText.toHtmlEscaped() + QStringLiteral("</qt>"));
  FitText();
  updateGeometry();
}

void TCornerLine::FitText() { FLine->setText(FLine->fontMetrics().elidedText(FText, Qt::ElideRight, FLine->width())); }

QSize TCornerLine::sizeHint() const {
  QSize wanted = QWidget::sizeHint();
  const int textWidth = FLine->fontMetrics().horizontalAdvance(FText) + 2 * FLine->margin();
  const int buttonWidth = !FStop->isHidden() ? FStop->sizeHint().width() + layout()->spacing() : 0;
  wanted.setWidth(textWidth + buttonWidth);
  if (const auto* pages = qobject_cast<const QTabWidget*>(parentWidget())) {
    const int room = pages->width() - pages->tabBar()->sizeHint().width() - RoomBesideTabs;
    wanted.setWidth(std::max(0, std::min(wanted.width(), room)));
  }
  return wanted;
}

void TCornerLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitText();
}

void TCornerLine::timerEvent(QTimerEvent* event) {
  if (event->timerId() != FTick.timerId()) return QWidget::timerEvent(event);
  ShowText();
}
