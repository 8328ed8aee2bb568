#pragma once
// The main window: the URL field, the parameter grid, the Post, Add and
// Delete buttons and the two reply pages. It owns the worker from FormCreate
// to FormDestroy and shows each reply the worker hands it (HandleReply).
// Layout, captions, accelerators and tab order come from Unit2.ui.

#include "platform/TAnchors.h"
#include "platform/TBusyCursor.h"
#include "platform/TSharedBytes.h"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TFileSaver;
class TFindBar;
class TImage;
class TMemo;
class TMemoFinder;
class TMemoryStream;
class TObject;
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

  // For the stop and for tests: the worker, or null.
  TSampleThread* Worker() const { return FWorker.get(); }

  // Find in the text pane (Ctrl+F); saving the last reply as it came (Ctrl+S),
  // or the text pane's text as shown.
  void FindInText();
  void SaveReplyAs();
  void SaveTextAs();
  TFindBar* FindBar() const { return FFindBar; }
  TMemoFinder& Finder() const { return *FFinder; }
  TFileSaver& Saver() const { return *FSaver; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Presses the button (or focuses the field) whose caption's accelerator
  // is `key`; false when no caption carries it.
  bool RunAcceleratorLetter(int key);
  // Keeps the shown reply's bytes for "Save reply as…" (none: empty).
  void KeepReplyBytes(const TSharedBytes& reply);

  std::unique_ptr<Ui::TForm1> FUi;
  TAnchors FAnchors;
  TBusyCursor FBusyCursor;
  std::unique_ptr<TSampleThread> FWorker;
  TFindBar* FFindBar = nullptr;  // on tabSource, below the text pane
  std::unique_ptr<TMemoFinder> FFinder;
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
};
