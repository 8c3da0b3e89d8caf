#pragma once

// The controller's start: the active source, the source list, the legacy clean-up, the stored
// values (two batches read together), the settings, the downloads and the watch state, then the
// automatic refresh, the cached catalog's load in the background and, after the frame, the purge
// of secrets that belong to no source any more. UI thread only.

#include <QFuture>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

class AppCore;

// The failures of the second batch of start-up reads, all of them, in batch order.
class StartupReadsError : public std::exception {
public:
    explicit StartupReadsError(std::vector<std::exception_ptr> failures);
    const std::vector<std::exception_ptr>& failures() const { return failures_; }
    const char* what() const noexcept override { return "StartupReadsError"; }

private:
    std::vector<std::exception_ptr> failures_;
};

class AppStartup {
public:
    // `core` must outlive this object; its members are reached as it makes them.
    explicit AppStartup(AppCore& core);
    AppStartup(const AppStartup&) = delete;
    AppStartup& operator=(const AppStartup&) = delete;

    QFuture<void> initialize();
    QFuture<void> retryInitialize();
    bool isRunning() const { return initializing_.has_value(); }
    // The process's one clean-up of orphaned secrets, once it was started.
    const std::optional<QFuture<void>>& orphanSecretCleanup() const { return orphanSecretCleanup_; }

private:
    struct Run;

    // Ends normally: a failure is kept in initError and told.
    QFuture<void> run();
    QFuture<void> sequence();
    QFuture<void> afterLegacyCleanup(std::shared_ptr<Run> run);
    QFuture<void> afterCredentials(std::shared_ptr<Run> run);
    QFuture<void> afterDownloads(std::shared_ptr<Run> run);
    void scheduleOrphanSecretCleanup();
    QFuture<void> runOrphanSecretCleanup();
    QFuture<void> frameEnd();

    AppCore& c_;
    QObject context_;
    std::optional<QFuture<void>> initializing_;
    std::optional<QFuture<void>> orphanSecretCleanup_;
};

}  // namespace oxlen
