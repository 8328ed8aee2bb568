// The picture pane's paths on a desktop with a window manager: the picture's
// menu by keyboard with the focus handed out for real, and the box that a
// damaged JPEG raises at its first paint, measured in the frame the window
// manager gave it.
#include "PictureFixtures.h"
#include "PictureMenuKeys.h"
#include "ShownWindowTest.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int DamagedBoxWaitMs = 10000;
// What openbox puts in a dialog's title bar beside the caption (its default
// layout "NLIMC"): the window's icon and the iconify, maximise and close
// buttons, each a square as tall as the bar.
constexpr int TitleBarSquares = 4;

using DesktopPictureTest = ShownWindowTest;

TEST_F(DesktopPictureTest, PictureMenuKeysWithTheFocusHandedOutByTheWindowManager) {
  picture_menu_keys::RunPictureMenuKeyTable(*form, [this](const std::string& reply) { Deliver(reply); });
}

// The box of a JPEG whose scan is damaged has a short message under the
// application's title: the frame must hold the whole title beside the icon
// and the buttons, or the window manager cuts it to a few letters.
TEST_F(DesktopPictureTest, DamagedJpegBoxIsAsWideAsItsTitleBarNeeds) {
  struct TSeenBox {
    QString Caption, Text;
    QRect Frame, Client;
  };
  std::optional<TSeenBox> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (seen || !box || !box->isVisible() || QApplication::activeWindow() != box) return;
    // The frame is known once the window manager has reparented the box.
    if (box->frameGeometry() == box->geometry()) return;
    seen = TSeenBox{box->windowTitle(), {}, box->frameGeometry(), box->geometry()};
    for (QLabel* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) seen->Text = label->text();
    box->accept();
  });
  poll.start(20);
  Deliver(picture_fixtures::BrokenScanJpeg());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, DamagedBoxWaitMs)) << "no box came up";
  EXPECT_TRUE(seen->Text.startsWith(QString::fromUtf8("JPEG エラー #"))) << seen->Text.toStdString();
  QFont bold = QApplication::font();
  bold.setBold(true);
  const int caption = QFontMetrics(bold).horizontalAdvance(seen->Caption);
  const int titleBar = seen->Client.top() - seen->Frame.top();
  ASSERT_GT(titleBar, 0) << "the box has no title bar";
  const int needed = caption + TitleBarSquares * titleBar;
  EXPECT_GE(seen->Frame.width(), needed) << "the box is " << seen->Frame.width() << " px wide; its title \""
                                          << seen->Caption.toStdString() << "\" (" << caption << " px) and "
                                          << TitleBarSquares << " squares of " << titleBar << " px need " << needed;
}

}  // namespace
