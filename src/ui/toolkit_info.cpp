#include "ui/toolkit_info.h"

#include <QFile>
#include <QtGlobal>

namespace morvanta {

namespace {
constexpr char kLogoResource[] = ":/qt-project.org/qmessagebox/images/qtlogo-64.png";
}

QString Toolkit::name() const { return QStringLiteral("Qt"); }

// The library in use, which may be newer than the headers it was built with.
QString Toolkit::version() const { return QString::fromLatin1(qVersion()); }

QUrl Toolkit::logo() const {
  if (!QFile::exists(QString::fromLatin1(kLogoResource))) return {};
  return QUrl(QStringLiteral("qrc") + QString::fromLatin1(kLogoResource));
}

}  // namespace morvanta
