#pragma once

// The plain rules of the source form: the check of one field, the stage text of a running add,
// the warning after an add that missed sections, and the split of a full playlist link pasted
// into the server field. No state; any thread.

#include "core/models/media.h"

#include <QString>

#include <optional>
#include <set>

namespace oxlen {

class AppLocalizations;

enum class SourceFieldKind { text, server, playlistUrl, mac };

// The message under the field, or none when the text is valid. `label` is the field's visible
// label, so a blank field reads "<label> is required".
std::optional<QString> validateSourceInput(const AppLocalizations& l10n, const QString& label, const QString& text,
                                           SourceFieldKind kind);

// The text of an add's stage (the controller's key), with the downloaded megabytes at the download
// stage when they are known; empty for no key or an unknown one.
QString sourceProgressStageText(const AppLocalizations& l10n, const std::optional<QString>& stageKey,
                                std::optional<qint64> downloadedBytes);

// The toast after an add whose sections failed to load: none for an empty set.
std::optional<QString> sourceAddMissingWarning(const AppLocalizations& l10n, const std::set<MediaKind>& missing);

// Server, user name and password of a full link pasted into the server field.
struct ServerLinkParts {
    QString server;
    QString username;
    QString password;
    bool operator==(const ServerLinkParts&) const = default;
};

// The parts of the trimmed text when it is a playlist link that carries an account; a link typed
// without a scheme gives a server without one. None when there is nothing to split.
std::optional<ServerLinkParts> splitServerLink(const QString& text);

}  // namespace oxlen
