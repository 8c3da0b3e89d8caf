#pragma once

// The state the application's operations share: whether the start-up has loaded the stored data
// (and its error), whether the active catalog is loading (and why it last failed), the start-up
// and source-operation flags, the open players, and the count of notifications. The collaborators
// write it through the setters, which change the value and nothing else: a change is told with
// `notify`, once the operation's state is complete. UI thread only.

#include "core/services/app/catalog_load_error.h"
#include "core/util/change_notifier.h"

#include <QtGlobal>

#include <exception>
#include <functional>
#include <optional>

namespace oxlen {

class AppState : public ChangeNotifier {
    Q_OBJECT
public:
    // Runs on every notification before the listeners hear of it (the user lists and the
    // category layout follow the active source there).
    explicit AppState(std::function<void()> beforeListeners, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Raises changeCount, runs the hook, then tells the listeners; nothing once closed.
    void notify();
    void notifyListeners() override { notify(); }
    // The owner is being torn down: no notification goes out any more.
    void close() { closed_ = true; }

    // Set once the start-up has loaded the stored data; never cleared.
    bool initialized() const { return initialized_; }
    void setInitialized(bool on) { initialized_ = on; }
    // The last failed start-up's error; cleared when a start-up (re)starts.
    const std::exception_ptr& initError() const { return initError_; }
    void setInitError(std::exception_ptr error) { initError_ = std::move(error); }
    // The active source's catalog is still being loaded.
    bool isLoading() const { return isLoading_; }
    void setLoading(bool on) { isLoading_ = on; }
    // Why the active source's catalog last failed to load.
    const std::optional<CatalogLoadError>& catalogError() const { return catalogError_; }
    void setCatalogError(std::optional<CatalogLoadError> error) { catalogError_ = error; }
    // One more on every notification.
    qint64 changeCount() const { return changeCount_; }

    // The start-up's catalog load runs (after a start or a switch).
    bool startupCatalogLoading() const { return startupCatalogLoading_; }
    void setStartupCatalogLoading(bool on) { startupCatalogLoading_ = on; }
    // An automatic refresh came due while that load ran.
    bool autoRefreshPending() const { return autoRefreshPending_; }
    void setAutoRefreshPending(bool on) { autoRefreshPending_ = on; }
    // Source operations running (adds, switches, edits, renames, removals).
    int sourceOperationCount() const { return sourceOperationCount_; }
    void setSourceOperationCount(int count) { sourceOperationCount_ = count; }
    // Player screens open.
    int openPlayerCount() const { return openPlayerCount_; }
    void setOpenPlayerCount(int count) { openPlayerCount_ = count; }
    // The legacy download repair and the downloads' restore have run in this process.
    bool downloadsInitialized() const { return downloadsInitialized_; }
    void setDownloadsInitialized(bool on) { downloadsInitialized_ = on; }

private:
    std::function<void()> beforeListeners_;
    bool closed_ = false;

    bool initialized_ = false;
    std::exception_ptr initError_;
    bool isLoading_ = false;
    std::optional<CatalogLoadError> catalogError_;
    qint64 changeCount_ = 0;
    bool startupCatalogLoading_ = false;
    bool autoRefreshPending_ = false;
    int sourceOperationCount_ = 0;
    int openPlayerCount_ = 0;
    bool downloadsInitialized_ = false;
};

}  // namespace oxlen
