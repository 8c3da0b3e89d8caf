#pragma once

// The health of the active source as the sidebar's source card shows it: a state (ok, loading,
// problem) and its label in the language in effect. The first rule that applies: an account that
// is disabled or banned is inactive; one whose status says expired, or whose expiry date is not
// later than now, is expired; a catalog that is loading is refreshing; no catalog error is
// connected; anything else is a connection problem. Told only when the state or the label
// changes, although the application notifies far more often. UI thread only.

#include "core/models/playlist.h"
#include "core/util/selected.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class Clock;

// Which rule gave the status.
enum class SourceStatusRule { inactive, expired, refreshing, connected, connectionProblem };

// The first rule that applies to the active profile (none when no source is active), whether its
// catalog loads and whether its last load failed, at `now`.
SourceStatusRule sourceStatusRule(const std::optional<PlaylistProfile>& profile, bool loading, bool catalogFailed,
                                  const QDateTime& now);

class SourceStatusViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the application's state")
    Q_PROPERTY(Health health READ health NOTIFY healthChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
public:
    enum class Health { Ok, Loading, Problem };
    Q_ENUM(Health)

    // Everything given must outlive this.
    SourceStatusViewModel(const AppState& state, const AppSession& session, const AppTexts& texts, const Clock& clock,
                          QObject* parent = nullptr);
    ~SourceStatusViewModel() override;

    Health health() const;
    QString label() const;
    SourceStatusRule rule() const { return rule_; }

Q_SIGNALS:
    void healthChanged();
    void labelChanged();

private:
    SourceStatusRule read() const;
    void ruleRead();

    const AppState& state_;
    const AppSession& session_;
    const AppTexts& texts_;
    const Clock& clock_;
    SourceStatusRule rule_;
    std::unique_ptr<Selected<SourceStatusRule>> selected_;
};

}  // namespace oxlen
