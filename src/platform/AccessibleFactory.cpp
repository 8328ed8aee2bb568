/*
 * Keeps the factories already handed to Qt in a function-local list and hands over only new ones.
 */
#include "platform/AccessibleFactory.h"

#include <algorithm>
#include <vector>

void InstallAccessibleFactory(QAccessible::InterfaceFactory factory) {
  static std::vector<QAccessible::InterfaceFactory> installed;
  if (std::find(installed.begin(), installed.end(), factory) != installed.end()) return;
  installed.push_back(factory);
  QAccessible::installFactory(factory);
}
