#include "ui/qml_module.h"

#include <QQmlEngine>

namespace oxlen {

namespace {
// The build gives the resource prefix explicitly (its default differs between Qt 6.4 and 6.5).
constexpr char importPath[] = "qrc:/qt/qml";
}  // namespace

QUrl qmlFileUrl(const QString& typeName) {
    return qmlModuleFileUrl(typeName + QStringLiteral(".qml"));
}

QUrl qmlModuleFileUrl(const QString& fileName) {
    return QUrl(QLatin1String(importPath) + QLatin1Char('/') + QLatin1String(qmlModuleUri) + QLatin1Char('/') +
                fileName);
}

void addQmlModuleImportPath(QQmlEngine& engine) {
    if (!engine.importPathList().contains(QLatin1String(importPath))) engine.addImportPath(QLatin1String(importPath));
}

}  // namespace oxlen
