#include "ui/pointer_pass_through.h"

#include <QPointF>
#include <QQuickItem>

namespace morvanta {

namespace {

// A containment mask that holds no point: the item is never under the
// pointer, so neither the item nor a popup's overlay blocks what lies beneath.
class ContainsNothing : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  Q_INVOKABLE bool contains(const QPointF&) const { return false; }
};

}  // namespace

void PointerPassThrough::apply(QQuickItem* item) const {
  if (!item) return;
  item->setContainmentMask(new ContainsNothing(item));
  item->setAcceptedMouseButtons(Qt::NoButton);
  item->setAcceptTouchEvents(false);
  item->setAcceptHoverEvents(false);
#if QT_CONFIG(cursor)
  item->unsetCursor();
#endif
  for (QQuickItem* child : item->childItems()) apply(child);
}

}  // namespace morvanta

#include "pointer_pass_through.moc"
