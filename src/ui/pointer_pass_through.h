#pragma once
// Makes a subtree of items transparent to the pointer: presses, moves,
// touches and hover pass to whatever lies beneath, and the subtree sets no
// cursor. The shell's tooltip bubbles use it: a bubble opens below the
// pointer, often over the button it names, and must not take that button's
// clicks or its hover (Qt Quick gives both to the topmost item, and a
// popup's overlay blocks presses inside the popup's area).
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace morvanta {

class PointerPassThrough : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;
  // The item and everything below it, as they are now.
  Q_INVOKABLE void apply(QQuickItem* item) const;
};

}  // namespace morvanta
