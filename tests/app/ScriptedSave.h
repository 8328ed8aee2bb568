#pragma once
// A save as a test makes it: the dialog answered with a path of the test's
// choosing (TScriptedSaveDialog), and the saver watched for the save's end
// (TSaveWatch). Each undoes itself when it goes, however the test ends, so an
// assertion that returns early leaves no chooser behind and no callback
// pointing into a finished test's stack.
#include "save/TFileSaver.h"

#include <QString>
#include <QTest>

#include <optional>
#include <string>

// Answers every save dialog with `path` while it lives; keeps the name the
// window offered.
class TScriptedSaveDialog {
public:
  explicit TScriptedSaveDialog(const std::string& path) {
    SetSaveFileChooser([this, answer = QString::fromStdString(path)](QWidget*, const QString&, const QString& name) {
      Offered = name;
      return answer;
    });
  }
  ~TScriptedSaveDialog() { SetSaveFileChooser({}); }
  TScriptedSaveDialog(const TScriptedSaveDialog&) = delete;
  TScriptedSaveDialog& operator=(const TScriptedSaveDialog&) = delete;

  std::optional<QString> Offered;  // empty while no dialog was asked for
};

// How the saver's next save ended, while it lives.
class TSaveWatch {
public:
  explicit TSaveWatch(TFileSaver& saver) : FSaver(saver) {
    FSaver.OnFinished = [this](bool saved) { Saved = saved; };
  }
  ~TSaveWatch() { FSaver.OnFinished = nullptr; }
  TSaveWatch(const TSaveWatch&) = delete;
  TSaveWatch& operator=(const TSaveWatch&) = delete;

  bool WaitForEnd(int ms) {
    return QTest::qWaitFor([this] { return Saved.has_value(); }, ms);
  }
  // Ended, and the file written.
  bool Written() const { return Saved.value_or(false); }

  std::optional<bool> Saved;

private:
  TFileSaver& FSaver;
};
