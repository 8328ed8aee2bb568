#pragma once
// The picture's menu: the window's save entries, "Copy image" and the
// checkable "Fit in pane". It opens on a right click in the picture pane and, since the
// pane takes no place in the tab order, from the keyboard on the page
// control's tab while the Image page is in front: the Menu key or Shift+F10.
// Ctrl+C there copies the picture, as the menu's entry does.
//
// Owned by the window; it acts on the pane and the page control it is given,
// which the window owns too and which outlive it.

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QTabWidget;
class QWidget;
class TImage;

class TPictureMenu : public QObject {
public:
  struct TActions {
    // Adds the save entries, the same as in the text pane's menu.
    std::function<void(QMenu&)> AddSaveEntries;
  };

  TPictureMenu(TImage& pane, QTabWidget& pages, QWidget& imagePage, TActions actions);

  // The menu as it opens now, entries enabled and checked as they stand.
  std::unique_ptr<QMenu> Build();

  static constexpr char CopyImageCaption[] = "Copy image";
  static constexpr char FitInPaneCaption[] = "Fit in pane";

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OpenFromTab();

  TImage& FPane;
  QTabWidget& FPages;
  QWidget& FImagePage;
  TActions FActions;
};
