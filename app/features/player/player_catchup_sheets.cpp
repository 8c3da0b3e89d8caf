/*
 * Holds which catch-up sheet is open and supplies its title and rows, all read through the
 * session. The rewind rows are built at once when that sheet opens, while the past programmes come
 * from a loader whose rows appear later. choose() copies the row's action, closes the sheet and
 * only then runs the action, which may open the other sheet. State changes are announced by the
 * single changed() signal.
 */
#include "features/player/player_catchup_sheets.h"

#include "core/util/guarded.h"
#include "features/player/player_session.h"

#include <QVariantMap>

namespace oxlen {

PlayerCatchupSheets::PlayerCatchupSheets(QObject* parent) : QObject(parent), past_([this] { Q_EMIT changed(); }) {}

PlayerCatchupSheets::~PlayerCatchupSheets() = default;

void PlayerCatchupSheets::setSession(PlayerSession* session) {
    if (session_ == session) return;
    // The old session's load and rows go before the pointer changes, so no row of one session can
    // be shown or chosen under another.
    past_.close();
    rewindRows_.clear();
    shown_ = None;
    session_ = session;
    Q_EMIT changed();
}

QString PlayerCatchupSheets::title() const {
    if (!session_) return {};
    if (shown_ == Rewind) return session_->catchupSheetTitle();
    if (shown_ == PastPrograms) return session_->pastProgrammesText();
    return {};
}

// Returns a reference, so the empty case needs a static list that outlives the call. Past
// programmes that are still loading also give the empty list.
const QList<TvTrackOption>& PlayerCatchupSheets::currentRows() const {
    static const QList<TvTrackOption> none;
    if (shown_ == Rewind) return rewindRows_;
    if (shown_ == PastPrograms && past_.options()) return *past_.options();
    return none;
}

QVariantList PlayerCatchupSheets::rows() const {
    QVariantList out;
    for (const TvTrackOption& row : currentRows())
        out.append(QVariantMap{{QStringLiteral("label"), row.label},
                               {QStringLiteral("subtitle"), row.subtitle},
                               {QStringLiteral("selected"), row.selected}});
    return out;
}

bool PlayerCatchupSheets::canAct() const {
    return session_ && !session_->departure().leaving();
}

void PlayerCatchupSheets::showRewind() {
    guarded([&] {
        if (!canAct() || !session_->catchupAvailable()) return;
        rewindRows_ = session_->catchupSheetOptions();
        // The past programmes come last, opening their own sheet.
        QPointer<PlayerCatchupSheets> self(this);
        // The action is copied out of the row and may run from there, so it holds a guarded
        // pointer, not a bare this.
        rewindRows_.append({session_->pastProgrammesText(), {}, false, [self] {
                                if (self) self->showPastPrograms();
                            }});
        shown_ = Rewind;
        Q_EMIT changed();
    });
}

void PlayerCatchupSheets::showPastPrograms() {
    guarded([&] {
        if (!canAct() || !session_->catchupAvailable()) return;
        // The loader gets its own guarded pointer to the session: if the session has gone by the
        // time it runs, it yields an empty list.
        QPointer<PlayerSession> player(session_);
        shown_ = PastPrograms;
        past_.open([player](QFuture<void> cancelled) -> QFuture<QList<TvTrackOption>> {
            if (!player) return readyFuture(QList<TvTrackOption>{});
            return player->loadPastPrograms(cancelled);
        });
        Q_EMIT changed();
    });
}

void PlayerCatchupSheets::choose(int index) {
    guarded([&] {
        const QList<TvTrackOption>& rows = currentRows();
        if (index < 0 || index >= rows.size()) return;
        // Copied by value because dismiss() closes the list that `rows` may refer to, after which
        // the reference must not be used.
        const std::function<void()> act = rows[index].onSelect;
        // The sheet closes first; the choice runs only for a player that stays.
        dismiss();
        // Checked again here because dismiss() has just emitted changed(), and a handler may have
        // altered the session.
        if (canAct() && act) act();
    });
}

void PlayerCatchupSheets::dismiss() {
    guarded([&] {
        if (shown_ == None) return;
        shown_ = None;
        past_.close();
        Q_EMIT changed();
    });
}

}  // namespace oxlen
