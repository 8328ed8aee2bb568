#pragma once
// Bringing a page of a tab widget to the front as the window relies on it:
// nothing happens when the page is already in front; keyboard focus inside
// the page going to the back moves to the page coming to the front.

class QTabWidget;
class QWidget;

void SetActivePage(QTabWidget& pages, QWidget* page);
