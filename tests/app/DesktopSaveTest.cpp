// Saving through the real file dialog on a desktop with a window manager:
// Ctrl+S, the name typed into the dialog as a user types it, Enter, and
// "Yes" when the dialog asks whether to replace the file. What was there
// before keeps what the user set on it: a private file stays private, and a
// symbolic link stays a link with the file it leads to written.
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "platform/textview/TMemo.h"
#include "save/TFileSaver.h"
#include "ScriptedSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr int SaveDialogWaitMs = 10000;
constexpr int SaveDialogPollMs = 20;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays the user at the dialogs a save opens: types `typed` into the file
// dialog's name field and presses Enter, then answers "Yes" to the question
// whether to replace the file.
class TSaveDialogUser : public QObject {
public:
  explicit TSaveDialogUser(QString typed) : FTyped(std::move(typed)) {
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
    FPoll.start(SaveDialogPollMs);
  }
  bool Typed = false;
  bool Replaced = false;
  QString DialogFolder;  // where the dialog opened

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || QApplication::activeWindow() != modal) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!field || !field->hasFocus() || FEnterQueued) return;
      if (!Typed) {
        DialogFolder = dialog->directory().absolutePath();
        Typed = true;
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, FTyped);
      }
      // The field completes names of the folder in a list of its own, which
      // takes Enter first: closed as a user would, before Enter is pressed.
      if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible()) {
        completer->popup()->hide();
        return;
      }
      // Enter may open the question's own loop: pressed from outside this
      // poll, so the poll goes on meanwhile and can answer it.
      FEnterQueued = true;
      QTimer::singleShot(0, field, [this, field] {
        QTest::keyClick(field, Qt::Key_Return);
        FEnterQueued = false;
      });
    } else if (auto* question = qobject_cast<QMessageBox*>(modal); question && !Replaced) {
      QAbstractButton* yes = question->button(QMessageBox::Yes);
      if (!yes) return;
      Replaced = true;
      QTest::mouseClick(yes, Qt::LeftButton);
    }
  }

  QString FTyped;
  bool FEnterQueued = false;
  QTimer FPoll;
};

class DesktopSaveTest : public ShownWindowTest {
protected:
  void TearDown() override {
    ShownWindowTest::TearDown();
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  const std::string& Folder() {
    if (FFolder.empty()) {
      char pattern[] = "/tmp/desktop-save-dialog-XXXXXX";
      const char* made = mkdtemp(pattern);
      FFolder = made ? made : "";
    }
    return FFolder;
  }
  // Ctrl+S with the dialog answered by `user`; true once the file is written.
  bool SaveThroughTheDialog(const TSaveDialogUser& user) {
    TSaveWatch save(form->Saver());
    // The window manager may leave no window active once the dialogs have
    // gone; the user clicks the window first.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get(), SaveDialogWaitMs)) return false;
    form->memoHTML->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([&] { return form->memoHTML->hasFocus(); }, SaveDialogWaitMs)) return false;
    QTest::keyClick(form->memoHTML, Qt::Key_S, Qt::ControlModifier);
    const bool ended = save.WaitForEnd(SaveDialogWaitMs);
    return user.Typed && ended && *save.Saved;
  }

private:
  std::string FFolder;
};

mode_t ModeBits(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Each row: what is in the folder, the name typed, and where the bytes must
// land with which mode. The rows run in order in one window: the first types
// the whole path, the next only a name, in the folder the dialog opens in,
// which is where the first save went.
TEST_F(DesktopSaveTest, SavingOverAPrivateFileAndALinkThroughTheDialog) {
  struct Row {
    const char* why;
    std::string file;    // made with "old" and `mode`
    std::string link;    // a link to it, when not empty, typed instead of the file
    mode_t mode;
    bool typeWholePath;
  };
  const Row rows[] = {
      {"a private file stays private", "private.txt", "", 0600, true},
      {"a link stays a link, the file it leads to written, in another folder", "elsewhere/target.txt", "link.txt",
       0640, false},
  };
  const std::string folder = Folder();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(::mkdir((folder + "/elsewhere").c_str(), 0755), 0);
  const std::string reply("%PDF-1.4\r\n\0binary\r", 19);
  Deliver(reply);
  for (const Row& r : rows) {
    const std::string file = folder + "/" + r.file;
    { std::ofstream(file, std::ios::binary) << "old"; }
    ASSERT_EQ(::chmod(file.c_str(), r.mode), 0);
    if (!r.link.empty()) {
      ASSERT_EQ(::symlink(r.file.c_str(), (folder + "/" + r.link).c_str()), 0);
    }
    const std::string name = r.link.empty() ? r.file : r.link;
    TSaveDialogUser user(QString::fromStdString(r.typeWholePath ? folder + "/" + name : name));
    ASSERT_TRUE(SaveThroughTheDialog(user)) << r.why;
    EXPECT_TRUE(user.Replaced) << r.why << ": the dialog asked whether to replace it";
    if (!r.typeWholePath) {
      EXPECT_EQ(user.DialogFolder.toStdString(), folder) << r.why << ": where the last save went";
    }
    EXPECT_EQ(FileBytes(file), reply) << r.why;
    EXPECT_TRUE(S_ISREG(ModeBits(file))) << r.why;
    EXPECT_EQ(ModeBits(file) & 07777, r.mode) << r.why;
    if (!r.link.empty()) {
      EXPECT_TRUE(S_ISLNK(ModeBits(folder + "/" + r.link))) << r.why;
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink(folder + "/" + r.link, error).string(), r.file) << r.why;
    }
  }
}

}  // namespace
