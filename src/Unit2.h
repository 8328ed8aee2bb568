#pragma once
// The main window: the URL field, the parameter grid, the Post, Add and
// Delete buttons and the two reply pages. It owns the worker from FormCreate
// to FormDestroy and shows each reply the worker hands it (HandleReply).
// Layout, captions, accelerators and tab order come from Unit2.ui.

#include "platform/TAnchors.h"
#include "platform/TBusyCursor.h"
#include "platform/TSharedBytes.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TCornerLine;
class TExchangePage;
class TFileSaver;
class TFindBar;
class TImage;
class TMemo;
class TMemoFinder;
class TMemoryStream;
class TPaneFind;
class TObject;
struct TPostProgress;
class TSampleThread;
class TValueListEditor;

namespace Ui {
class TForm1;
}
namespace PageAdvice {
class TCollapseToHugePages;
}

class TForm1 : public QWidget {
public:
  static constexpr int DesignLeft = 420;
  static constexpr int DesignTop = 410;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, built from the form description (owned by the window).
  QLabel* lblURL;
  QLineEdit* edtURL;
  QPushButton* btnGet;
  QTabWidget* pageHTML;
  QWidget* tabSource;
  TMemo* memoHTML;
  QWidget* tabImage;
  TImage* imgImage;
  QWidget* tabHeaders;
  TMemo* memoExchange;
  TValueListEditor* vledtParam;
  QPushButton* btnAdd;
  QPushButton* btnDelete;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void btnGetClick(TObject* Sender);
  void btnAddClick(TObject* Sender);
  void btnDeleteClick(TObject* Sender);
  void HandleReply(TObject* Sender, TMemoryStream& Stream);
  // The busy pointer while a post is under way.
  void HandlePostState(TObject* Sender, bool Posting);
  // The post's progress and record: the corner line and the Headers page.
  void HandleProgress(TObject* Sender, const TPostProgress& Progress);
  // Stop and Escape: ends the post under way; false when none runs.
  bool StopPost();

  // For the stop and for tests: the worker, or null.
  TSampleThread* Worker() const { return FWorker.get(); }

  // Find in the text pane (Ctrl+F); saving the last reply as it came (Ctrl+S),
  // or the text pane's text as shown.
  void FindInText();
  void SaveReplyAs();
  void SaveTextAs();
  TFindBar* FindBar() const;
  // Made at the first call (TPaneFind).
  TMemoFinder& Finder() const;
  TFileSaver& Saver() const { return *FSaver; }

  // What happened on the wire: the corner line on the tabs' row (with Stop)
  // and the Headers page.
  TCornerLine& CornerLine() const { return *FCornerLine; }
  TExchangePage& ExchangePage() const { return *FExchangePage; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Presses the button (or focuses the field) whose caption's accelerator
  // is `key`; false when no caption carries it.
  bool RunAcceleratorLetter(int key);
  // Keeps the shown reply's bytes for "Save reply as…" (none: empty).
  // A large reply kept is collapsed into huge pages from `collapseAfter` on
  // (PageAdvice::TCollapseToHugePages).
  void KeepReplyBytes(const TSharedBytes& reply, std::chrono::milliseconds collapseAfter);
  // The finder of the Headers page while it is in front, else the text pane's.
  TMemoFinder& FrontFinder() const;

  std::unique_ptr<Ui::TForm1> FUi;
  TAnchors FAnchors;
  TBusyCursor FBusyCursor;
  std::unique_ptr<TSampleThread> FWorker;
  std::unique_ptr<TPaneFind> FSourceFind;  // its bar on tabSource, below the text pane
  std::unique_ptr<TFileSaver> FSaver;
  // The shown reply's bytes as received, for "Save reply as…": the reply
  // buffer's own block (shared with a picture), never a copy; empty before
  // the first reply.
  TSharedBytes FReplyBytes;
  // A large reply is collapsed into huge pages while it is kept, so that the
  // next reply or the program's end frees it fast. After FReplyBytes, so
  // that it stops first.
  std::unique_ptr<PageAdvice::TCollapseToHugePages> FReplyCollapse;
  // The URL of the last Post, and the one the shown reply came from, which
  // the save's name comes from.
  std::string FPostedURL;
  std::string FReplyURL;
  TCornerLine* FCornerLine = nullptr;  // in pageHTML's corner, owned by it
  std::unique_ptr<TExchangePage> FExchangePage;
};
