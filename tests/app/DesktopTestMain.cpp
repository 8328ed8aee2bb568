// The desktop tests run on a real X server with a window manager, which
// scripts/desktop-session.sh starts for them: error boxes are real modal
// windows that take the focus, as on a user's desktop.
#include "DesktopClipboardReader.h"
#include "platform/TApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (const int read = PrintClipboardIfAsked(argc, argv); read >= 0) return read;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "xcb") != 0 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "desktop tests: run them through scripts/desktop-session.sh\n");
    return 77;  // skipped
  }
  ::testing::InitGoogleTest(&argc, argv);
  TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
