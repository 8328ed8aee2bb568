/*
 * Each opening builds a fresh menu from the pane's present state, runs it with exec and frees it
 * when exec returns. Two routes lead to Build: the pane's own context menu signal, and an event
 * filter on the tab bar that acts only while the image page is in front. What the filter handles
 * goes no further; other events pass on to the tab bar.
 */
#include "TPictureMenu.h"

#include "platform/TImage.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace {

// The keys that open a context menu from the keyboard: the Menu key, and
// Shift+F10 for keyboards without one (as on Windows and in GTK).
bool OpensContextMenu(const QKeyEvent& key) {
  // Qt sets the keypad flag by where a key sits, so it is masked out; Ctrl+Shift+F10 still fails
  // the exact comparison below.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) return true;
  return key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
}

}  // namespace

TPictureMenu::TPictureMenu(TImage& pane, QTabWidget& pages, QWidget& imagePage, TActions actions)
    : QObject(&pane), FPane(pane), FPages(pages), FImagePage(imagePage), FActions(std::move(actions)) {
  // Without this policy the pane would not emit the signal connected next.
  FPane.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&FPane, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Build()->exec(FPane.mapToGlobal(at)); });
  FPages.tabBar()->installEventFilter(this);
}

std::unique_ptr<QMenu> TPictureMenu::Build() {
  auto menu = std::make_unique<QMenu>(&FPane);
  FActions.AddSaveEntries(*menu);
  QAction* copy = menu->addAction(QString::fromUtf8(CopyImageCaption), this, [this] { FPane.CopyToClipboard(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(FPane.Picture().Graphic() != nullptr);
  menu->addSeparator();
  QAction* fit = menu->addAction(QString::fromUtf8(FitInPaneCaption));
  fit->setCheckable(true);
  fit->setChecked(FPane.FitInPane());
  // Connected after setChecked, so showing the present state does not call SetFitInPane.
  connect(fit, &QAction::toggled, this, [this](bool on) { FPane.SetFitInPane(on); });
  return menu;
}

void TPictureMenu::OpenFromTab() {
  QTabBar& tabs = *FPages.tabBar();
  const QRect tab = tabs.tabRect(tabs.currentIndex());
  Build()->exec(tabs.mapToGlobal(tab.bottomLeft()));
}

bool TPictureMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FPages.tabBar() || FPages.currentWidget() != &FImagePage) return false;
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (OpensContextMenu(key)) {
      OpenFromTab();
      return true;
    }
    if (key.matches(QKeySequence::Copy)) {
      FPane.CopyToClipboard();
      return true;
    }
  }
  // A context menu that the platform makes of the Menu key itself.
  if (event->type() == QEvent::ContextMenu && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    // A right click on the tab has the reason Mouse and falls through to the tab bar.
    OpenFromTab();
    return true;
  }
  return false;
}
