#pragma once
// The picture's menu from the keyboard, as one table that both the offscreen
// window tests and the desktop tests (a window manager handing out the
// focus) run: with the focus on the page control's tab, the Menu key and
// Shift+F10 open the picture's menu while the Image page is in front, and
// Ctrl+C there copies the picture as image/png.

#include "PictureFixtures.h"
#include "TPictureMenu.h"
#include "Unit2.h"
#include "platform/TImage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace picture_menu_keys {

constexpr int MenuWaitMs = 5000;

struct TOpenedMenu {
  std::vector<std::string> Entries;  // captions, separators left out
  std::vector<bool> Enabled;
  bool FitChecked = false;
};

// Presses the key on the focused widget and records the popup menu it opens,
// if any; then triggers the entry `trigger` (when given) and closes the menu.
inline std::optional<TOpenedMenu> PressAndRecordMenu(int key, Qt::KeyboardModifiers modifiers, const char* trigger) {
  std::optional<TOpenedMenu> opened;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible() || opened) return;
    opened.emplace();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      opened->Entries.push_back(action->text().toStdString());
      opened->Enabled.push_back(action->isEnabled());
      if (action->text() == QString::fromUtf8(TPictureMenu::FitInPaneCaption)) opened->FitChecked = action->isChecked();
      if (trigger && action->text() == QString::fromUtf8(trigger)) chosen = action;
    }
    if (chosen) chosen->trigger();
    menu->close();
  });
  poll.start(10);
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  // A menu opened by the key has been run and closed inside the click.
  QCoreApplication::processEvents();
  return opened;
}

// Puts the focus on the page control's tab. The offscreen platform has no
// window manager: when a popup closes there, nothing hands the activation
// back to the window, and under load the popup's own activation can even land
// after its close, leaving no window active. There the window is activated
// again; under a window manager (the desktop run) it must get it back itself.
inline bool FocusTheTab(QWidget& window, QTabBar& tabs) {
  const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  return QTest::qWaitFor(
      [&] {
        if (offscreen && !window.isActiveWindow()) window.activateWindow();
        if (window.isActiveWindow() && !tabs.hasFocus()) tabs.setFocus(Qt::TabFocusReason);
        return tabs.hasFocus();
      },
      MenuWaitMs);
}

// The whole table on `form`; `deliver` hands the window a reply.
inline void RunPictureMenuKeyTable(TForm1& form, const std::function<void(const std::string&)>& deliver) {
  using namespace picture_fixtures;
  const std::string text = "some text";
  struct Row {
    std::string reply;  // empty: none since start-up (Image page in front, no picture)
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* trigger;         // the entry to choose, or null
    std::vector<bool> enabled;   // of the menu's three entries; empty: no menu opens
    bool copied;                 // the picture is on the clipboard afterwards
    const char* why;
  };
  const Row rows[] = {
      {"", Qt::Key_Menu, Qt::NoModifier, nullptr, {false, false, true}, false,
       "no picture yet: the menu opens, nothing to save or copy, fit can be set ahead"},
      {AlphaPng(), Qt::Key_Menu, Qt::NoModifier, nullptr, {true, true, true}, false,
       "the Menu key on the tab opens the picture's menu, not the URL field's"},
      {AlphaPng(), Qt::Key_F10, Qt::ShiftModifier, nullptr, {true, true, true}, false,
       "Shift+F10 for keyboards without a Menu key"},
      {AlphaPng(), Qt::Key_C, Qt::ControlModifier, nullptr, {}, true, "Ctrl+C on the tab copies the picture"},
      {AlphaPng(), Qt::Key_Menu, Qt::NoModifier, TPictureMenu::CopyImageCaption, {true, true, true}, true,
       "the menu's Copy image"},
      {text, Qt::Key_Menu, Qt::NoModifier, nullptr, {}, false, "the Source page in front: the picture's menu stays shut"},
      {text, Qt::Key_C, Qt::ControlModifier, nullptr, {}, false, "nor does Ctrl+C copy a picture from there"},
  };
  const std::vector<std::string> entries = {"Save reply as\u2026", TPictureMenu::CopyImageCaption,
                                            TPictureMenu::FitInPaneCaption};
  QTabBar& tabs = *form.pageHTML->tabBar();
  for (const Row& r : rows) {
    if (!r.reply.empty()) deliver(r.reply);
    ASSERT_TRUE(FocusTheTab(form, tabs)) << r.why;
    QApplication::clipboard()->setText("kept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == "kept"; }, MenuWaitMs)) << r.why;
    const std::optional<TOpenedMenu> menu = PressAndRecordMenu(r.key, r.modifiers, r.trigger);
    if (r.enabled.empty()) {
      EXPECT_FALSE(menu && !menu->Entries.empty() && menu->Entries[0] == entries[0]) << r.why;
    } else {
      EXPECT_TRUE(menu.has_value()) << r.why;
      if (!menu) continue;
      EXPECT_EQ(menu->Entries, entries) << r.why;
      EXPECT_EQ(menu->Enabled, r.enabled) << r.why;
      EXPECT_FALSE(menu->FitChecked) << r.why << ": off by default";
    }
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool png = data && data->hasFormat("image/png");
    EXPECT_EQ(png, r.copied) << r.why;
    if (png) {
      const QImage copy = QImage::fromData(data->data("image/png"), "PNG");
      EXPECT_EQ(copy.size(), QSize(AlphaPngWidth, AlphaPngHeight)) << r.why;
    }
  }

  // Fit in pane from the menu: checked from then on, for later pictures too.
  deliver(AlphaPng());
  ASSERT_TRUE(FocusTheTab(form, tabs));
  PressAndRecordMenu(Qt::Key_Menu, Qt::NoModifier, TPictureMenu::FitInPaneCaption);
  EXPECT_TRUE(form.imgImage->FitInPane()) << "chosen from the menu";
  deliver(CheckerPng(4000, 100));
  ASSERT_TRUE(FocusTheTab(form, tabs));
  const std::optional<TOpenedMenu> again = PressAndRecordMenu(Qt::Key_Menu, Qt::NoModifier, nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->FitChecked) << "the menu shows it on, for the next picture too";
  EXPECT_EQ(form.imgImage->ShownPart().Shown.width(), form.imgImage->width()) << "a wide picture fits the pane's width";
  EXPECT_TRUE(form.imgImage->FitInPane());
  // The window's own focus widget: it holds even where offscreen has left no
  // window active.
  EXPECT_EQ(form.focusWidget(), &tabs) << "the pane still takes no focus";
}

}  // namespace picture_menu_keys
