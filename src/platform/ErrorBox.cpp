#include "platform/ErrorBox.h"

#include "platform/Exception.h"
#include "platform/ApplicationTitle.h"
#include "platform/MainForm.h"
#include "platform/TScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace {

constexpr char UnknownExceptionText[] = "Unknown exception";
// A failure that carries no message still gets a box that says something.
constexpr char NoMessageText[] = "The operation failed without giving a reason";
constexpr QChar Ellipsis(0x2026);
// Laying out a message costs time in its length: no box needs more than this
// many characters of it.
constexpr qsizetype MaxBoxCharacters = 4096;
// A comfortable line and box height when the screen has room for them.
constexpr int MaxLineCharacters = 72;
constexpr int MaxShownLines = 24;
// Room left on the screen for the window manager's frame around the box.
constexpr int FrameAllowance = 64;
// Room in a title bar beside the caption, in heights of the title's text:
// the window's icon and up to three buttons (openbox keeps minimise and
// maximise beside close, whatever a dialog asks for), each a square a little
// taller than the text, and the padding between them.
constexpr int TitleBarAllowanceLines = 8;
// A window manager's title font is its own, often larger than the
// application's: the caption is measured a quarter wider than in ours.
constexpr int TitleFontAllowancePercent = 125;
// Where no screen is known, the box is made for the smallest usual one.
const QRect FallbackScreenArea(0, 0, 640, 480);

TErrorPresenter& Presenter() {
  static TErrorPresenter presenter;
  return presenter;
}

// The box as a dialog of its own rather than the toolkit's message box, whose
// label guesses rich text and sizes itself by the whole message.
//
// It is a dialog of the main window, not a window of its own: without an
// owner the window manager offers to minimise the box alone, after which the
// blocked main window ignores every click and key and nothing brings the box
// back. Owned, it asks for no minimise or maximise button, stays over the
// window, comes up centred on it, and goes and comes back with it: where a
// window manager keeps a minimise button on every dialog anyway (openbox),
// minimising the box takes the window along.
class TErrorDialog : public QDialog {
public:
  TErrorDialog(QWidget* owner, const QString& caption, const QString& text) : QDialog(owner, BoxWindowFlags) {
    setWindowTitle(caption);
    setModal(true);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize, iconSize));
    auto* message = new QLabel(this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(false);  // WrapErrorBoxText has broken the lines
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(message, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // What the box needs besides its text decides how much text fits.
    layout->activate();
    const QSize chrome = layout->totalMinimumSize();
    const QRect available = AvailableScreenArea(owner);
    const QFontMetrics metrics(message->font());
    const int widest = available.width() - FrameAllowance;
    const int width = std::min(metrics.averageCharWidth() * MaxLineCharacters, widest - chrome.width());
    const int lines = std::min(MaxShownLines, (available.height() - chrome.height() - FrameAllowance) /
                                                  std::max(1, metrics.lineSpacing()));
    message->setText(WrapErrorBoxText(text, message->font(), std::max(1, width), std::max(1, lines)));

    // A short message would make the box narrower than its caption, which
    // the window manager then cuts to a few letters and an ellipsis.
    int left = 0, right = 0;
    layout->getContentsMargins(&left, nullptr, &right, nullptr);
    buttons->setMinimumWidth(std::min(ErrorBoxTitleWidth(caption), widest) - left - right);
    CentreOver(owner);
  }

protected:
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    // A window manager that still offers to minimise the box alone (openbox
    // does, whatever the box asks for) takes the window along, so the
    // blocked window is never left on screen without its box.
    QWidget* owner = parentWidget();
    if (event->type() == QEvent::WindowStateChange && isMinimized() && owner && !owner->isMinimized())
      owner->showMinimized();
  }

