#include "platform/AccessibleWindow.h"

#include "platform/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Asked for each class of an object's chain, most derived first: only the
// plain widget's own turn is taken, so every control keeps Qt's interface.
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->isWindow()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void InstallAccessibleWindowRole() {
  InstallAccessibleFactory(&WindowAccessible);
}
