// Faults once found in the window, each a row that sets up what showed it
// and says what is wrong, if anything: the error box's owner and size, the
// grid's columns under a vertical scroll bar, the cell editor opened twice,
// the window's least size, the focus on the default button, and glyphs for
// the grid's Japanese refusal text.

#include "ShownWindowTest.h"
#include "TWarningLog.h"
#include "Unit2.h"
#include "platform/ApplicationTitle.h"
#include "platform/ErrorBox.h"
#include "platform/TValueListEditor.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int FaultWaitMs = 5000;
// Enough rows that the grid, 78 pixels high, needs its vertical scroll bar.
constexpr int RowsPastTheView = 5;

// What a box looked like while it was up.
struct TShownBox {
  bool Seen = false;
  QWidget* Owner = nullptr;
  bool TransientForOwner = false;
  Qt::WindowFlags Flags;
  QRect Geometry;
  QString Caption;
  QString Text;
};

// Shows a real box (not a recorded one) for `message` and records it while
// it is up, then answers it.
TShownBox ShowRealBox(const std::string& message) {
  TShownBox shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || shown.Seen) return;
    shown.Seen = true;
    shown.Owner = box->parentWidget();
    shown.TransientForOwner = shown.Owner && box->windowHandle() &&
                              box->windowHandle()->transientParent() == shown.Owner->windowHandle();
    shown.Flags = box->windowFlags();
    shown.Geometry = box->geometry();
    shown.Caption = box->windowTitle();
    for (QLabel* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) shown.Text = label->text();
    box->accept();
  });
  poll.start(10);
  SetErrorPresenter({});
  ShowErrorBox(message);  // returns once answered
  return shown;
}

std::string Describe(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

class WindowFaults;

// One fault: the row's test name, why the row exists, and the check, which
// sets up what showed the fault and returns what is wrong, or nothing.
struct TWindowFault {
  const char* Name;
  const char* Why;
  std::string (WindowFaults::*Check)();
};

void PrintTo(const TWindowFault& fault, std::ostream* out) { *out << fault.Name; }

class WindowFaults : public ShownWindowTest, public ::testing::WithParamInterface<TWindowFault> {
public:
  static const std::vector<TWindowFault>& Rows();

protected:
  void TearDown() override {
    SetErrorPresenter({});
    ShownWindowTest::TearDown();
  }

  TValueListEditor& Grid() { return *form->vledtParam; }

  void ClickCell(int row, int column) {
    const QRect cell = Grid().visualRect(Grid().model()->index(row, column));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
  }

  // A grid of named rows, enough to show the vertical scroll bar.
  void FillRowsPastTheView() {
    for (int i = 1; i <= RowsPastTheView; ++i) Grid().AppendLine("r" + std::to_string(i) + "=");
    // The view lays its rows out, and decides on the scroll bar, from the loop.
    (void)QTest::qWaitFor([&] { return Grid().verticalScrollBar()->isVisible(); }, FaultWaitMs);
  }

  std::string BoxOwnedByTheWindow() {
    const TShownBox box = ShowRealBox("HTTP/1.1 404 Not Found");
    if (!box.Seen) return "no box came up";
    if (box.Owner != form.get()) return "the box is not a dialog of the main window";
    if (!box.TransientForOwner) return "the box is not transient for the main window";
    if (box.Flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
      return "the box asks for a minimise or maximise button";
    const QPoint offset = box.Geometry.center() - form->geometry().center();
    if (offset.manhattanLength() > 2) return "the box is not centred over the window: " + Describe(box.Geometry);
    return {};
  }

  std::string EmptyMessageStillReadsAndTheCaptionFits() {
    const TShownBox box = ShowRealBox("");
    if (!box.Seen) return "no box came up";
    if (box.Text.trimmed().isEmpty()) return "the box shows no text";
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int captionWidth = QFontMetrics(bold).horizontalAdvance(box.Caption);
    if (box.Caption != QString::fromStdString(ApplicationTitle())) return "the caption is not the title";
    // The title bar also holds the window's icon and close button.
    if (box.Geometry.width() < captionWidth + 2 * QFontMetrics(bold).height())
      return "the box is " + std::to_string(box.Geometry.width()) + " px wide, too narrow for its caption";
    return {};
  }

  std::string ValueColumnFitsUnderTheScrollBar() {
    FillRowsPastTheView();
    if (!Grid().verticalScrollBar()->isVisible()) return "five rows showed no vertical scroll bar";
    Grid().setFocus(Qt::OtherFocusReason);
    for (int row = 0; row < RowsPastTheView; ++row) {
      Grid().scrollTo(Grid().model()->index(row, 1));
      ClickCell(row, 1);
      const int filled = Grid().columnWidth(0) + Grid().columnWidth(1);
      if (filled != Grid().viewport()->width())
        return "the columns fill " + std::to_string(filled) + " of " + std::to_string(Grid().viewport()->width()) +
               " px after a click in row " + std::to_string(row + 1);
      if (Grid().horizontalScrollBar()->value() != 0 || Grid().visualRect(Grid().model()->index(row, 0)).left() != 0)
        return "the grid shifted sideways after a click in row " + std::to_string(row + 1);
    }
    return {};
  }

  std::string OneEditorPerClick() {
    FillRowsPastTheView();
    TWarningLog warnings;
    form->edtURL->setFocus(Qt::OtherFocusReason);  // the first click brings the focus into the grid
    for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}) {
      ClickCell(row, column);
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (!editor || !Grid().isAncestorOf(editor)) return "no editor open after a click";
    }
    QApplication::processEvents();
    for (const std::string& line : warnings.Lines)
      if (line.find("editing failed") != std::string::npos) return "Qt printed: " + line;
    return {};
  }

  std::string LeastSizeKeepsControlsApart() {
    const QSize least = form->minimumSize();
    if (least.width() > 443 || least.height() > 382) return "the least size is larger than the designed size";
    form->resize(150, 120);
    QApplication::processEvents();
    if (form->size() != least) return "the window shrank below its least size";
    const std::vector<QWidget*> controls = {form->lblURL, form->edtURL, form->btnGet, form->pageHTML,
                                            form->vledtParam, form->btnAdd, form->btnDelete};
    // The controls that shrink with the window keep their own least size.
    for (QWidget* stretched : {static_cast<QWidget*>(form->edtURL), static_cast<QWidget*>(form->vledtParam),
                               static_cast<QWidget*>(form->pageHTML)}) {
      const QSize hint = stretched->minimumSizeHint();
      if (stretched->width() < hint.width() || stretched->height() < hint.height())
        return stretched->objectName().toStdString() + " is below its least size";
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (!form->rect().contains(controls[i]->geometry()))
        return controls[i]->objectName().toStdString() + " leaves the window";
      for (std::size_t j = i + 1; j < controls.size(); ++j)
        if (controls[i]->geometry().intersects(controls[j]->geometry()))
          return controls[i]->objectName().toStdString() + " overlaps " + controls[j]->objectName().toStdString();
    }
    return {};
  }

  std::string FocusShowsOnTheDefaultButton() {
    form->btnAdd->setFocus(Qt::TabFocusReason);  // the focus elsewhere, Post drawn as the default
    QApplication::processEvents();
    const QImage without = form->btnGet->grab().toImage();
    form->btnGet->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (!form->btnGet->hasFocus()) return "Post did not take the focus";
    const QImage with = form->btnGet->grab().toImage();
    if (with == without) return "Post looks the same with the focus as without it";
    return {};
  }

  std::string JapaneseGlyphsInstalled() {
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
      return "no font with Japanese glyphs (scripts/install-deps.sh)";
    return {};
  }
};

