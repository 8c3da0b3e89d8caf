#pragma once

// Renaming, removing and testing a saved source, for the settings screens. Rename and remove are
// source operations of the controller (one at a time, busy otherwise); the connection test runs
// beside anything and changes nothing. UI thread only.

#include "core/models/source_types.h"

#include <QFuture>
#include <QObject>
#include <QString>

namespace oxlen {

class AppCore;

class SourceMaintenance {
public:
    // `core` must outlive this.
    explicit SourceMaintenance(AppCore& core);
    SourceMaintenance(const SourceMaintenance&) = delete;
    SourceMaintenance& operator=(const SourceMaintenance&) = delete;

    // Never fails: every outcome is a result.
    QFuture<SourceRenameResult> renameSource(const QString& profileId, const QString& name);
    // Fails only in its last clean-up steps (the source is then already gone from the list) or
    // when the reset that removes the last source fails.
    QFuture<SourceRemoveResult> removeSource(const QString& profileId);
    // The active source's account; never fails.
    QFuture<ConnectionTestResult> testConnection();

private:
    // The active profile's rename, applied again (up to three attempts in all) when another
    // writer replaced the profile while it was being saved.
    QFuture<SourceRenameResult> renameActive(const QString& profileId, const QString& name, int attempts);
    QFuture<SourceRenameResult> renameInactive(const QString& profileId, const QString& name);
    // Steps after the switch away from the source (or at once for an inactive one).
    QFuture<SourceRemoveResult> removeInactive(const QString& profileId);
    bool ownsActive(const QString& profileId) const;

    AppCore& c_;
    QObject context_;
};

}  // namespace oxlen
