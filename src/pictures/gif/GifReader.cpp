/*
 * Turns the bytes of a GIF into a TGifPicture in one forward pass. ReadGif builds a single-use
 * TGifParser, whose cursor hands out spans of the input and throws when a read would pass the end.
 * The header, the screen and its colour table come first, then the blocks in file order. A graphic
 * control block is held until the next frame takes it, and each frame is charged to the memory
 * budget before its pixels are decoded. A failure leaves as an exception, so no partly read
 * picture is returned.
 */
#include "pictures/gif/GifReader.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifLzwDecoder.h"

namespace {

constexpr std::size_t HeaderSize = 6;
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t GraphicControlLabel = 0xF9;
constexpr std::uint8_t ApplicationLabel = 0xFF;
constexpr std::size_t GraphicControlSize = 4;
constexpr std::size_t ApplicationIdSize = 11;
constexpr std::string_view NetscapeLoopingId = "NETSCAPE2.0";
constexpr std::string_view AnimExtsLoopingId = "ANIMEXTS1.0";
constexpr std::uint8_t LoopingSubBlockId = 1;
constexpr std::uint8_t ColorTableFlag = 0x80;
constexpr std::uint8_t InterlaceFlag = 0x40;
constexpr std::uint8_t TransparencyFlag = 0x01;

struct TGraphicControl {
  std::uint8_t FDisposal = 0;
  bool FHasTransparency = false;
  std::uint8_t FTransparentIndex = 0;
  std::uint16_t FDelay = 0;
};

// A cursor over the reply's bytes that fails "cut short" when a part that
// must be complete runs past the end.
class TByteCursor {
public:
  explicit TByteCursor(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

  bool AtEnd() const { return FPosition == FBytes.size(); }
  // Does not check for the end, so call it only after AtEnd() has returned false.
  std::uint8_t Peek() const { return FBytes[FPosition]; }
  void Skip(std::size_t count) { Take(count); }

  std::span<const std::uint8_t> Take(std::size_t count) {
    // FPosition never exceeds the size, so this subtraction cannot wrap, whereas FPosition + count
    // could.
    if (FBytes.size() - FPosition < count) throw EGifCutShort();
    std::span<const std::uint8_t> part = FBytes.subspan(FPosition, count);
    FPosition += count;
    return part;
  }
  std::uint8_t Byte() { return Take(1)[0]; }
  std::uint16_t Word() {
    std::span<const std::uint8_t> b = Take(2);
    return std::uint16_t(b[0] | (b[1] << 8));
  }

  // One data sub-block (GIF89a section 15): its bytes, or an empty span for
  // the block terminator.
  std::span<const std::uint8_t> SubBlock() { return Take(Byte()); }

private:
  std::span<const std::uint8_t> FBytes;
  std::size_t FPosition = 0;
};

std::shared_ptr<const TGifColorTable> ReadColorTable(TByteCursor& cursor, std::uint8_t packed) {
  // The low three bits pick the size: 0 gives 2 entries (6 bytes), 7 gives 256 (768 bytes).
  const std::size_t entries = std::size_t{2} << (packed & 0x07);
  std::span<const std::uint8_t> rgb = cursor.Take(entries * 3);
  auto table = std::make_shared<TGifColorTable>(entries);
  for (std::size_t i = 0; i < entries; ++i)
    (*table)[i] = 0xFF000000u | (std::uint32_t(rgb[3 * i]) << 16) |
                  (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return table;
}

// GIF89a appendix E: rows come in four passes, every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
void Deinterlace(std::vector<std::uint8_t>& indices, std::size_t width, std::size_t height) {
  // With 10 rows the stream holds display rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so each row is filled
  // once. A second buffer is needed because moving rows in place would overwrite some not yet
  // moved.
  std::vector<std::uint8_t> display(indices.size());
  static constexpr std::size_t Start[] = {0, 4, 2, 1};
  static constexpr std::size_t Step[] = {8, 8, 4, 2};
  std::size_t streamRow = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (std::size_t row = Start[pass]; row < height; row += Step[pass], ++streamRow)
      std::memcpy(&display[row * width], &indices[streamRow * width], width);
  indices.swap(display);
}

class TGifParser {
public:
  TGifParser(std::span<const std::uint8_t> bytes, std::size_t budget) : FCursor(bytes), FBudget(budget) {}

  TGifPicture Parse() {
    ReadHeader();
    ReadScreen();
    ReadBlocks();
    // The canvas is held to the budget on its own, apart from FUsed. At 4 bytes a pixel, 1 GiB
    // allows 268,435,456 pixels.
    if (FPicture.ComposedRegion().Area() > FBudget / sizeof(std::uint32_t)) throw EGifTooLarge();
    return std::move(FPicture);
  }

private:
  void ReadHeader() {
    std::span<const std::uint8_t> header = FCursor.Take(HeaderSize);
    static constexpr char Signature[] = "GIF";
    // Clearing bit 0x20 folds ASCII lower case to upper: 'g' (0x67) becomes 'G' (0x47).
    for (std::size_t i = 0; i < 3; ++i)
      if ((header[i] & ~0x20) != Signature[i]) throw EGifMalformed();
  }

  void ReadScreen() {
    FPicture.FWidth = FCursor.Word();
    FPicture.FHeight = FCursor.Word();
    const std::uint8_t packed = FCursor.Byte();
    FPicture.FBackgroundIndex = FCursor.Byte();
    FCursor.Skip(1);  // pixel aspect ratio
    if (packed & ColorTableFlag) FPicture.FGlobalColorTable = ReadColorTable(FCursor, packed);
  }

  void ReadBlocks() {
    while (!FCursor.AtEnd()) {
      const std::uint8_t introducer = FCursor.Peek();
      if (introducer == 0) {
        FCursor.Skip(1);
      } else if (introducer == ExtensionIntroducer) {
        FCursor.Skip(1);
        ReadExtension();
      } else if (introducer == ImageSeparator) {
        FCursor.Skip(1);
        ReadFrame();
      } else {
        return;  // the trailer 0x3B, or a byte that starts no block: both end the picture
      }
    }
  }

  void ReadExtension() {
    const std::uint8_t label = FCursor.Byte();
    std::span<const std::uint8_t> first = FCursor.SubBlock();
    // The empty sub-block was already the terminator; skipping further would swallow the blocks
    // that follow.
    if (first.empty()) return;
    if (label == GraphicControlLabel && first.size() >= GraphicControlSize) {
      // A later control block before the same frame replaces an earlier one.
      TGraphicControl control;
      // A first byte of 0x09 gives disposal 2 with transparency on.
      control.FDisposal = (first[0] >> 2) & 0x07;
      control.FHasTransparency = first[0] & TransparencyFlag;
      control.FDelay = std::uint16_t(first[1] | (first[2] << 8));
      control.FTransparentIndex = first[3];
      FControl = control;
    } else if (label == ApplicationLabel && first.size() == ApplicationIdSize) {
      const std::string_view id(reinterpret_cast<const char*>(first.data()), first.size());
      if (id == NetscapeLoopingId || id == AnimExtsLoopingId) {
        // ReadLooping consumes the terminator itself, so going on to SkipSubBlocks would eat into
        // the next block.
        ReadLooping();
        return;
      }
    }
    SkipSubBlocks();
  }

  // The Netscape looping extension's sub-block 1 holds the loop count
  // (little-endian; 0 means endless). Only the first such extension counts,
  // and it belongs to the frame that follows it: later passes restart there.
  void ReadLooping() {
    for (std::span<const std::uint8_t> sub = FCursor.SubBlock(); !sub.empty(); sub = FCursor.SubBlock()) {
      if (sub.size() >= 3 && sub[0] == LoopingSubBlockId && !FPicture.FHasLoopExtension) {
        FPicture.FHasLoopExtension = true;
        FPicture.FLoopCount = std::uint16_t(sub[1] | (sub[2] << 8));
        // The count of frames read so far is the index the next frame will get.
        FPicture.FLoopFrameIndex = FPicture.FFrames.size();
      }
    }
  }

  void SkipSubBlocks() {
    while (!FCursor.SubBlock().empty()) {
    }
  }

  void ReadFrame() {
    TGifFrame frame;
    frame.FRect.FLeft = FCursor.Word();
    frame.FRect.FTop = FCursor.Word();
    frame.FRect.FWidth = FCursor.Word();
    frame.FRect.FHeight = FCursor.Word();
    const std::uint8_t packed = FCursor.Byte();
    frame.FInterlaced = packed & InterlaceFlag;
    // A frame without its own table shares the global one. With neither, the pointer stays null
    // and the canvas paints nothing for the frame.
    frame.FColorTable = (packed & ColorTableFlag) ? ReadColorTable(FCursor, packed) : FPicture.FGlobalColorTable;
    if (FControl) {
      frame.FHasGraphicControl = true;
      frame.FDisposal = FControl->FDisposal;
      frame.FHasTransparency = FControl->FHasTransparency;
      frame.FTransparentIndex = FControl->FTransparentIndex;
      frame.FDelay = FControl->FDelay;
      // A control block serves one frame only and must not leak into the next.
      FControl.reset();
    }
    const int minimumCodeSize = FCursor.Byte();

    // The sub-blocks are joined because an LZW code may straddle two of them.
    FData.clear();
    for (std::span<const std::uint8_t> sub = FCursor.SubBlock(); !sub.empty(); sub = FCursor.SubBlock())
      FData.insert(FData.end(), sub.begin(), sub.end());

    // Charge the budget before allocating, so a declared 65535 x 65535 frame
    // is refused without ever being allocated.
    Charge(frame.FRect.Area() + sizeof(TGifFrame));
    // The new elements are zero, so pixels the data does not reach look like index 0; only
    // FDecodedPixels tells them apart.
    frame.FIndices.resize(frame.FRect.Area());
    frame.FDecodedPixels = DecodeGifLzw(minimumCodeSize, FData, frame.FIndices);
    // LZW delivers rows in stream order, so they are reordered only after decoding. FDecodedPixels
    // still counts in stream order, which the canvas allows for when a frame is short. An empty
    // frame has no elements whose address Deinterlace could take.
    if (frame.FInterlaced && frame.FRect.Area() > 0)
      Deinterlace(frame.FIndices, std::size_t(frame.FRect.FWidth), std::size_t(frame.FRect.FHeight));
    FPicture.FFrames.push_back(std::move(frame));
  }

  // FUsed never exceeds FBudget, so the subtraction cannot wrap. ReadFrame adds sizeof(TGifFrame)
  // to the area, so even a long run of empty frames reaches the limit.
  void Charge(std::size_t bytes) {
    if (bytes > FBudget - FUsed) throw EGifTooLarge();
    FUsed += bytes;
  }

  TByteCursor FCursor;
  std::size_t FBudget;
  std::size_t FUsed = 0;
  TGifPicture FPicture;
  std::optional<TGraphicControl> FControl;  // waits for the next frame
  std::vector<std::uint8_t> FData;          // one frame's joined sub-blocks
};

}  // namespace

TGifPicture ReadGif(std::span<const std::uint8_t> bytes, std::size_t maxDecodedBytes) {
  return TGifParser(bytes, maxDecodedBytes).Parse();
}

TGifPicture ReadGif(std::span<const std::uint8_t> bytes) { return ReadGif(bytes, GifLimits::MaxDecodedBytes); }
