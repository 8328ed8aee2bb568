/*
 * Cuts the title out of the program path that Qt reports.
 */
#include "platform/ApplicationTitle.h"

#include <QCoreApplication>

#include <cctype>

std::string ApplicationTitleFromPath(const std::string& programPath) {
  const auto slash = programPath.find_last_of('/');
  std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  // The folder goes first, so its dots cannot cut the name: "/v1.2/MyTool.bin" gives "MyTool",
  // then "Mytool".
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

std::string ApplicationTitle() {
  return ApplicationTitleFromPath(QCoreApplication::applicationFilePath().toStdString());
}
