#pragma once

#include "core/platform/app_entry.h"

#include <QByteArrayList>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen::host {

// The application's folder "data" next to the program, with the library in it, and the arguments
// handed to the application.
struct EngineProject {
    QString dataFolder;
    QByteArrayList arguments;

    QString applicationLibrary() const { return dataFolder + QStringLiteral("/libapp.so"); }

    // "data" in the folder of the running program.
    static EngineProject nextToProgram(QByteArrayList arguments);
};

// Starts the application for a project with the host's messenger; none when it cannot start.
using AppLoader = std::function<std::optional<AppEntryResult>(const EngineProject& project, Messenger* messenger)>;

// Loads the application library with its one C entry. The library stays loaded for the process's
// life: its items and types outlive any object here.
std::optional<AppEntryResult> loadApplicationLibrary(const EngineProject& project, Messenger* messenger);

}  // namespace oxlen::host
