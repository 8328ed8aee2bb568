#pragma once
// The corner line: on the tabs' row of the reply pages, whatever page is in
// front, one line of plain text that says how the last post went
// (CornerText), and a Stop button beside it while a post runs. The text is
// cut with "…" to the room there is; a screen reader gets it whole, as the
// line's name, and hears each change. The button takes no focus, so the
// window's tab order stays as designed; Escape is the keyboard's Stop
// (TEscapeStop).
//
// While a post runs, the time goes on between progress reports: the line
// counts on from the last summary it was given, ten times a second.
// Interface thread only.

#include "exchange/CornerText.h"
#include "pictures/PictureKinds.h"
#include "platform/TImage.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QToolButton;

class TCornerLine : public QWidget {
public:
  static constexpr char StopCaption[] = "Stop";
  static constexpr char StopToolTip[] = "Stop the post (Esc)";
  static constexpr int TickMs = 100;

  explicit TCornerLine(QWidget* parent = nullptr);

  void Show(const TPostSummary& summary);
  // A post has begun: Stop is offered at once, before its first report.
  void PostBegan() { ShowProgress(TPostProgress()); }
  // A progress report of the worker; the first of a post forgets the last
  // post's picture.
  void ShowProgress(const TPostProgress& progress);
  // The post's reply went to the panes, after the post's outcome: a picture
  // of this kind with what the pane shows of it and whether it has no frame
  // to draw, or text.
  void PictureShown(const TPictureKind& kind, const TImage::TShownPart& part, bool noFrames);
  void TextShown();
  // The pane shows another part of the picture (resized, fitted).
  void ShownPartChanged(const TImage::TShownPart& part);
  const TPostSummary& Summary() const { return FSummary; }
  bool Posting() const { return FSummary.State == TCornerState::Posting; }
  // The whole text, however much of it the line has room for.
  QString Text() const { return FText; }

  // The Stop button was pressed.
  std::function<void()> OnStop;

  QLabel* Line() const { return FLine; }
  QToolButton* StopButton() const { return FStop; }

  // As wide as the text and the button need, within the room the tabs leave
  // on their row when the line sits in a tab widget's corner.
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  void ShowText();
  void FitText();
  void ShowPicture(std::optional<TPictureFacts> picture);
  void ShowPictureFacts(std::string kind, const TImage::TShownPart& part, bool noFrames);

  TPostSummary FSummary;
  // Of the post shown: its picture, and whether it is still under way by
  // the progress reports.
  std::optional<TPictureFacts> FPicture;
  bool FPostOpen = false;
  QElapsedTimer FSinceSummary;
  QBasicTimer FTick;
  QString FText;
  QLabel* FLine;
  QToolButton* FStop;
};
