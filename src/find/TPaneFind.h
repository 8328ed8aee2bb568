#pragma once
// Find in one text pane: the pane's find bar, made with the page and hidden
// below the pane, and the finder that ties the two, made the first time the
// find is used (opened, moved in, offered in the pane's menu). The finder's
// two threads and its measuring of the bar's count are then no part of the
// window's start; a key pressed at once still finds a bar to open, as the
// finder is made on the spot. Until then the pane's text changes need no
// finder: one made later starts from the text the pane holds.
// Interface thread only.

#include <memory>

class QWidget;
class TFindBar;
class TMemo;
class TMemoFinder;

class TPaneFind {
public:
  // `page` holds `memo`; the bar goes below it where the page has a layout.
  TPaneFind(QWidget& page, TMemo& memo);
  ~TPaneFind();
  TPaneFind(const TPaneFind&) = delete;
  TPaneFind& operator=(const TPaneFind&) = delete;

  TFindBar& Bar() const { return *FBar; }
  // Made at the first call.
  TMemoFinder& Finder();

private:
  TMemo& FMemo;
  TFindBar* FBar;  // owned by the page
  std::unique_ptr<TMemoFinder> FFinder;
};
