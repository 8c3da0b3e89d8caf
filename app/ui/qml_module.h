#pragma once

// The QML module "Oxlen" compiled into the app library: where its files sit in the resources. The
// one place that address is written; everything that loads QML goes through it.

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace oxlen {

inline constexpr char qmlModuleUri[] = "Oxlen";

// The module's file of a QML type ("AppRoot" -> its AppRoot.qml).
QUrl qmlFileUrl(const QString& typeName);
// Another file of the module, by its name ("oxlen_splash.svg").
QUrl qmlModuleFileUrl(const QString& fileName);

// Lets the engine find the module by its name (`import Oxlen`): Qt 6.4 does not look in the
// resources' module folder by itself.
void addQmlModuleImportPath(QQmlEngine& engine);

}  // namespace oxlen
