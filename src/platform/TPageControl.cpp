/*
 * Switches the front page and carries keyboard focus along only if it was inside the page being
 * left, trying the new page's controls before the tab widget itself.
 */
#include "platform/TPageControl.h"

#include <QApplication>
#include <QTabWidget>

void SetActivePage(QTabWidget& pages, QWidget* page) {
  QWidget* previous = pages.currentWidget();
  if (previous == page) return;
  // Read before the switch, because hiding the old page can itself move the focus.
  QWidget* focus = QApplication::focusWidget();
  const bool focusInPrevious = previous && focus && (focus == previous || previous->isAncestorOf(focus));
  pages.setCurrentWidget(page);
  if (!focusInPrevious) return;
  // The first control of the new page that takes focus, else the tabs.
  QWidget* target = nullptr;
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
      target = w;
      break;
    }
    if (!page->isAncestorOf(w)) break;
  }
  if (target)
    target->setFocus(Qt::OtherFocusReason);
  else
    pages.setFocus(Qt::OtherFocusReason);
}
