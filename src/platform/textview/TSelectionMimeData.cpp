/*
 * Offers a byte range of a shared buffer as plain text. It holds only the buffer and two offsets,
 * and retrieveData builds the text anew on each request, so Reselect just swaps the three.
 */
#include "platform/textview/TSelectionMimeData.h"

#include "platform/textview/HeldText.h"
#include "platform/textview/ShownCharacters.h"

#include <QStringList>

namespace {

constexpr char PlainText[] = "text/plain";

}  // namespace

TSelectionMimeData::TSelectionMimeData(std::shared_ptr<const char[]> bytes, std::size_t start, std::size_t end)
    : FBytes(std::move(bytes)), FStart(start), FEnd(end) {}

void TSelectionMimeData::Reselect(std::shared_ptr<const char[]> bytes, std::size_t start, std::size_t end) {
  FBytes = std::move(bytes);
  FStart = start;
  FEnd = end;
}

QStringList TSelectionMimeData::formats() const { return {QString::fromLatin1(PlainText)}; }

bool TSelectionMimeData::hasFormat(const QString& mimeType) const { return mimeType == QLatin1StringView(PlainText); }

QVariant TSelectionMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!hasFormat(mimeType)) return {};
  QString text;
  // No buffer, or an empty or reversed range, gives an empty string, while another format gives an
  // invalid variant.
  if (FBytes && FEnd > FStart) AppendShownText(FBytes.get() + FStart, FEnd - FStart, CopyLineBreak, text);
  if (type.id() == QMetaType::QByteArray) return text.toUtf8();
  return text;
}
