#pragma once
// Qt's accessibility asks each installed factory for an object's interface
// and keeps every factory it is given, also the same one twice. Controls that
// bring an interface of their own install it from their constructors, so
// this installs each factory once however many controls are made.
// Interface thread only.

#include <QAccessible>

void InstallAccessibleFactory(QAccessible::InterfaceFactory factory);
