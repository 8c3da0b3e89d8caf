/*
 * Finds the application's data folder next to the program, loads the library in it and calls its
 * entry with the project's arguments and the messenger. Each step that fails logs a warning and
 * gives no result, so a returned result has a root item.
 */
#include "host/engine_project.h"

#include "core/util/log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QQuickItem>

#include <memory>
#include <vector>

namespace oxlen::host {

EngineProject EngineProject::nextToProgram(QByteArrayList arguments) {
    return EngineProject{QCoreApplication::applicationDirPath() + QStringLiteral("/data"), std::move(arguments)};
}

std::optional<AppEntryResult> loadApplicationLibrary(const EngineProject& project, Messenger* messenger) {
    // Never unloaded (QLibrary's destructor leaves a library loaded).
    static std::vector<std::unique_ptr<QLibrary>> libraries;
    auto library = std::make_unique<QLibrary>(project.applicationLibrary());
    if (!library->load()) {
        qCWarning(logHost).noquote() << "the application library cannot be loaded:" << library->errorString();
        return std::nullopt;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library->resolve(appEntrySymbol));
    // The entry is resolved before this move, which leaves the local pointer null. The library is
    // kept even when the entry is missing.
    libraries.push_back(std::move(library));
    if (!entry) {
        qCWarning(logHost) << "the application library has no entry" << appEntrySymbol;
        return std::nullopt;
    }
    AppEntryArguments arguments;
    arguments.arguments = project.arguments;
    arguments.messenger = messenger;
    AppEntryResult result;
    bool started = false;
    try {
        started = entry(arguments, result);
    } catch (...) {
        started = false;
    }
    // The entry may have set a root item before it failed or threw, so that item is deleted here;
    // deleting null does nothing.
    if (!started || !result.rootItem) {
        qCWarning(logHost) << "the application gave no root item";
        delete result.rootItem;
        return std::nullopt;
    }
    return result;
}

}  // namespace oxlen::host
