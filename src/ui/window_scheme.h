#pragma once
// The window's colour scheme, forced to dark. Qt Quick Controls take a
// window's palette only where it was set explicitly; otherwise the style's
// own (light) palette wins, whatever the application palette says. So the
// window copies the launcher's application palette (the dark one that
// apply_launcher_styling installs) into its own, every role and group, and
// the standard widgets and the tooltip bubbles draw dark.
#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace morvanta {

class WindowScheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;
  Q_INVOKABLE void force_dark(QQuickWindow* window) const;
};

}  // namespace morvanta
