/*
 * Runs a save on a thread of its own while the interface thread follows it. Both Start forms wrap
 * their bytes in a job for StartJob; a timer then reads the atomic counter in FState for the
 * progress box, whose stop button sets a flag there. The thread's last act is to queue Finished,
 * which joins it, clears up and reports the result on the interface thread.
 */
#include "save/TFileSaver.h"

#include "platform/Delivery.h"
#include "platform/ErrorBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimerEvent>

namespace {

constexpr int PollIntervalMs = 100;
constexpr int ProgressSteps = 1000;

// Held in a function so that it is built on first use; while it is empty, Qt's own dialog is used.
TSaveFileChooser& Chooser() {
  static TSaveFileChooser chooser;
  return chooser;
}

}  // namespace

void SetSaveFileChooser(TSaveFileChooser chooser) { Chooser() = std::move(chooser); }

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName) {
  if (Chooser()) return Chooser()(parent, caption, suggestedName);
  return QFileDialog::getSaveFileName(parent, caption, suggestedName);
}

TFileSaver::TFileSaver(QWidget* window) : FWindow(window) {}

TFileSaver::~TFileSaver() {
  // Finishing is the safe end: the thread renames a complete file or removes its own.
  if (FThread.joinable()) FThread.join();
  // Only after the join: the thread queues Finished as it ends, and a call left in the queue would
  // reach a destroyed object.
  RemoveQueuedCalls(this);
}

QString TFileSaver::Choose(QWidget* parent, const QString& caption, const QString& suggestedName) const {
  // Before the first save the dialog starts where the program was started.
  const QString start = FLastFolder.isEmpty() ? suggestedName : QDir(FLastFolder).filePath(suggestedName);
  return ChooseSaveFile(parent, caption, start);
}

void TFileSaver::Start(const QString& target, TByteProducer produce, std::uint64_t total,
                       std::shared_ptr<const void> keepAlive) {
  // The job holds what the producer reads until the thread lets go of it.
  StartJob(target, [produce = std::move(produce), keepAlive = std::move(keepAlive)](const std::string& path,
                                                                                  TSaveProgress& progress) {
    WriteFileSafely(path, produce, &progress);
  }, total);
}

void TFileSaver::Start(const QString& target, TSharedBytes bytes) {
  // Read before the move below empties `bytes`.
  const std::uint64_t total = bytes.Size();
  StartJob(target, [bytes = std::move(bytes)](const std::string& path, TSaveProgress& progress) {
    WriteFileSafely(path, bytes.Span(), &progress);
  }, total);
}

void TFileSaver::StartJob(const QString& target, TSaveJob job, std::uint64_t total) {
  // Must come before the fields are reset, which a running thread still uses; assigning over a
  // joinable std::thread would also end the program. The refused request gets no OnFinished call.
  if (Busy()) {
    ShowErrorBox(BusyText);
    return;
  }
  FTarget = target;
  FTotal = total;
  FFailure = nullptr;
  FStopAsked = false;
  FState.Written = 0;
  FState.Stop = false;
  FElapsed.start();
  FPoll.start(PollIntervalMs, this);
  // The path is encoded here and captured by value, so the thread never reads FTarget. An
  // exception leaving the thread would end the program, hence the catch-all.
  FThread = std::thread([this, path = QFile::encodeName(target).toStdString(), job = std::move(job)] {
    try {
      job(path, FState);
    } catch (...) {
      FFailure = std::current_exception();
    }
    // Through the delivery queue, whose lock orders this thread's writes
    // before the interface thread's reads for ThreadSanitizer too.
    QueueOnInterfaceThread([this] { Finished(); }, this);
  });
}

void TFileSaver::timerEvent(QTimerEvent* event) {
  if (event->timerId() != FPoll.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  if (FElapsed.elapsed() < ProgressAfterMs) return;
  if (!FProgress) {
    FProgress = new QProgressDialog(QString::fromUtf8(ProgressText).arg(QFileInfo(FTarget).fileName()),
                                    QString::fromLatin1(StopCaption), 0, ProgressSteps, FWindow);
    FProgress->setWindowModality(Qt::NonModal);
    // Otherwise the box would reset and hide itself at the last step, while the flush and rename
    // may still be running.
    FProgress->setAutoClose(false);
    FProgress->setAutoReset(false);
    FProgress->setMinimumDuration(0);
    // FState.Stop is for the thread, FStopAsked for Finished. A stop that comes after the writer's
    // last check has no effect, and the save still succeeds.
    connect(FProgress, &QProgressDialog::canceled, this, [this] {
      FStopAsked = true;
      FState.Stop = true;
    });
    FProgress->show();
  }
  const std::uint64_t written = FState.Written.load();
  // Multiplying first keeps the fraction: 3 MiB of 8 MiB gives 375. The minimum holds the bar at
  // its end should more than FTotal be written.
  FProgress->setValue(FTotal == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(written, FTotal) * ProgressSteps / FTotal));
}

void TFileSaver::Finished() {
  // Makes FFailure ready to read and FThread free for the next save.
  FThread.join();
  FPoll.stop();
  if (FProgress) {
    FProgress->hide();
    FProgress->deleteLater();
    FProgress = nullptr;
  }
  const bool saved = FFailure == nullptr;
  if (saved) FLastFolder = QFileInfo(FTarget).absolutePath();
  // After a stop was asked for, no failure is shown; OnFinished still gets false.
  if (!saved && !FStopAsked) ShowException(FFailure);
  FFailure = nullptr;
  if (OnFinished) OnFinished(saved);
}
