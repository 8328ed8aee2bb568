// The picture's menu by keyboard on the offscreen platform; the desktop
// tests run the same table under a window manager.
#include "PictureMenuKeys.h"
#include "ShownWindowTest.h"

namespace {

using PictureMenuTest = ShownWindowTest;

TEST_F(PictureMenuTest, KeysOnThePageTabOpenTheMenuAndCopy) {
  picture_menu_keys::RunPictureMenuKeyTable(*form, [this](const std::string& reply) { Deliver(reply); });
}

}  // namespace
