#include "platform/TMemo.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {

constexpr char LineBreak[] = "\r\n";

// The uniform text with each CR LF written as LF alone: one pass, and the
// form the editor takes. Uniform text has CR only in front of LF, so this is
// the same text, one to one.
std::string UniformLfBreaks(const std::string& bytes) {
  std::string out;
  out.resize(bytes.size());
  char* to = out.data();
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  while (from != end) {
    const char c = *from++;
    if (c == '\r') {
      if (from != end && *from == '\n') ++from;
      *to++ = '\n';
    } else {
      *to++ = c;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

std::string TMemo::Text() const {
  std::string out;
  out.reserve(FText.size());
  for (const char c : FText) {
    if (c == '\n')
      out += LineBreak;
    else
      out += c;
  }
  return out;
}

void TMemo::SetText(const std::string& bytes) {
  std::string uniform = UniformLfBreaks(bytes);
  // Compared before the cut below: a text with a zero byte differs from the
  // part of it the pane holds, and is set again.
  if (uniform == FText) return;
  // The pane's text ends at the first zero byte, as a C string would.
  const auto zero = uniform.find('\0');
  if (zero != std::string::npos) uniform.resize(zero);
  FText = std::move(uniform);
  // Invalid UTF-8 sequences become U+FFFD; no charset named by the text applies.
  setPlainText(QString::fromUtf8(FText.data(), static_cast<qsizetype>(FText.size())));
  // setPlainText already puts caret and view at the start; said again
  // because a text equal to the one shown would otherwise keep them.
  moveCursor(QTextCursor::Start);
  verticalScrollBar()->setValue(0);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  QPlainTextEdit::keyPressEvent(event);
  // The memo takes Enter: it must not reach the window's default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
}
