#include "platform/textview/TSegmentLayouts.h"

#include "platform/textview/ShownCharacters.h"

#include <QTextLine>
#include <QTextOption>

#include <algorithm>

int TSegmentLayout::UnitOf(std::size_t offset) const {
  const std::size_t relative = std::min(offset, Segment.End) - Segment.Start;
  const auto at = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), relative);
  return static_cast<int>(at - ByteOfUnit.begin());
}

int TSegmentLayout::LineOf(std::size_t offset) const {
  const int unit = UnitOf(offset);
  for (int line = Layout.lineCount() - 1; line > 0; --line)
    if (Layout.lineAt(line).textStart() <= unit) return line;
  return 0;
}

void TSegmentLayouts::Reset(const TTextLines* text, const QFont& font, qreal width) {
  FText = text;
  FFont = font;
  FWidth = width;
  FKept.clear();
}

std::shared_ptr<const TSegmentLayout> TSegmentLayouts::Get(const TTextSegment& segment) {
  if (const auto found = FKept.constFind(segment.Start); found != FKept.constEnd() && (*found)->Segment == segment)
    return *found;
  if (FKept.size() >= MaxKept) FKept.clear();
  auto made = std::make_shared<TSegmentLayout>();
  made->Segment = segment;
  AppendShownCharacters(FText->Data() + segment.Start, segment.End - segment.Start, made->Characters, &made->ByteOfUnit);
  made->Layout.setText(made->Characters);
  made->Layout.setFont(FFont);
  made->Layout.setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  made->Layout.setTextOption(option);
  made->Layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = made->Layout.createLine(); line.isValid(); line = made->Layout.createLine()) {
    line.setLineWidth(FWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  made->Layout.endLayout();
  made->Height = y;
  FKept.insert(segment.Start, made);
  return made;
}
