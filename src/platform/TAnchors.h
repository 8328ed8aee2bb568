#pragma once
// Anchors for controls placed at fixed design positions: each anchored edge
// keeps its distance to the same edge of the parent when the parent is
// resized. A control anchored left and right widens; right only, it moves.
// The design geometry is what the form description gives; the anchors are
// read from each child's "anchors" property ("left,top,right,bottom").

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class TAnchors {
public:
  enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

  // Records the design geometry of every direct child with an "anchors"
  // property, against the parent's size now.
  void Capture(QWidget* parent);
  // Places the recorded children for the parent's new size.
  void Apply(const QSize& parentSize) const;
  // The smallest parent size at which every control that stretches still
  // gets its minimum size: below it the stretched controls would shrink to
  // nothing and those anchored to the far edge would slide over them.
  QSize MinimumParentSize() const;

  static int ParseEdges(const QString& text);
  static QRect Place(const QRect& design, const QSize& designParent, const QSize& parent, int edges);

private:
  struct TAnchoredControl {
    QWidget* Control;
    QRect Design;
    int Edges;
  };
  std::vector<TAnchoredControl> FControls;
  QSize FDesignParent;
};
