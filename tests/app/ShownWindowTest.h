#pragma once
// The fixture of window tests: the program's window, shown and active, for
// one test, and destroyed (its worker stopped) before anything the test
// declared after it goes.

#include "Unit2.h"
#include "platform/TMemoryStream.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class ShownWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override { form.reset(); }

  // Hands the window a reply as the worker would, without a post.
  void Deliver(const std::string& reply) {
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form->HandleReply(nullptr, stream);
  }

  std::unique_ptr<TForm1> form;
};
