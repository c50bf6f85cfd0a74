#include "ui/rounded_clip.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QRegion>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QThreadPool>
#include <QtQuick/private/qquickclipnode_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include "ui/image_source.h"

namespace morvanta {

namespace {

// The inner edge of the frame, for an item of the given size.
QPainterPath inner_cut(qreal width, qreal height, qreal radius, qreal border) {
  QPainterPath cut;
  const QRectF inner = QRectF(0, 0, width, height).adjusted(border, border, -border, -border);
  if (inner.isEmpty()) return cut;
  const qreal r = std::max<qreal>(0, radius - border);
  cut.addRoundedRect(inner, r, r);
  return cut;
}

// Drawn after every child of the clip on the software renderer: clears what
// the children left in the corners outside the cut and draws the border's
// arcs there again.
class CornerEraseNode final : public QSGRenderNode {
 public:
  explicit CornerEraseNode(QQuickWindow* window) : window_(window) {}

  void set_shape(const QSizeF& size, qreal radius, qreal border, const QColor& border_color) {
    size_ = size;
    const qreal w = size.width();
    const qreal h = size.height();
    const int c = static_cast<int>(std::ceil(std::min({radius, w / 2, h / 2})));
    const int right = static_cast<int>(std::floor(w)) - c;
    const int bottom = static_cast<int>(std::floor(h)) - c;
    corners_ = QRegion(0, 0, c, c) + QRegion(right, 0, c, c) + QRegion(0, bottom, c, c) + QRegion(right, bottom, c, c);
    // Even-odd fills without path arithmetic keep the arcs exact: the whole
    // item less the cut, and the outer edge less the cut (the border ring).
    const QPainterPath cut = inner_cut(w, h, radius, border);
    erase_ = cut;
    erase_.addRect(QRectF(QPointF(0, 0), size));
    erase_.setFillRule(Qt::OddEvenFill);
    border_ = QPainterPath();
    if (border_color.alpha() > 0) {
      border_.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
      border_.addPath(cut);
      border_.setFillRule(Qt::OddEvenFill);
    }
    border_color_ = border_color;
  }

  StateFlags changedStates() const override { return {}; }
  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return QRectF(QPointF(0, 0), size_); }

  void render(const RenderState* state) override {
    auto* painter = static_cast<QPainter*>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    if (painter == nullptr) return;
    painter->save();
    if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty())
      painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setClipRegion(corners_, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter->fillPath(erase_, Qt::black);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!border_.isEmpty()) painter->fillPath(border_, border_color_);
    painter->restore();
  }

 private:
  QQuickWindow* window_;
  QSizeF size_;
  QRegion corners_;
  QPainterPath erase_;
  QPainterPath border_;
  QColor border_color_;
};

// The child that carries that node, above every other child.
class CornerCut final : public QQuickItem {
 public:
  explicit CornerCut(RoundedClip* clip) : QQuickItem(clip), clip_(clip) {
    setFlag(ItemHasContents, true);
    setZ(1e9);
  }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
    // Elsewhere the scene graph's own clip is rounded already.
    if (window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
      delete old;
      return nullptr;
    }
    auto* node = static_cast<CornerEraseNode*>(old);
    if (node == nullptr) node = new CornerEraseNode(window());
    node->set_shape(size(), clip_->radius(), clip_->border_width(), clip_->border_color());
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
  }

 private:
  RoundedClip* clip_;
};

}  // namespace

RoundedClip::RoundedClip(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFillColor(Qt::transparent);
  setClip(true);
  corner_cut_ = new CornerCut(this);
}

void RoundedClip::set_border_color(const QColor& value) {
  if (border_color_ == value) return;
  border_color_ = value;
  emit border_color_changed();
  corner_cut_->update();
}

QRectF RoundedClip::clipRect() const {
  return QRectF(0, 0, width(), height()).adjusted(border_width_, border_width_, -border_width_, -border_width_);
}

void RoundedClip::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
  corner_cut_->setSize(new_geometry.size());
  corner_cut_->update();
}

QSGNode* RoundedClip::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
  QSGNode* node = QQuickPaintedItem::updatePaintNode(old, data);
  // The item's clip node is created rectangular; rounding it makes the
  // renderer clip every child to the cut (by stencil).
  if (QQuickDefaultClipNode* clip = QQuickItemPrivate::get(this)->clipNode()) {
    const qreal r = std::max<qreal>(0, radius_ - border_width_);
    clip->setRect(clipRect());
    clip->setRadius(r);
    clip->update();
  }
  return node;
}

void RoundedClip::set_radius(qreal value) {
  if (radius_ == value) return;
  radius_ = value;
  emit radius_changed();
  update();
  corner_cut_->update();
}

void RoundedClip::set_border_width(qreal value) {
  if (border_width_ == value) return;
  border_width_ = value;
  emit border_width_changed();
  update();
  corner_cut_->update();
}

void RoundedClip::set_source(const QUrl& value) {
  if (source_ == value) return;
  source_ = value;
  picture_ = QImage();
  emit source_changed();
  update();
  if (value.isEmpty()) return;
  // Decoded away from the UI thread, so the first frame does not wait for the
  // picture; the backdrop's shades show until it arrives a moment later.
  QPointer<RoundedClip> self(this);
  QThreadPool::globalInstance()->start([self, value, path = local_image_path(value)] {
    QImage decoded(path);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, value, decoded = std::move(decoded)]() mutable {
          if (!self || self->source_ != value) return;  // gone, or another picture asked for since
          self->picture_ = std::move(decoded);
          emit self->source_changed();
          self->update();
        },
        Qt::QueuedConnection);
  });
}

void RoundedClip::set_source_box(const QRectF& value) {
  if (source_box_ == value) return;
  source_box_ = value;
  emit source_box_changed();
  update();
}

void RoundedClip::set_shades(const QVariantList& value) {
  if (shades_ == value) return;
  shades_ = value;
  emit shades_changed();
  update();
}

void RoundedClip::paint(QPainter* painter) {
  const QRectF outer(0, 0, width(), height());
  const QPainterPath cut = inner_cut(width(), height(), radius_, border_width_);
  if (cut.isEmpty()) return;

  // Everything is painted inside the path: the picture, then each shade,
  // each filled along the same antialiased outline.
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->setPen(Qt::NoPen);
  if (!picture_.isNull() && source_box_.isValid()) {
    QBrush brush(picture_);
    QTransform placement;
    placement.translate(source_box_.x(), source_box_.y());
    placement.scale(source_box_.width() / picture_.width(), source_box_.height() / picture_.height());
    brush.setTransform(placement);
    painter->setBrush(brush);
    painter->drawPath(cut);
  }
  for (const QVariant& entry : shades_) {
    const QVariantMap shade = entry.toMap();
    const bool vertical = shade.value(QStringLiteral("vertical")).toBool();
    QLinearGradient gradient(outer.topLeft(), vertical ? outer.bottomLeft() : outer.topRight());
    for (const QVariant& stop : shade.value(QStringLiteral("stops")).toList()) {
      const QVariantList pair = stop.toList();
      if (pair.size() != 2) continue;
      gradient.setColorAt(pair[0].toReal(), colour_of(pair[1]));
    }
    painter->setBrush(gradient);
    painter->drawPath(cut);
  }
}

}  // namespace morvanta
