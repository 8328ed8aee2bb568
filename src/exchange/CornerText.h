#pragma once
// The corner line's text: one short line of plain text that says how the
// last post went, whatever page is in front. Empty before the first post;
// "Posting… 12.3 MiB · 0.8 s" while one runs ("of 1.0 GiB" once the length
// is known); afterwards "200 OK · 1.0 GiB · 2.31 s", "Failed · 0.02 s",
// "Stopped · 1.20 s", with what the panes leave silent: a body cut short of
// its Content-Length, a picture's kind and natural size and how much of it
// the pane shows (its top-left part, or the whole fitted to a smaller size),
// a GIF without frames, a Post that sent nothing.
//
// Sizes and counts are written as the Headers page writes them (SizeText,
// GroupedCount). The status line is outside input: its control bytes show
// as their pictures, as on the Headers page, the rest as the Source page
// shows bytes, cut to a few words.

#include "http/record/TPostProgress.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class TCornerState {
  NotYet,   // no post so far
  Posting,  // under way
  Replied,  // ended with a final reply
  Failed,
  Stopped,      // by the user
  NothingSent,  // Post found no row with a name
};

// What the picture pane holds after a picture reply, in pixels.
struct TPictureFacts {
  std::string Kind;           // "GIF", "JPG", "PNG"
  int Width = 0, Height = 0;  // natural size
  // The part on show, from the top-left, in the picture's own pixels; and
  // the size it takes on the screen (smaller when fitted into the pane).
  int PartWidth = 0, PartHeight = 0;
  int ScreenWidth = 0, ScreenHeight = 0;
  bool NoFrames = false;  // a GIF with nothing to draw
};

struct TPostSummary {
  TCornerState State = TCornerState::NotYet;
  std::string StatusLine;  // of the final reply, as received
  std::uint64_t BodyBytes = 0;
  std::optional<std::uint64_t> ContentLength;
  std::chrono::milliseconds Elapsed{0};  // since the post began
  std::optional<TPictureFacts> Picture;
};

QString CornerText(const TPostSummary& summary);

// What a progress report of the worker says of the post (no picture).
TPostSummary SummaryOf(const TPostProgress& progress);
