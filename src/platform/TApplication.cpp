#include "platform/TApplication.h"

#include "platform/Delivery.h"
#include "platform/ErrorBox.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QObject>

#include <cctype>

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
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

std::string ApplicationTitleFromPath(const std::string& programPath) {
  const auto slash = programPath.find_last_of('/');
  std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

std::string ApplicationTitle() {
  return ApplicationTitleFromPath(QCoreApplication::applicationFilePath().toStdString());
}
