#pragma once
// Installs a presenter that records every error box; restores on destruction.
#include "platform/ErrorBox.h"

#include <string>
#include <vector>

struct TErrorBoxRecorder {
  struct TBox {
    std::string Caption, Text;
  };
  std::vector<TBox> Boxes;
  TErrorBoxRecorder() {
    SetErrorPresenter([this](const std::string& c, const std::string& t) { Boxes.push_back({c, t}); });
  }
  ~TErrorBoxRecorder() { SetErrorPresenter({}); }
};
