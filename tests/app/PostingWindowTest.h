#pragma once
// The fixture of the fault tables: the program's window, shown, with one
// parameter line "a=1", and every error box recorded instead of shown. The
// window (and its worker) goes in TearDown, before any server a derived
// fixture declares.

#include "../platform/ErrorBoxRecorder.h"
#include "Unit2.h"
#include "platform/TValueListEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class PostingWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm1>();
    form->show();
    form->vledtParam->AppendLine("a=1");
  }
  void TearDown() override { form.reset(); }

  // Types the URL and presses Post.
  void Post(const std::string& url) {
    form->edtURL->setText(QString::fromStdString(url));
    form->btnGet->click();
  }

  TErrorBoxRecorder boxes;
  std::unique_ptr<TForm1> form;
};
