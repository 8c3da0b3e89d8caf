#pragma once

// The kinds of oxlen-bench register themselves here, one file each (kind_<name>.cpp).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QCoreApplication;

namespace oxlen::bench {

struct KindArgs {
    QStringList positional;  // after the kind, without flags
    bool json = false;       // --json: print the records, one JSON object a line
};

struct BenchKind {
    QString usage;  // "m3u FILE"
    // Returns the process exit code.
    std::function<int(const KindArgs&)> run;
    // The application object the kind needs; none: a QCoreApplication.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication;
};

std::map<QString, BenchKind>& kinds();

struct RegisterKind {
    RegisterKind(const QString& name, BenchKind kind) { kinds().emplace(name, std::move(kind)); }
};

// Reads a whole file; exits with a message when it cannot.
QByteArray readFileOrExit(const QString& path);

// Best of `runs` timings of `once`, in milliseconds; `before` runs untimed ahead of each run.
double bestMs(int runs, const std::function<void()>& once, const std::function<void()>& before = {});

// Runs `once` three times and prints "items=<n> ms=<best>" (the best of the three) and the peak
// memory; `before` runs untimed ahead of each run (to free the previous run's result).
int printBestOfThree(const std::function<std::int64_t()>& once, const std::function<void()>& before = {});

// Peak resident set size of this process in kilobytes (VmHWM), 0 when unknown.
std::int64_t peakRssKb();

// Writes one line to standard output.
void printLine(const QByteArray& line);

}  // namespace oxlen::bench
