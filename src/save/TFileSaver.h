#pragma once
// Saves a file off the interface thread (WriteFileSafely on a thread of its
// own), one save at a time. A save that runs longer than half a second shows
// a progress box that does not hold up the window and can stop the save. A
// failure shows the standard error box with the system's reason. Going away
// during a save finishes it first (the thread is joined), so the target is
// never left half-written and no temporary file stays.
//
// The file dialog opens where the last save went, for as long as the saver
// lives (the window's run), and is injectable, so tests name a target
// without a modal dialog. Interface thread only.

#include "platform/TSharedBytes.h"
#include "save/SafeFileWriter.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QProgressDialog;
class QWidget;

// Asks where to save: the chosen path, or empty when the user declined.
using TSaveFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedName)>;
// Replaces the chooser; an empty one restores the standard file dialog.
void SetSaveFileChooser(TSaveFileChooser chooser);
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName);

class TFileSaver : public QObject {
public:
  static constexpr int ProgressAfterMs = 500;
  static constexpr char BusyText[] = "Another file is still being saved";
  static constexpr char ProgressText[] = "Saving %1\u2026";
  static constexpr char StopCaption[] = "Stop";

  explicit TFileSaver(QWidget* window);
  ~TFileSaver() override;

  bool Busy() const { return FThread.joinable(); }
  // Asks where to save `suggestedName`, in the folder of the last save;
  // empty when the user declined.
  QString Choose(QWidget* parent, const QString& caption, const QString& suggestedName) const;
  // Writes `target` from `produce`, which may read what `keepAlive` holds
  // until the save ends; `total` bytes are expected, for the progress.
  void Start(const QString& target, TByteProducer produce, std::uint64_t total, std::shared_ptr<const void> keepAlive);
  // Writes `bytes` as they are, straight from their block, which stays
  // alive (shared, never copied) until the save ends.
  void Start(const QString& target, TSharedBytes bytes);
  // The folder of the last save that succeeded; empty before the first.
  const QString& LastFolder() const { return FLastFolder; }

  // Called once each save has ended, after any error box (for tests).
  std::function<void(bool saved)> OnFinished;
  QProgressDialog* Progress() const { return FProgress; }

protected:
  void timerEvent(QTimerEvent* event) override;

private:
  using TSaveJob = std::function<void(const std::string& path, TSaveProgress& progress)>;
  void StartJob(const QString& target, TSaveJob job, std::uint64_t total);
  void Finished();

  QWidget* FWindow;
  TSaveProgress FState;
  std::uint64_t FTotal = 0;
  // Written by the save's thread before it posts Finished, read after the join.
  std::exception_ptr FFailure;
  bool FStopAsked = false;
  QElapsedTimer FElapsed;
  QBasicTimer FPoll;
  QProgressDialog* FProgress = nullptr;
  QString FTarget;
  QString FLastFolder;
  std::thread FThread;
};
