#pragma once
// Small helpers shared by the shell's painted items.
#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace morvanta {

// The path QImage/QSvgRenderer open for a QML image URL: qrc:/a -> :/a,
// file:///a -> /a; anything else as written.
inline QString local_image_path(const QUrl& url) {
  if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
  if (url.isLocalFile()) return url.toLocalFile();
  return url.toString();
}

// A colour handed over from QML: a color value, or a name such as "#AARRGGBB".
inline QColor colour_of(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QString) return QColor(value.toString());
  return value.value<QColor>();
}

}  // namespace morvanta