private:
  static constexpr Qt::WindowFlags BoxWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

  // The toolkit's own placement guesses the frame and comes out a title
  // bar's height too high; the box gets the same frame as its owner.
  void CentreOver(QWidget* owner) {
    if (!owner) return;
    adjustSize();
    const QRect ownerFrame = owner->frameGeometry();
    QRect frame(QPoint(0, 0), size() + (ownerFrame.size() - owner->geometry().size()));
    frame.moveCenter(ownerFrame.center());
    move(TScreenFit::FitOnScreen(frame, AvailableScreenArea(owner)));
  }

  static QRect AvailableScreenArea(QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : FallbackScreenArea;
  }

};

// The box's owner: the main window while it is on screen.
QWidget* BoxOwner() {
  QWidget* owner = MainForm();
  return owner && owner->isVisible() ? owner : nullptr;
}

// The boxes asked for while one is open, oldest first.
std::deque<std::pair<std::string, std::string>>& WaitingBoxes() {
  static std::deque<std::pair<std::string, std::string>> waiting;
  return waiting;
}
bool BoxOpen = false;

void ShowModalBoxes(const std::string& caption, const std::string& text) {
  WaitingBoxes().emplace_back(caption, text);
  // A box asked for inside the open box's loop only joins the line: a second
  // modal loop there would stack the boxes and run code under the first.
  if (BoxOpen) return;
  BoxOpen = true;
  struct TClosed {
    ~TClosed() { BoxOpen = false; }
  } closed;
  while (!WaitingBoxes().empty()) {
    const auto [nextCaption, nextText] = WaitingBoxes().front();
    WaitingBoxes().pop_front();
    const std::unique_ptr<QDialog> box =
        MakeErrorBox(BoxOwner(), QString::fromStdString(nextCaption), QString::fromStdString(nextText));
    box->exec();
  }
}

qsizetype CutWithoutSplittingAPair(const QString& text, qsizetype length) {
  if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate()) --length;
  return length;
}

}  // namespace

int ErrorBoxTitleWidth(const QString& caption) {
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  return title.horizontalAdvance(caption) * TitleFontAllowancePercent / 100 + TitleBarAllowanceLines * title.height();
}

std::unique_ptr<QDialog> MakeErrorBox(QWidget* owner, const QString& caption, const QString& text) {
  return std::make_unique<TErrorDialog>(owner, caption, text);
}

QString WrapErrorBoxText(const QString& text, const QFont& font, int width, int maxLines) {
  const QString shown = text.left(CutWithoutSplittingAPair(text, MaxBoxCharacters));
  bool cut = shown.size() < text.size();
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
  QStringList paragraphs = shown.split(lineBreak);
  // A message that ends in a line break has no line after it to show.
  if (paragraphs.size() > 1 && paragraphs.back().isEmpty()) paragraphs.removeLast();
  QStringList lines;
  for (const QString& paragraph : paragraphs) {
    if (lines.size() >= maxLines) {
      cut = true;
      break;
    }
    if (paragraph.isEmpty()) {
      lines << QString();
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      if (lines.size() >= maxLines) {
        cut = true;
        break;
      }
      line.setLineWidth(width);
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
      lines << piece;
    }
    layout.endLayout();
    if (cut) break;
  }
  if (cut && !lines.isEmpty()) {
    const QFontMetricsF metrics(font);
    QString& last = lines.back();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + Ellipsis) > width)
      last.chop(last.size() >= 2 && last.at(last.size() - 1).isLowSurrogate() ? 2 : 1);
    last += Ellipsis;
  }
  return lines.join(QLatin1Char('\n'));
}

std::string ErrorBoxText(const std::string& message) {
  if (message.empty()) return ErrorBoxText(NoMessageText);
  // Byte comparison, as the box's own rule: "?" or "!" or a letter gets a
  // period, while "-" or "," or "." itself do not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
    return message + ".";
  return message;
}

void SetErrorPresenter(TErrorPresenter presenter) { Presenter() = std::move(presenter); }

void ShowErrorBox(const std::string& message) {
  const std::string caption = ApplicationTitle();
  const std::string text = ErrorBoxText(message);
  if (Presenter())
    Presenter()(caption, text);
  else
    ShowModalBoxes(caption, text);
}

void ShowException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox(UnknownExceptionText);
  }
}
