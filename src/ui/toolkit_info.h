#pragma once
// What the About topic's badge shows of the toolkit the window runs on: its
// name, the version loaded at run time and its logo, which QtWidgets carries
// in its resources (empty when that library is not in the process).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace morvanta {

class Toolkit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QUrl logo READ logo CONSTANT)

public:
  using QObject::QObject;
  QString name() const;
  QString version() const;
  QUrl logo() const;
};

}  // namespace morvanta
