#include "platform/TMemo.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {
constexpr char LineBreak[] = "\r\n";
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

std::string TMemo::UniformLineBreaks(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += LineBreak;
    } else if (c == '\n') {
      out += LineBreak;
    } else {
      out += c;
    }
  }
  return out;
}

void TMemo::SetText(const std::string& bytes) {
  std::string uniform = UniformLineBreaks(bytes);
  if (uniform == FText) return;
  // The pane's text ends at the first zero byte, as a C string would.
  const auto zero = uniform.find('\0');
  if (zero != std::string::npos) uniform.resize(zero);
  FText = std::move(uniform);
  QString shown = QString::fromUtf8(FText.data(), static_cast<qsizetype>(FText.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setPlainText(shown);  // caret and view to the start
  moveCursor(QTextCursor::Start);
  verticalScrollBar()->setValue(0);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  QPlainTextEdit::keyPressEvent(event);
  // The memo takes Enter: it must not reach the window's default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
}
