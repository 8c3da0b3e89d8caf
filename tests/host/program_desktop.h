#pragma once

// What the tests of the real program do on the private X display: run a desktop tool, find the
// program's window, read its geometry, grab the screen, and give the program a home of its own.

#include "support/futures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <initializer_list>

namespace oxlen::test {

// Runs a tool to its end (at most 20 s) and gives its standard output.
inline QString runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {},
                       int* exitCode = nullptr) {
    QProcess process;
    if (!env.isEmpty()) process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The program's shown main window, once there is one (empty when the program ended first or after
// 60 s).
inline QString programWindow(const QProcess& process) {
    QString id;
    waitUntil(
        [&] {
            if (process.state() == QProcess::NotRunning) return true;
            id = runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(process.processId()), QStringLiteral("--name"), QStringLiteral("^Oxlen$")})
                     .section(QLatin1Char('\n'), 0, 0);
            return !id.isEmpty();
        },
        std::chrono::seconds(60));
    return id;
}

// Closes the window as a user does, with the window manager's alt+F4. On a heavily loaded machine
// the key can reach no window (the activation not through in time, the tool ended at its limit),
// so it is pressed again, twice at most, while the window is still on the screen: a close that the
// program took and then did not act on still leaves it running, for the caller to see.
inline void closeWithAltF4(const QProcess& process, const QString& window) {
    const auto viewable = [&] {
        return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains("IsViewable");
    };
    for (int press = 0; press < 3; ++press) {
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                 QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
        if (waitUntil([&] { return process.state() == QProcess::NotRunning || !viewable(); }, std::chrono::seconds(10)))
            return;
    }
}

// The window's client area on the screen.
inline QRect clientRectOf(const QString& window) {
    const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto number = [&](const char* label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

// The whole display as the X server shows it, written to `path`; `exitCode` gets the grabber's.
inline QImage grabDisplay(const QString& path, int* exitCode = nullptr) {
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"), QStringLiteral("0"), QStringLiteral("-i"),
             qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"), path},
            {}, exitCode);
    return QImage(path);
}

// The test's environment with HOME and the XDG folders inside `home` (made, the runtime folder
// private), on the X display; `busAddress` is the session bus the program sees.
inline QProcessEnvironment programEnvironment(const QTemporaryDir& home, const QString& busAddress,
                                              std::initializer_list<const char*> moreFolders = {}) {
    for (const char* sub : {"runtime", "config", "data", "cache"}) QDir(home.path()).mkdir(QLatin1String(sub));
    for (const char* sub : moreFolders) QDir(home.path()).mkdir(QLatin1String(sub));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

}  // namespace oxlen::test
