/*
 * Moves and stretches the children of a resized widget, working from geometry recorded once.
 * Capture must run first: it stores each anchored child's rectangle and edge bits, and the
 * parent's size. Apply and MinimumParentSize only read those records, so every resize is computed
 * from the design again and rounding errors do not add up.
 */
#include "platform/TAnchors.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
constexpr char AnchorsProperty[] = "anchors";
}

// Edge names may come in any order and with spaces around them; unknown words add nothing. "left,
// right" gives 1 | 4 = 5.
int TAnchors::ParseEdges(const QString& text) {
  int edges = 0;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString edge = part.trimmed();
    if (edge == QLatin1String("left")) edges |= Left;
    if (edge == QLatin1String("top")) edges |= Top;
    if (edge == QLatin1String("right")) edges |= Right;
    if (edge == QLatin1String("bottom")) edges |= Bottom;
  }
  return edges;
}

// The axes are independent. A control at 10 with size 80, in a parent growing from 100 to 150, has
// a far gap of 10: both edges give size 130, far alone position 60, neither position 35.
QRect TAnchors::Place(const QRect& design, const QSize& designParent, const QSize& parent, int edges) {
  auto axis = [](int pos, int size, int designExtent, int extent, bool near, bool far, int& outPos, int& outSize) {
    const int farGap = designExtent - (pos + size);
    outPos = pos;
    outSize = size;
    if (near && far) {
      outSize = extent - farGap - pos;
    } else if (far) {
      outPos = extent - farGap - size;
    } else if (!near) {
      // Neither edge anchored: keep the centre in proportion.
      outPos = pos + (extent - designExtent) / 2;
    }
  };
  int x, w, y, h;
  axis(design.x(), design.width(), designParent.width(), parent.width(), edges & Left, edges & Right, x, w);
  axis(design.y(), design.height(), designParent.height(), parent.height(), edges & Top, edges & Bottom, y, h);
  return QRect(x, y, std::max(0, w), std::max(0, h));
}

// Plain pointers are kept, so the recorded children must still exist when Apply runs.
void TAnchors::Capture(QWidget* parent) {
  FControls.clear();
  FDesignParent = parent->size();
  for (QObject* child : parent->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (!control) continue;
    const QVariant anchors = control->property(AnchorsProperty);
    if (!anchors.isValid()) continue;
    FControls.push_back({control, control->geometry(), ParseEdges(anchors.toString())});
  }
}

void TAnchors::Apply(const QSize& parentSize) const {
  for (const TAnchoredControl& c : FControls)
    c.Control->setGeometry(Place(c.Design, FDesignParent, parentSize, c.Edges));
}

QSize TAnchors::MinimumParentSize() const {
  QSize minimum(0, 0);
  for (const TAnchoredControl& c : FControls) {
    // With a parent designed at 400, a control 300 wide and a least width of 120, the parent needs
    // 400 - 300 + 120 = 220.
    const QSize least = c.Control->minimumSizeHint().expandedTo(c.Control->minimumSize());
    // A control anchored on both sides of an axis grows and shrinks with the
    // parent; its distances to both edges stay.
    if ((c.Edges & Left) && (c.Edges & Right))
      minimum.setWidth(std::max(minimum.width(), FDesignParent.width() - c.Design.width() + least.width()));
    if ((c.Edges & Top) && (c.Edges & Bottom))
      minimum.setHeight(std::max(minimum.height(), FDesignParent.height() - c.Design.height() + least.height()));
  }
  return minimum;
}
