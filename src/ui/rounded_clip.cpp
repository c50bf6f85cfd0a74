#include "ui/rounded_clip.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/image_source.h"

namespace morvanta {

RoundedClip::RoundedClip(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFillColor(Qt::transparent);
}

void RoundedClip::set_radius(qreal value) {
  if (radius_ == value) return;
  radius_ = value;
  emit radius_changed();
  update();
}

void RoundedClip::set_border_width(qreal value) {
  if (border_width_ == value) return;
  border_width_ = value;
  emit border_width_changed();
  update();
}

void RoundedClip::set_source(const QUrl& value) {
  if (source_ == value) return;
  source_ = value;
  picture_ = QImage(local_image_path(value));
  emit source_changed();
  update();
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
  const QRectF inner = outer.adjusted(border_width_, border_width_, -border_width_, -border_width_);
  if (inner.isEmpty()) return;
  const qreal r = std::max<qreal>(0, radius_ - border_width_);
  QPainterPath cut;
  cut.addRoundedRect(inner, r, r);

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
