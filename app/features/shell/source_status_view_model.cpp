/*
 * Reduces the active profile, the loading flag, the catalog error and the clock to one stored
 * rule, from which health and label are both derived when asked. The constructor reads a first
 * rule; later notifications reach ruleRead through the selection, which stores the new rule and
 * emits. A language change leaves the rule alone and announces just the label.
 */
#include "features/shell/source_status_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/util/clock.h"
#include "l10n/app_texts.h"

namespace oxlen {

SourceStatusRule sourceStatusRule(const std::optional<PlaylistProfile>& profile, bool loading, bool catalogFailed,
                                  const QDateTime& now) {
    if (profile) {
        const QString status = profile->status.toLower();
        if (status == QLatin1String("disabled") || status == QLatin1String("banned")) {
            return SourceStatusRule::inactive;
        }
        // An expiry equal to now has passed: a date of 12:00 read at 12:00 gives expired, whatever
        // the status text says. Without a date the text alone decides.
        if (status == QLatin1String("expired") || (profile->expDate && *profile->expDate <= now)) {
            return SourceStatusRule::expired;
        }
    }
    // Loading is tested before the failure, so a retry after a failed load shows refreshing rather
    // than connectionProblem.
    if (loading) return SourceStatusRule::refreshing;
    if (!catalogFailed) return SourceStatusRule::connected;
    return SourceStatusRule::connectionProblem;
}

// rule_ is initialised through read(), which uses state_, session_ and clock_: it has to stay
// declared after them.
SourceStatusViewModel::SourceStatusViewModel(const AppState& state, const AppSession& session, const AppTexts& texts,
                                             const Clock& clock, QObject* parent)
    : QObject(parent), state_(state), session_(session), texts_(texts), clock_(clock), rule_(read()) {
    // The profile, the loading flag and the catalog error change with the source, catalog and
    // operation domains; every notification is a chance for the expiry date to have passed.
    selected_ = std::make_unique<Selected<SourceStatusRule>>(
        &state_, &AppState::changed, [this] { return read(); }, [this] { ruleRead(); });
    connect(&texts_, &AppTexts::languageChanged, this, &SourceStatusViewModel::labelChanged);
}

SourceStatusViewModel::~SourceStatusViewModel() = default;

SourceStatusRule SourceStatusViewModel::read() const {
    return sourceStatusRule(session_.profile(), state_.isLoading(), state_.catalogError().has_value(), clock_.now());
}

void SourceStatusViewModel::ruleRead() {
    const std::optional<SourceStatusRule>& next = selected_->value();
    if (!next || *next == rule_) return;
    // Taken before rule_ is overwritten, because health() derives from it. Going from inactive to
    // expired stays Problem and emits labelChanged alone; refreshing to connected emits both.
    const Health before = health();
    rule_ = *next;
    if (health() != before) Q_EMIT healthChanged();
    Q_EMIT labelChanged();
}

SourceStatusViewModel::Health SourceStatusViewModel::health() const {
    switch (rule_) {
        case SourceStatusRule::refreshing: return Health::Loading;
        case SourceStatusRule::connected: return Health::Ok;
        case SourceStatusRule::inactive:
        case SourceStatusRule::expired:
        case SourceStatusRule::connectionProblem: break;
    }
    return Health::Problem;
}

QString SourceStatusViewModel::label() const {
    const AppLocalizations& l10n = texts_.localizations();
    switch (rule_) {
        case SourceStatusRule::inactive: return l10n.sourceInactive();
        case SourceStatusRule::expired: return l10n.sourceExpired();
        case SourceStatusRule::refreshing: return l10n.sourceRefreshing();
        case SourceStatusRule::connected: return l10n.sourceConnected();
        case SourceStatusRule::connectionProblem: break;
    }
    return l10n.sourceConnectionProblem();
}

}  // namespace oxlen

#include "moc_source_status_view_model.cpp"
