/*
 * Turns one call that names a set of domains into raised counters, one hook run and signals in a
 * fixed order. A domain's position in a single table is also its slot in the version array, so
 * raising a version and reading it use the same index. The counters rise first, so the hook and
 * the listeners already read the new numbers.
 */
#include "core/services/app/app_state.h"

namespace oxlen {

namespace {

// The domains in the order their signals go out.
constexpr AppDomain kDomains[] = {AppDomain::source, AppDomain::catalog,   AppDomain::watchState, AppDomain::lists,
                                  AppDomain::layout, AppDomain::downloads, AppDomain::settings,   AppDomain::operation};

int indexOf(AppDomain domain) {
    for (int i = 0; i < int(std::size(kDomains)); ++i)
        if (kDomains[i] == domain) return i;
    return 0;
}

}  // namespace

AppState::AppState(std::function<void()> beforeListeners, QObject* parent)
    : ChangeNotifier(parent), beforeListeners_(std::move(beforeListeners)) {
    // notify walks the table and the version array with this one count, so a mismatch must stop
    // the build.
    static_assert(std::size(kDomains) == kDomainCount);
}

AppState::~AppState() = default;

qint64 AppState::version(AppDomain domain) const {
    return versions_[std::size_t(indexOf(domain))];
}

// notify(source | lists) adds one to changeCount_ and to slots 0 and 3, runs the hook, then emits
// sourceChanged, listsChanged and changed.
void AppState::notify(AppDomains domains) {
    if (closed_) return;
    ++changeCount_;
    for (int i = 0; i < kDomainCount; ++i)
        if (domains.testFlag(kDomains[i])) ++versions_[std::size_t(i)];
    if (beforeListeners_) beforeListeners_();
    if (domains.testFlag(AppDomain::source)) Q_EMIT sourceChanged();
    if (domains.testFlag(AppDomain::catalog)) Q_EMIT catalogChanged();
    if (domains.testFlag(AppDomain::watchState)) Q_EMIT watchStateChanged();
    if (domains.testFlag(AppDomain::lists)) Q_EMIT listsChanged();
    if (domains.testFlag(AppDomain::layout)) Q_EMIT layoutChanged();
    if (domains.testFlag(AppDomain::downloads)) Q_EMIT downloadsChanged();
    if (domains.testFlag(AppDomain::settings)) Q_EMIT settingsChanged();
    if (domains.testFlag(AppDomain::operation)) Q_EMIT operationChanged();
    Q_EMIT changed();
}

}  // namespace oxlen

#include "moc_app_state.cpp"