const std::vector<TWindowFault>& WindowFaults::Rows() {
  static const std::vector<TWindowFault> rows = {
      // A box of its own floats free of the window, with buttons no message box has.
      {"BoxOwnedByTheWindow",
       "a failure's box is a dialog of the window: no minimise or maximise button, centred over it",
       &WindowFaults::BoxOwnedByTheWindow},
      // A failure can carry no message, and a box sized to no text is narrower than its caption.
      {"EmptyMessageStillReadsAndTheCaptionFits",
       "a failure without a message shows a readable text in a box wide enough for its caption",
       &WindowFaults::EmptyMessageStillReadsAndTheCaptionFits},
      // The scroll bar takes its width from the viewport, so the columns must fit again when it shows.
      {"ValueColumnFitsUnderTheScrollBar",
       "with a vertical scroll bar the Value column takes the rest of the client width and the grid never shifts",
       &WindowFaults::ValueColumnFitsUnderTheScrollBar},
      // A click both selects and starts editing, which can open the editor twice ("editing failed").
      {"OneEditorPerClick", "a click into a cell opens its editor once, with no failed second open",
       &WindowFaults::OneEditorPerClick},
      // The controls keep to the window's edges by anchors, which let them overlap below the designed size.
      {"LeastSizeKeepsControlsApart", "at its least size, no larger than the designed size, no two controls overlap",
       &WindowFaults::LeastSizeKeepsControlsApart},
      // Where a style draws the default button and the focus alike, a keyboard user cannot see the focus.
      {"FocusShowsOnTheDefaultButton", "the focus on Post shows, though Post is drawn as the default button",
       &WindowFaults::FocusShowsOnTheDefaultButton},
      // The refusal of '=' in a name is Japanese text, which a fresh Debian shows as empty squares.
      {"JapaneseGlyphsInstalled", "a font with Japanese glyphs is installed for the refusal of '=' in a name",
       &WindowFaults::JapaneseGlyphsInstalled},
  };
  return rows;
}

// Each row is a test of its own on a fresh window: a row that fails is
// named in the test's name, and the window one row leaves behind never
// reaches the next.
INSTANTIATE_TEST_SUITE_P(Rows, WindowFaults, ::testing::ValuesIn(WindowFaults::Rows()),
                         [](const ::testing::TestParamInfo<TWindowFault>& row) { return std::string(row.param.Name); });

TEST_P(WindowFaults, StaysMended) {
  const TWindowFault& fault = GetParam();
  EXPECT_EQ((this->*fault.Check)(), "") << fault.Why;
}

}  // namespace
