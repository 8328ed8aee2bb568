#pragma once
// The application object: the Qt application with the two things the program
// relies on beyond the message loop.
//  - The terminate flag, set when the loop takes the quit message and polled
//    by other threads (atomic), so a worker can see the program is ending.
//  - A central catch: an exception escaping any event handler of the
//    interface thread, painting included, is shown in the standard error box
//    and the program goes on.
// It also installs the wake-up target of the delivery facility (Delivery.h)
// and notes the main window (MainForm.h) as it is first shown.

#include <QApplication>

#include <atomic>
#include <memory>

class QObject;

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Runs the message loop until the quit message; then sets the flag.
  int Run();
  bool Terminated() const { return FTerminated.load(); }

  bool notify(QObject* receiver, QEvent* event) override;

private:
  std::atomic<bool> FTerminated{false};
  std::unique_ptr<QObject> FDeliveryTarget;
};

// The one application object, or null before it exists.
extern TApplication* Application;
