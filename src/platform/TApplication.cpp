#include "platform/TApplication.h"

#include <QFont>

#include "platform/Delivery.h"
#include "platform/ErrorBox.h"
#include "platform/MainForm.h"
#include "platform/UnclaimedAltKeys.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QObject>
#include <QWidget>

TApplication* Application = nullptr;

namespace {

// The hidden object that takes the delivery facility's wake-up events. It
// lives on the interface thread, so posted events reach it in any event loop
// of that thread, modal ones included.
class TDeliveryTarget : public QObject {
public:
  bool event(QEvent* e) override {
    if (!IsDeliveryWakeUp(e)) return QObject::event(e);
    RunQueuedCalls();
    return true;
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), FDeliveryTarget(std::make_unique<TDeliveryTarget>()) {
  Application = this;
  // The default font is a sans-serif face, as on the platform the program
  // was designed on: a family a window asks for that the system lacks
  // (Tahoma) then falls back to one at once, without a scan of the fonts,
  // and a window that sets only a family and size keeps that fallback.
  QFont sansSerif = font();
  sansSerif.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
  setFont(sansSerif);
  InstallDeliveryTarget(FDeliveryTarget.get());
  // Queued calls also run when the loop goes idle, not only on the wake-up.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   [] { RunQueuedCalls(); });
  QObject::connect(this, &QCoreApplication::aboutToQuit, [this] { FTerminated.store(true); });
}

TApplication::~TApplication() {
  InstallDeliveryTarget(nullptr);
  if (Application == this) Application = nullptr;
}

int TApplication::Run() {
  const int code = exec();
  FTerminated.store(true);
  return code;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // The widget test first: a delivery wake-up event (made on another thread,
  // for a target that is no widget) has its type read only under the
  // queue's lock (IsDeliveryWakeUp), never here.
  if (receiver->isWidgetType()) {
    if (event->type() == QEvent::Show) NoteWindowShown(static_cast<QWidget*>(receiver));
    if (IsUnclaimedAltCharacter(receiver, event)) return true;
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}
