/*
 * Puts a hidden find bar on the page and makes its finder on demand.
 */
#include "find/TPaneFind.h"

#include "find/TFindBar.h"
#include "find/TMemoFinder.h"

#include <QLayout>
#include <QWidget>

TPaneFind::TPaneFind(QWidget& page, TMemo& memo) : FMemo(memo), FBar(new TFindBar(&page)) {
  FBar->hide();
  if (page.layout()) page.layout()->addWidget(FBar);
}

// Defaulted here because unique_ptr needs TMemoFinder complete to delete it.
TPaneFind::~TPaneFind() = default;

TMemoFinder& TPaneFind::Finder() {
  if (!FFinder) FFinder = std::make_unique<TMemoFinder>(FMemo, *FBar);
  return *FFinder;
}
