#pragma once

// "Try again" for a catalog that could not be loaded: a refresh of the active source, offered
// while no source operation runs and the source is not a local file (a file has nothing to fetch
// again). The retry shows nothing itself: a new failure comes back as the state's catalog error.
// UI thread only.

#include "core/util/selected.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>

#include <memory>

namespace oxlen {

class AppSession;
class AppState;
class SourceOperations;

bool desktopCanRetryCatalog(const AppSession& session);
// Refreshes when the rule holds, else does nothing; never fails.
QFuture<void> desktopRetryCatalog(SourceOperations& sources);

class CatalogRetry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen's owner")
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY canRetryChanged)
public:
    // Both must outlive this.
    CatalogRetry(const AppState& state, SourceOperations& sources, QObject* parent = nullptr);
    ~CatalogRetry() override;

    bool canRetry() const;
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void canRetryChanged();

private:
    SourceOperations& sources_;
    std::unique_ptr<Selected<bool>> canRetry_;
};

}  // namespace oxlen
