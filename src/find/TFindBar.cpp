/*
 * Turns typing, key presses and resizes into three callbacks and a fitted status label. Edits of
 * the field or the box go out through OnNeedleChanged, while an event filter on both turns Enter
 * and Escape into OnMove and OnClose. SetStatus keeps the full text in FStatus, and ShowStatus
 * derives the label from it, so a change of width or font can cut the text afresh from the whole.
 */
#include "find/TFindBar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// The field's background while nothing matches.
const QColor NoMatchBackground(255, 204, 204);
constexpr int BarMargin = 2;
constexpr int BarSpacing = 6;
// The count never takes more of the bar than this, so the field keeps room
// to type in; a status longer than its room is cut short, whole in its tip.
constexpr int CountShareOfBarPercent = 40;

}  // namespace

TFindBar::TFindBar(QWidget* parent)
    : QWidget(parent), FField(new QLineEdit(this)), FMatchCase(new QCheckBox(this)), FCount(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(BarMargin, BarMargin, BarMargin, BarMargin);
  row->setSpacing(BarSpacing);
  row->addWidget(FField, 1);
  row->addWidget(FMatchCase);
  row->addWidget(FCount);
  FField->setAccessibleName(QString::fromLatin1(FieldName));
  FField->setClearButtonEnabled(false);
  FMatchCase->setText(QString::fromLatin1(MatchCaseCaption));
  FMatchCase->setAccessibleName(QString::fromLatin1(MatchCaseName));
  FCount->setAccessibleName(QString::fromLatin1(CountName));
  FCount->setTextFormat(Qt::PlainText);
  // Keys go to whichever child has the focus, so the filter sits on both; on the bar alone it
  // would see them too late or not at all.
  FField->installEventFilter(this);
  FMatchCase->installEventFilter(this);
  connect(FField, &QLineEdit::textChanged, this, [this] {
    if (OnNeedleChanged) OnNeedleChanged();
  });
  connect(FMatchCase, &QCheckBox::toggled, this, [this] {
    if (OnNeedleChanged) OnNeedleChanged();
  });
}

QString TFindBar::Needle() const { return FField->text(); }
bool TFindBar::MatchCase() const { return FMatchCase->isChecked(); }
QString TFindBar::Status() const { return FStatus; }

void TFindBar::FocusField() {
  FField->setFocus(Qt::ShortcutFocusReason);
  FField->selectAll();
}

void TFindBar::ReserveStatusRoom(const QStringList& widest) {
  FWidestStatus = widest;
  FitStatusRoom();
}

// What the label spends around its text. FitStatusRoom adds it to get a label width and ShowStatus
// takes it off again to get the text's room, so both must use the same figure.
int TFindBar::CountFrame() const {
  return 2 * FCount->margin() + FCount->contentsMargins().left() + FCount->contentsMargins().right();
}

// Fixes the label at the widest reserved text or 40 percent of the bar, whichever is less: in a
// bar 400 wide, a text needing 200 gets 160. Does nothing until texts have been reserved.
void TFindBar::FitStatusRoom() {
  if (FWidestStatus.isEmpty()) return;
  const QFontMetrics metrics(FCount->font());
  int widest = 0;
  for (const QString& text : FWidestStatus) widest = std::max(widest, metrics.horizontalAdvance(text));
  const int room = std::min(widest + CountFrame(), width() * CountShareOfBarPercent / 100);
  // Set only on a real change, as setting it asks the layout to run again, and this is called from
  // resizeEvent.
  if (FCount->minimumWidth() != room || FCount->maximumWidth() != room) FCount->setFixedWidth(room);
  ShowStatus();
}

void TFindBar::ShowStatus() {
  const int room = FCount->minimumWidth() - CountFrame();
  const QString shown =
      FWidestStatus.isEmpty() ? FStatus : QFontMetrics(FCount->font()).elidedText(FStatus, Qt::ElideRight, room);
  FCount->setText(shown);
  FCount->setToolTip(shown == FStatus ? QString() : FStatus);
}

void TFindBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitStatusRoom();
}

void TFindBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitStatusRoom();
}

void TFindBar::SetStatus(const QString& text, bool noMatch) {
  QPalette palette = FField->palette();
  // The default palette gives the normal colour back; the field's own may still hold the red.
  palette.setColor(QPalette::Base, noMatch ? NoMatchBackground : QPalette().color(QPalette::Base));
  FField->setPalette(palette);
  // Comes after the colour, since the same text may arrive with a different noMatch.
  if (text == FStatus) return;
  FStatus = text;
  ShowStatus();
  // The count's name carries the count, so a reader announces the change.
  FCount->setAccessibleName(text.isEmpty() ? QString::fromLatin1(CountName)
                                           : QString::fromLatin1(CountName) + QStringLiteral(": ") + text);
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(FCount, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Enter moves from the field and from the box alike, and never presses the window's default button.
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!enter && key->key() != Qt::Key_Escape) return QWidget::eventFilter(watched, event);
  // Qt sends this ahead of the key press. Accepting it makes the key arrive as a plain KeyPress,
  // and the callbacks run then, once for each press.
  if (event->type() == QEvent::ShortcutOverride) {
    // The field takes these before any shortcut of the window does.
    event->accept();
    return true;
  }
  if (enter) {
    if (OnMove) OnMove(!(key->modifiers() & Qt::ShiftModifier));
  } else if (OnClose) {
    OnClose();
  }
  return true;
}
