// The QML module compiled into the app library: every file of it loads, and `import Oxlen` finds it.
#include "ui/qml_module.h"

#include "support/qstring_printer.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen {
namespace {

// One error per line, for the failure messages; empty when the component has none.
QString errorsOf(const QQmlComponent& component) {
    QStringList out;
    for (const QQmlError& error : component.errors()) out << error.toString();
    return out.join(QLatin1Char('\n'));
}

TEST(QmlModule, EveryFileOfTheModuleCompilesFromItsAddress) {
    QQmlEngine engine;
    addQmlModuleImportPath(engine);
    // Turns the URL into a path QDir can list: qrc:/a/AppRoot.qml becomes qrc:/a/, and dropping
    // the first three characters leaves :/a/.
    const QFileInfoList files =
        QDir(qmlFileUrl(QStringLiteral("AppRoot")).adjusted(QUrl::RemoveFilename).toString().mid(3))
            .entryInfoList({QStringLiteral("*.qml")}, QDir::Files);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(files.isEmpty()) << "no QML in the resources where the module should be";
    for (const QFileInfo& file : files) {
        // Compiled but not created, so required properties and bindings play no part.
        QQmlComponent component(&engine, qmlFileUrl(file.completeBaseName()));
        EXPECT_TRUE(component.isReady()) << file.fileName().toStdString() << ": " << errorsOf(component).toStdString();
    }
}

TEST(QmlModule, TheModuleIsFoundByItsNameAndTheRootIsAnItem) {
    QQmlEngine engine;
    addQmlModuleImportPath(engine);
    QQmlComponent byName(&engine);
    // The empty URL gives no directory to look in, so AppRoot can be found only through the
    // import.
    byName.setData("import Oxlen\nAppRoot { view: null }\n", QUrl());
    ASSERT_TRUE(byName.isReady()) << errorsOf(byName).toStdString();
    // create() hands ownership to the caller; declared last, the object goes before its engine.
    std::unique_ptr<QObject> root(byName.create());
    ASSERT_NE(qobject_cast<QQuickItem*>(root.get()), nullptr);
    EXPECT_EQ(root->property("color").value<QColor>(), QColor(0x05, 0x07, 0x0c));

    // Shows that qmlFileUrl with an unknown name ends in an error.
    QQmlComponent missing(&engine, qmlFileUrl(QStringLiteral("NoSuchType")));
    EXPECT_TRUE(missing.isError());
}

}  // namespace
}  // namespace oxlen
