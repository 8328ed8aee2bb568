#pragma once
// The pane's corner for the picture targets: a part smaller than most
// inputs, so the readers' crop, their kept columns and their early stop are
// exercised.
#include "pictures/TRowSink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TCornerSink : public TRowSink {
public:
  std::uint32_t Width() const override { return Side; }
  std::uint32_t Height() const override { return Side; }
  std::uint32_t* Row(std::uint32_t y) override { return FRows.data() + std::size_t{y} * Side; }
  void RowsFinished(std::uint32_t) override {}
  bool StopRequested() const override { return false; }

private:
  static constexpr std::uint32_t Side = 40;
  std::vector<std::uint32_t> FRows = std::vector<std::uint32_t>(std::size_t{Side} * Side);
};
