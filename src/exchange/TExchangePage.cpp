#include "exchange/TExchangePage.h"

#include "find/TFindBar.h"
#include "http/record/ExchangeRecordText.h"
#include "find/TMemoFinder.h"
#include "platform/textview/HeldText.h"
#include "platform/textview/TMemo.h"
#include "save/TFileSaver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

TExchangePage::TExchangePage(QWidget& page, TMemo& memo, TFileSaver& saver)
    : FPage(page), FMemo(memo), FSaver(saver), FFind(page, memo) {
  FMemo.setAccessibleName(QString::fromLatin1(PaneName));
  FMemo.OnContextMenu = [this](QMenu& menu) {
    menu.addSeparator();
    Finder().AddMenuEntries(menu);
    menu.addSeparator();
    QAction* save = menu.addAction(QString::fromUtf8(SaveCaption), [this] { SaveAs(); });
    save->setEnabled(FMemo.Lines().Size() != 0);
    QAction* copy = menu.addAction(QString::fromLatin1(CopyCurlCaption), [this] { CopyCurlCommand(); });
    copy->setToolTip(QString::fromLatin1(CopyCurlToolTip));
    menu.setToolTipsVisible(true);
    if (!FFirstRequest) {
      copy->setEnabled(false);
      return;
    }
    // A request no command can send is said at once, in the entry's tip,
    // rather than in a box after the click.
    try {
      (void)CurlCommandFor(*FFirstRequest);
    } catch (const ECurlCommandRefused& refused) {
      copy->setEnabled(false);
      copy->setToolTip(QString::fromStdString(refused.Message()));
    }
  };
}

TExchangePage::~TExchangePage() = default;

void TExchangePage::Show(std::string_view text, std::optional<TWireRequest> firstRequest) {
  FFirstRequest = std::move(firstRequest);
  FMemo.SetText(text);
}

void TExchangePage::ShowRecord(const TExchangeRecord& record) {
  Show(ExchangeRecordText(record), FirstRequestOf(record));
}

std::string TExchangePage::CurlCommand() const {
  if (!FFirstRequest) return std::string();
  return CurlCommandFor(*FFirstRequest);
}

void TExchangePage::CopyCurlCommand() const {
  const std::string command = CurlCommand();
  if (command.empty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(command));
}

void TExchangePage::Find() { Finder().Open(); }

void TExchangePage::SaveAs() {
  const QString path = FSaver.Choose(&FPage, QString::fromLatin1(SaveTitle), QString::fromLatin1(SuggestedName));
  if (path.isEmpty()) return;
  // As the Source page's text is saved: the text as the page holds it, each
  // break as CR LF, its bytes kept alive for the save.
  const TTextLines& lines = FMemo.Lines();
  std::shared_ptr<const char[]> bytes = lines.SharedData();
  FSaver.Start(path, ProduceCrLfText(bytes.get(), lines.Size()), HeldTextLength(lines, PaneLineBreak), bytes);
}
