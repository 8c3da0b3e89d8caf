#pragma once

// The state the application's operations share: whether the start-up has loaded the stored data
// (and its error), whether the active catalog is loading (and why it last failed), the start-up
// and source-operation flags, the open players, and the notifications of every change. The
// collaborators write it through the setters, which change the value and nothing else: a change
// is told with `notify`, once the operation's state is complete, naming the domains it changed.
// Each domain has its signal and a version raised with it; `changed` goes out with every
// notification, after the domains' signals. UI thread only.

#include "core/services/app/catalog_load_error.h"
#include "core/util/change_notifier.h"

#include <QFlags>
#include <QtGlobal>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace oxlen {

// What a notification says has changed; one notification may name several.
enum class AppDomain : unsigned {
    source = 1u << 0,      // the active source and the saved sources: profiles, names, account data
    catalog = 1u << 1,     // the active catalog, its loading and its error, series details, portal pages
    watchState = 1u << 2,  // resume positions, recently played, watched, My list
    lists = 1u << 3,       // the user lists
    layout = 1u << 4,      // the order and the hidden groups of each kind
    downloads = 1u << 5,   // the downloads and the artwork cache's files
    settings = 1u << 6,    // the user settings
    operation = 1u << 7,   // what runs: the start-up, busy, an add's progress, the upgrade banner
};
Q_DECLARE_FLAGS(AppDomains, AppDomain)
Q_DECLARE_OPERATORS_FOR_FLAGS(AppDomains)

class AppState : public ChangeNotifier {
    Q_OBJECT
public:
    // Runs on every notification before the listeners hear of it (the user lists and the
    // category layout follow the active source there).
    explicit AppState(std::function<void()> beforeListeners, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Every domain at once: what a change of everything (a start-up, a reset) tells.
    static constexpr AppDomains kAllDomains = AppDomain::source | AppDomain::catalog | AppDomain::watchState |
                                              AppDomain::lists | AppDomain::layout | AppDomain::downloads |
                                              AppDomain::settings | AppDomain::operation;

    // Raises changeCount and the versions of `domains`, runs the hook, then tells the listeners:
    // each domain's signal, then `changed`. Nothing once closed.
    void notify(AppDomains domains);
    // A notification that names no domain counts for every one.
    void notifyListeners() override { notify(kAllDomains); }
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
    // One more on every notification that names the domain.
    qint64 sourceVersion() const { return version(AppDomain::source); }
    qint64 catalogVersion() const { return version(AppDomain::catalog); }
    qint64 watchStateVersion() const { return version(AppDomain::watchState); }
    qint64 listsVersion() const { return version(AppDomain::lists); }
    qint64 layoutVersion() const { return version(AppDomain::layout); }
    qint64 downloadsVersion() const { return version(AppDomain::downloads); }
    qint64 settingsVersion() const { return version(AppDomain::settings); }
    qint64 operationVersion() const { return version(AppDomain::operation); }
    qint64 version(AppDomain domain) const;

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

Q_SIGNALS:
    void sourceChanged();
    void catalogChanged();
    void watchStateChanged();
    void listsChanged();
    void layoutChanged();
    void downloadsChanged();
    void settingsChanged();
    void operationChanged();

private:
    static constexpr int kDomainCount = 8;

    std::function<void()> beforeListeners_;
    bool closed_ = false;

    bool initialized_ = false;
    std::exception_ptr initError_;
    bool isLoading_ = false;
    std::optional<CatalogLoadError> catalogError_;
    qint64 changeCount_ = 0;
    std::array<qint64, kDomainCount> versions_{};
    bool startupCatalogLoading_ = false;
    bool autoRefreshPending_ = false;
    int sourceOperationCount_ = 0;
    int openPlayerCount_ = 0;
    bool downloadsInitialized_ = false;
};

}  // namespace oxlen
