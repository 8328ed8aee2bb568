#pragma once
// The decode of a PNG's or JPEG's visible part for the pane's copy of the
// picture: the pane draws a picture 1:1 from its top-left corner, so only
// the corner it can show is ever decoded, on a thread of its own.
//
// - The part is what the painter's device shows, rounded up to
//   ViewportStep pixels so that dragging a window edge starts a few decodes
//   rather than one at every paint, and never more than the picture.
// - The decode thread writes its own rows (TJob) and, whenever rows are
//   finished, queues one call for the interface thread (never more than one
//   at a time, and it never waits for it). That call copies the finished
//   rows into the pixels the pane draws (FShown) and asks for a repaint, so
//   the interface thread spends on a picture only copies of what it shows.
// - When the pane grows past the part, the decode starts again for the
//   larger part, from the top: the rows already shown stay on show until it
//   replaces them. Decoding again rather than keeping the decoder's state:
//   the columns outside the part were never kept, so a wider part needs
//   every row again anyway, and the state of a progressive JPEG is its whole
//   coefficient buffer, which would stay allocated for as long as the
//   picture is shown.
// - A failure of the decode is raised from the next paint, after the rows
//   finished before it have been drawn, and once per picture: a later decode
//   of a larger part fails the same way, silently. For a JPEG the rows not
//   decoded turn black, unless none was decoded at all (then nothing shows).
// - Stopping (a new reply, the window closing, the pane growing) asks the
//   thread to stop, joins it and removes the queued call. The thread polls
//   the request between rows and inside libjpeg's long calls, and never
//   waits for the interface thread, so a plain join cannot deadlock.
//
// Who touches what: TJob::FRows is written by the decode thread; rows below
// the finished count are never written again and are read by the interface
// thread. TJob::FMutex guards the finished count, the end, the failure and
// whether a call is queued. Everything else belongs to the interface thread.

#include "pictures/TRowSink.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPoint;

class TPartDecode {
public:
  // Runs on the decode thread: decodes the sink's part, throws on failure.
  using TDecodePart = std::function<void(TRowSink& sink)>;
  static constexpr int ViewportStep = 128;

  struct TKind {
    // The decoder gives alpha not premultiplied (PNG): the decode thread
    // premultiplies each finished row, so the pane draws the format that the
    // raster engine blends directly instead of converting it at every paint.
    bool PremultiplyRows;
    bool BlackenAfterFailure;
    // What shows where a failed decode left rows undecoded, `decodedRows`
    // having been decoded: black for a JPEG, unless no row was (then
    // nothing at all).
    std::uint32_t UndecodedPixel(std::uint32_t decodedRows) const {
      return BlackenAfterFailure && decodedRows > 0 ? 0xFF000000u : 0u;
    }
  };

  TPartDecode(QSize picture, TKind kind, TDecodePart decode, std::function<void()> changed);
  ~TPartDecode();
  TPartDecode(const TPartDecode&) = delete;
  TPartDecode& operator=(const TPartDecode&) = delete;

  // Interface thread. Draws what has been decoded and starts a decode when
  // the painter shows more than the part; may raise the decode's failure.
  void Draw(QPainter& painter, const QPoint& origin);
  // True once the part asked for is decoded (or its decode failed).
  bool Finished() const { return !FJob && !FPart.isEmpty(); }
  QSize Part() const { return FPart; }
  // Takes over what `other` has finished: its part, rows and failure state.
  void CopyFinished(const TPartDecode& other);

private:
  class TJob;

  QSize WantedPart(QPainter& painter, const QPoint& origin) const;
  void Grow(QSize part);
  void StopJob();
  void TakeRows();
  void Show(QSize part, std::vector<std::uint32_t> pixels);

  QSize FPicture;
  TKind FKind;
  TDecodePart FDecode;
  std::function<void()> FChanged;
  QSize FPart;
  std::vector<std::uint32_t> FShown;
  QImage FImage;  // a view of FShown
  std::uint32_t FCopiedRows = 0;
  bool FFailureRaised = false;
  std::exception_ptr FPendingFailure;
  std::unique_ptr<TJob> FJob;
};
