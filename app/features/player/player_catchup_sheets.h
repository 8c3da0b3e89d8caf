#pragma once

// The player's two catch-up sheets: "Rewind" (back to live while a window plays, the rewind steps
// of the channel's archive, the past programmes) and "Past programmes" (the channel's archive
// guide, loaded when the sheet opens). A choice is acted on once its sheet has closed, and only
// while the player is still there and not leaving. Made by the player's QML for its session.

#include "core/services/tv/tv_past_programs.h"
#include "core/services/tv/tv_track_option.h"
#include "features/player/player_session.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace oxlen {

class PlayerCatchupSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(oxlen::PlayerSession* session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(int shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    enum Sheet { None, Rewind, PastPrograms };
    Q_ENUM(Sheet)

    explicit PlayerCatchupSheets(QObject* parent = nullptr);
    ~PlayerCatchupSheets() override;

    PlayerSession* session() const { return session_; }
    void setSession(PlayerSession* session);
    int shown() const { return shown_; }
    QString title() const;
    bool loading() const { return shown_ == PastPrograms && !past_.options(); }
    // One map per row: label, subtitle, selected.
    QVariantList rows() const;

    // Opens the rewind sheet; nothing without catch-up steps.
    Q_INVOKABLE void showRewind();
    Q_INVOKABLE void showPastPrograms();
    // Closes the sheet, then acts on its row `index`.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    const QList<TvTrackOption>& currentRows() const;
    bool canAct() const;

    QPointer<PlayerSession> session_;
    int shown_ = None;
    QList<TvTrackOption> rewindRows_;
    TvPastPrograms past_;
};

}  // namespace oxlen
