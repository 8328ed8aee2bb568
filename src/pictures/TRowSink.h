#pragma once
// Where a decode of a picture's visible part puts its rows, and how it learns
// that it should stop. The part is always the top-left corner of the picture
// (the pane draws from there): `Width` columns of the first `Height` rows.
//
// Each row is `Width` 32-bit words, 0xAARRGGBB in native order (the layout of
// QImage's 32-bit formats on a little-endian machine). A decoder reports with
// RowsFinished that rows [0, count) are final: it never writes them again, so
// another thread may copy them while it goes on with the rows below. The
// count only grows.

#include <cstdint>

class TRowSink {
public:
  virtual ~TRowSink() = default;

  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;
  virtual std::uint32_t* Row(std::uint32_t y) = 0;
  virtual void RowsFinished(std::uint32_t count) = 0;
  // Polled between rows (and inside long library calls): once true, the
  // decoder returns as soon as it can, without an error.
  virtual bool StopRequested() const = 0;
};
