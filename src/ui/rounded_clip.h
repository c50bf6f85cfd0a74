#pragma once
// The window's backdrop inside its rounded frame: the background picture and
// the shades over it, cut to a rounded rectangle, and the clip of everything
// placed on it (pages, dialog, backdrops) to the same rounded inner edge.
// The picture is painted with QPainter so the rounded cut also draws on the
// software renderer. Children are clipped by the scene graph's rounded clip;
// the software renderer clips only to rectangles, so there a last node erases
// the four corners outside the cut and draws the frame's border arcs again.
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace morvanta {

class RoundedClip : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // Corner radius of the outer edge and the width of the frame's border; the
  // cut follows the border's inner edge.
  Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radius_changed)
  Q_PROPERTY(qreal border_width READ border_width WRITE set_border_width NOTIFY border_width_changed)
  // The frame's border colour, drawn again over the corners after they are
  // erased (software renderer only).
  Q_PROPERTY(QColor border_color READ border_color WRITE set_border_color NOTIFY border_color_changed)
  // The picture (a qrc: or file: URL) and the box it is stretched to, in
  // item coordinates.
  Q_PROPERTY(QUrl source READ source WRITE set_source NOTIFY source_changed)
  Q_PROPERTY(QRectF source_box READ source_box WRITE set_source_box NOTIFY source_box_changed)
  // Linear gradients over the whole item, painted in order. Each entry is
  // {vertical: bool, stops: [[position, colour], ...]}; horizontal runs left
  // to right, vertical top to bottom.
  Q_PROPERTY(QVariantList shades READ shades WRITE set_shades NOTIFY shades_changed)
  // Natural size of the picture (0 x 0 until it loads: it is decoded on a
  // worker thread after the source is set).
  Q_PROPERTY(QSizeF source_size READ source_size NOTIFY source_changed)

public:
  explicit RoundedClip(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void set_radius(qreal value);
  qreal border_width() const { return border_width_; }
  void set_border_width(qreal value);
  QColor border_color() const { return border_color_; }
  void set_border_color(const QColor& value);
  QUrl source() const { return source_; }
  void set_source(const QUrl& value);
  QRectF source_box() const { return source_box_; }
  void set_source_box(const QRectF& value);
  QVariantList shades() const { return shades_; }
  void set_shades(const QVariantList& value);
  QSizeF source_size() const { return picture_.size(); }

  void paint(QPainter* painter) override;
  // Children are clipped to the inside of the border.
  QRectF clipRect() const override;

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

signals:
  void radius_changed();
  void border_width_changed();
  void border_color_changed();
  void source_changed();
  void source_box_changed();
  void shades_changed();

private:
  qreal radius_ = 0;
  qreal border_width_ = 0;
  QColor border_color_ = Qt::transparent;
  QQuickItem* corner_cut_ = nullptr;
  QUrl source_;
  QImage picture_;
  QRectF source_box_;
  QVariantList shades_;
};

}  // namespace morvanta
