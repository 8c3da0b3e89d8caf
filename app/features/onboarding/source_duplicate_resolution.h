#pragma once

// Every add from the source form runs through here: when the controller reports an equal saved
// source, the user is asked whether to switch to it, add the new one anyway or stop. UI thread
// only.

#include "core/models/source_types.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen {

class AppLocalizations;

enum class SourceDuplicateChoice { switchTo, addAnyway, cancel };

// An add that completes once the source has been added; `allowDuplicate` skips the check.
using SourceAddAction = std::function<QFuture<void>(bool allowDuplicate)>;

struct DuplicateResolution {
    // The asking view is still shown.
    std::function<bool()> mounted;
    // The question; a dismissed one answers cancel.
    std::function<QFuture<SourceDuplicateChoice>(bool passwordDiffers)> ask;
    std::function<QFuture<SourceSwitchResult>(const QString& profileId)> switchTo;
    // An error toast (called only while mounted).
    std::function<void(const QString& message)> showError;
    const AppLocalizations* l10n = nullptr;
};

// The sentence for a switch that did not happen; none for switched and alreadyActive.
std::optional<QString> sourceSwitchRefusal(const AppLocalizations& l10n, SourceSwitchResult result);

// True when a source was added or the user switched to the saved one; false when the user stopped,
// the switch was refused or the view went. Any failure but the duplicate is passed on.
QFuture<bool> addSourceResolvingDuplicate(QObject* context, SourceAddAction action, DuplicateResolution how);

}  // namespace oxlen
