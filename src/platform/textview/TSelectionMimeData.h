#pragma once
// What the text view puts on the clipboard and offers as the X11 primary
// selection: a stretch of its bytes, shared with the view, turned into text
// only when an application asks for it, with LF line breaks (HeldText.h). So a selection of a gigabyte costs
// nothing while it is dragged or copied, and nothing but the shared bytes
// while it is held; a paste makes the text once, for that paste.
//
// The bytes stay valid when the view's text is replaced or the view goes:
// the view never writes into bytes it has shared (TTextLines::Assign).

#include <QMimeData>

#include <cstddef>
#include <memory>

class TSelectionMimeData : public QMimeData {
  Q_OBJECT

public:
  TSelectionMimeData(std::shared_ptr<const char[]> bytes, std::size_t start, std::size_t end);
  // Offers another stretch instead, from then on.
  void Reselect(std::shared_ptr<const char[]> bytes, std::size_t start, std::size_t end);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
  std::shared_ptr<const char[]> FBytes;
  std::size_t FStart, FEnd;
};
