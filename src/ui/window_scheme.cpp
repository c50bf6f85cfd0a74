/*
 * Copies the application palette into a window's own, doing nothing if the window or its palette
 * object is missing.
 */
#include "ui/window_scheme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtQuick/private/qquickpalette_p.h>

namespace morvanta {

void WindowScheme::force_dark(QQuickWindow* window) const {
  if (!window) return;
  auto* palette = window->property("palette").value<QQuickPalette*>();
  if (!palette) return;
  palette->fromQPalette(QGuiApplication::palette());
}

}  // namespace morvanta
