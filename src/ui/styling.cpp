#include "ui/styling.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickImageProvider>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QtQuickTemplates2/private/qquicktheme_p.h>

#include <memory>

// The Morvanta.Ui module is a static library; its plugin must be linked in
// where the engine is prepared.
Q_IMPORT_QML_PLUGIN(Morvanta_UiPlugin)

namespace morvanta {
namespace {

// Registration order matters to nobody but is kept as the faces are listed.
constexpr const char* kFontResources[] = {
    ":/fonts/Inter-Bold",
    ":/fonts/Inter-Regular",
    ":/fonts/Inter-SemiBold",
    ":/fonts/JetBrainsMono-Regular",
};

QPalette dark_palette() {
  const QColor window(0x20, 0x20, 0x20);
  const QColor base(0x1c, 0x1c, 0x1c);
  const QColor alternate(0x2c, 0x2c, 0x2c);
  const QColor button(0x2d, 0x2d, 0x2d);
  const QColor foreground(0xff, 0xff, 0xff);
  const QColor disabled_foreground(0x7f, 0x7f, 0x7f);
  const QColor link(0xff, 0xb2, 0xd4);

  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, foreground);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::ToolTipBase, alternate);
  p.setColor(QPalette::ToolTipText, foreground);
  p.setColor(QPalette::PlaceholderText, disabled_foreground);
  p.setColor(QPalette::Text, foreground);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, foreground);
  p.setColor(QPalette::BrightText, QColor(0xff, 0x91, 0xc3));
  p.setColor(QPalette::Light, QColor(0x3c, 0x3c, 0x3c));
  p.setColor(QPalette::Midlight, QColor(0x33, 0x33, 0x33));
  p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x26));
  p.setColor(QPalette::Dark, QColor(0x15, 0x15, 0x15));
  p.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
  // The accent #0078d4 as a dark scheme draws it, with black text on it.
  p.setColor(QPalette::Highlight, QColor(0x60, 0xcd, 0xff));
  p.setColor(QPalette::HighlightedText, QColor(0x00, 0x00, 0x00));
  p.setColor(QPalette::Link, link);
  p.setColor(QPalette::LinkVisited, link);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled_foreground);
  }
  return p;
}

// image://tint/<rrggbb or aarrggbb>/<resource path>: the embedded picture at
// the requested size with every visible pixel in that colour, its transparent
// parts kept. Only embedded pictures are read.
class TintImageProvider final : public QQuickImageProvider {
 public:
  TintImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override {
    const qsizetype slash = id.indexOf(u'/');
    if (slash <= 0) return {};
    const QColor colour(u'#' + id.left(slash));
    if (!colour.isValid()) return {};
    QImageReader reader(u':' + id.mid(slash));
    if (requested_size.width() > 0 && requested_size.height() > 0) {
      reader.setScaledSize(requested_size);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    if (size) *size = image.size();
    return image;
  }
};

}  // namespace

void apply_launcher_styling(QGuiApplication& app) {
  for (const char* resource : kFontResources) {
    QFontDatabase::addApplicationFont(QString::fromLatin1(resource));
  }
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(14);
  app.setFont(font);
  const QPalette palette = dark_palette();
  app.setPalette(palette);
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  // Qt 6.4's Fusion style gives the controls a light palette of its own when
  // it is first imported, ignoring the application's: import it now, then
  // replace that palette.
  {
    QQmlEngine engine;
    QQmlComponent style(&engine);
    style.setData("import QtQuick\nimport QtQuick.Controls\nQtObject {}\n", QUrl());
    std::unique_ptr<QObject> loaded(style.create());
  }
  if (QQuickTheme* theme = QQuickTheme::instance()) {
    theme->setPalette(QQuickTheme::System, palette);
  }
}

void prepare_launcher_engine(QQmlEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.addImageProvider(QStringLiteral("tint"), new TintImageProvider);
}

}  // namespace morvanta
