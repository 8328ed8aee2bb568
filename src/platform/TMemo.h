#pragma once
// The memo: a read-only, word-wrapped, vertically scrolled text pane whose
// text is set as 8-bit bytes (UTF-8 here; invalid sequences show as U+FFFD).
// Setting the text:
//  1. line breaks are made uniform: CR LF, lone CR and lone LF each become
//     one CR LF (so LF CR is two breaks);
//  2. a result equal to the text held leaves selection and scroll alone;
//  3. otherwise the text up to its first zero byte replaces the pane's, and
//     the caret and view go back to the start.
// No character set named by the text is applied.

#include <QPlainTextEdit>

#include <string>

class TMemo : public QPlainTextEdit {
public:
  explicit TMemo(QWidget* parent = nullptr);

  void SetText(const std::string& bytes);
  // The text the pane holds, with CR LF line breaks.
  std::string Text() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The text held, each line break as LF alone.
  std::string FText;
};
