/*
 * Gathers the settings, the start-up state and the session into one snapshot, and derives the
 * page, the error panel, the language and the theme from it and the splash flag. A change of
 * AppState leads to snapshotRead(), which replaces the snapshot and emits contentChanged only if
 * the page or the panel differs. The splash release is a separate path that ends in the same
 * signal.
 */
#include "features/shell/root_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/util/guarded.h"
#include "core/util/timers.h"
#include "l10n/app_localizations.h"
#include "l10n/app_texts.h"

namespace oxlen {

// read() uses parts_, so parts_ must stay declared before snapshot_.
RootViewModel::RootViewModel(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), snapshot_(read()) {
    selected_ = std::make_unique<Selected<RootSnapshot>>(
        &parts_.state, &AppState::changed, [this] { return read(); }, [this] { snapshotRead(); });
    applyLanguage();
    // The view shows the splash from now on; it has that long to cache it.
    splashLimit_ = parts_.timers.oneShot();
    splashLimit_->arm(int(kSplashLimit.count()), [this] { releaseSplash(); });
}

RootViewModel::~RootViewModel() = default;

RootSnapshot RootViewModel::read() const {
    RootSnapshot s;
    s.themeMode = parts_.settings.themeMode();
    s.languageCode = parts_.settings.languageCode();
    s.initialized = parts_.state.initialized();
    s.initFailed = bool(parts_.state.initError());
    s.hasProfile = parts_.session.profile().has_value();
    return s;
}

void RootViewModel::snapshotRead() {
    const std::optional<RootSnapshot>& next = selected_->value();
    if (!next || *next == snapshot_) return;
    // Both are computed from snapshot_, so the old answers are taken before it is replaced. A
    // change of language alone emits snapshotChanged but not contentChanged.
    const Page pageBefore = page();
    const bool panelBefore = errorPanelShown();
    snapshot_ = *next;
    // Set before the signal, so its listeners already find the texts in the new language.
    applyLanguage();
    Q_EMIT snapshotChanged();
    if (page() != pageBefore || errorPanelShown() != panelBefore) Q_EMIT contentChanged();
}

void RootViewModel::applyLanguage() {
    parts_.texts.setLanguage(languageCode());
}

void RootViewModel::releaseSplash() {
    // The timer and splashCached() both lead here; the first one wins and the later one changes
    // nothing.
    if (splashReleased_) return;
    splashReleased_ = true;
    splashLimit_->disarm();
    Q_EMIT firstFrameReleased();
    Q_EMIT contentChanged();
}

void RootViewModel::markSplashDrawn() {
    // Frames drawn before the release do not count, and only the first one after it is announced.
    if (splashDrawn_ || !splashReleased_) return;
    splashDrawn_ = true;
    Q_EMIT splashDrawnChanged();
}

void RootViewModel::splashCached() {
    guarded([this] { releaseSplash(); });
}

void RootViewModel::retry() {
    guarded([this] {
        // Never fails: the controller keeps a new error itself.
        if (parts_.retryInitialize) parts_.retryInitialize();
    });
}

RootViewModel::Page RootViewModel::page() const {
    // Both conditions must hold: initialised after 200 ms but released after 500 ms, the page
    // stays Boot until 500 ms.
    if (!snapshot_.initialized || !splashReleased_) return Page::Boot;
    return snapshot_.hasProfile ? Page::Shell : Page::AddSource;
}

QString RootViewModel::contentKey() const {
    return page() == Page::Boot ? QStringLiteral("boot") : QStringLiteral("content");
}

bool RootViewModel::errorPanelShown() const {
    // A start-up error shows no panel once initialized is true and the splash is released, since
    // the page is then no longer Boot.
    return page() == Page::Boot && snapshot_.initFailed && splashReleased_;
}

AppTheme::Mode RootViewModel::themeMode() const {
    return AppTheme::modeOf(themeModeText(snapshot_.themeMode));
}

QString RootViewModel::languageCode() const {
    if (isSupportedLocale(snapshot_.languageCode)) return localeLanguageCode(snapshot_.languageCode);
    return systemLanguageCode();
}

QString RootViewModel::title() const {
    // The same in every language.
    return QStringLiteral("OXLEN IPTV PLAYER");
}

}  // namespace oxlen

#include "moc_root_view_model.cpp"
