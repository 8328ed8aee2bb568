#pragma once
// The application's title, the caption of its standard error box: the
// program file's name without its folder and without everything from its
// first ".", every character after the first in lower case.

#include <string>

std::string ApplicationTitleFromPath(const std::string& programPath);
// The title of the running program.
std::string ApplicationTitle();
