#pragma once

// Editing the active source from the add-source form: its name and its connection data (server
// and account of an Xtream source, the playlist address of an M3U source, portal and MAC of a
// portal). Every accepted edit saves the change and reloads the catalog with it, also when only
// the name changed; when the reload fails the old profile and secrets are put back. An edit runs
// as a source operation of the controller under a profile generation of its own: whatever takes
// the source over meanwhile (a switch, another edit, a reset) ends it quietly. UI thread only.

#include "core/models/source_types.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppCore;

class SourceEditing {
public:
    // The catalog reload an edit ends with; the controller's refresh when none is given.
    using Reload = std::function<QFuture<void>()>;
    // `core` must outlive this.
    explicit SourceEditing(AppCore& core, Reload reload = {});
    SourceEditing(const SourceEditing&) = delete;
    SourceEditing& operator=(const SourceEditing&) = delete;

    // Complete when saved and reloaded, and when superseded; fail with the first error otherwise
    // (an edit of a source that is not active fails at once and changes nothing).
    QFuture<void> updateProfile(const QString& name, const QString& profileId, const SourceEditFields& fields = {});
    // An empty portal or MAC keeps the stored one.
    QFuture<void> updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                   const std::optional<QString>& mac);

private:
    struct Edit;

    QFuture<void> runAsOperation(std::shared_ptr<Edit> edit);
    QFuture<void> updateActive(std::shared_ptr<Edit> edit);
    QFuture<void> updateXtream(std::shared_ptr<Edit> edit);
    QFuture<void> updateM3u(std::shared_ptr<Edit> edit);
    QFuture<void> updateStb(std::shared_ptr<Edit> edit);
    // The reload's failure goes on after `rollback`, unless the rollback fails for another reason
    // than being superseded.
    QFuture<void> rollBackAndFail(std::shared_ptr<Edit> edit, std::exception_ptr error,
                                  std::function<QFuture<void>()> rollback);
    // The reload of the edited source; when it fails, rollBackAndFail with `rollback`.
    QFuture<void> reloadElseRollBack(std::shared_ptr<Edit> edit, std::function<QFuture<void>()> rollback);
    // The active id or the profile generation moved: the edit is no longer the owner.
    bool moved(const Edit& edit) const;
    QFuture<void> reload();

    AppCore& c_;
    Reload reload_;
    QObject context_;
};

}  // namespace oxlen
