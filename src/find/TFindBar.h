#pragma once
// The find bar: a one-line find field, a "Match case" box and the count, in
// one row. It knows nothing of what is searched: it reports edits, moves and
// closing, and shows what it is told. Enter and Shift+Enter ask for the next
// and previous match (and never reach the window's default button); Escape
// asks to close. The field turns a soft red while told there is no match. A
// screen reader hears the count whenever it changes.

#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

class TFindBar : public QWidget {
public:
  static constexpr char FieldName[] = "Find";
  static constexpr char MatchCaseCaption[] = "&Match case";  // Alt+M
  static constexpr char MatchCaseName[] = "Match case";
  static constexpr char CountName[] = "Matches";

  explicit TFindBar(QWidget* parent = nullptr);

  // Each is called on the interface thread; empty ones are skipped.
  std::function<void()> OnNeedleChanged;  // the field's text or the case box changed
  std::function<void(bool forward)> OnMove;
  std::function<void()> OnClose;

  QString Needle() const;
  bool MatchCase() const;
  void FocusField();
  void SetStatus(const QString& text, bool noMatch);
  // Gives the count the width of the widest of these texts, or a share of
  // the bar if that is less, so that the field keeps its width whatever the
  // count reads; a status longer than that is cut short, whole in its tip
  // and in the name a screen reader reads.
  void ReserveStatusRoom(const QStringList& widest);
  QString Status() const;

  QLineEdit* Field() const { return FField; }
  QCheckBox* MatchCaseBox() const { return FMatchCase; }
  QLabel* CountLabel() const { return FCount; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void FitStatusRoom();
  void ShowStatus();
  int CountFrame() const;

  QStringList FWidestStatus;
  QString FStatus;
  QLineEdit* FField;
  QCheckBox* FMatchCase;
  QLabel* FCount;
};
