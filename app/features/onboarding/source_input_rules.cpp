/*
 * Checks and converts what the user typed, and chooses the localized message that fits. Input is
 * trimmed first, and a server without a scheme is treated as an http address both when it is
 * checked and when a full link is split.
 */
#include "features/onboarding/source_input_rules.h"

#include "core/services/stalker/stalker_client.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "l10n/app_localizations.h"

#include <QUrl>

namespace oxlen {

namespace {

const QString kSchemeSeparator = QStringLiteral("://");
const QString kHttpPrefix = QStringLiteral("http://");

bool holdsWhitespace(const QString& text) {
    for (const QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

bool isWebAddress(const QString& text) {
    // Whitespace inside the text is refused before the URL parser sees it.
    if (holdsWhitespace(text)) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

}  // namespace

std::optional<QString> validateSourceInput(const AppLocalizations& l10n, const QString& label, const QString& text,
                                           SourceFieldKind kind) {
    // A trimmed copy: the caller's text is left as typed.
    QString value = text.trimmed();
    if (value.isEmpty()) return l10n.formFieldRequired(label);
    switch (kind) {
        case SourceFieldKind::text: return std::nullopt;
        case SourceFieldKind::mac:
            // Normalizing serves only as the test here; the normalized address is not handed back.
            if (normalizeStalkerMac(value)) return std::nullopt;
            return l10n.formInvalidMac();
        case SourceFieldKind::server:
            if (!value.contains(kSchemeSeparator)) value.prepend(kHttpPrefix);
            if (isWebAddress(value)) return std::nullopt;
            return l10n.errorInvalidServer();
        case SourceFieldKind::playlistUrl:
            if (isWebAddress(value)) return std::nullopt;
            return l10n.errorPlaylistInvalidUrl();
    }
    return std::nullopt;
}

QString sourceProgressStageText(const AppLocalizations& l10n, const std::optional<QString>& stageKey,
                                std::optional<qint64> downloadedBytes) {
    if (!stageKey) return QString();
    return l10n.sourceAddStage(*stageKey, downloadedBytes);
}

std::optional<QString> sourceAddMissingWarning(const AppLocalizations& l10n, const std::set<MediaKind>& missing) {
    if (missing.empty()) return std::nullopt;
    const bool live = missing.contains(MediaKind::live);
    const bool movies = missing.contains(MediaKind::movie);
    const bool series = missing.contains(MediaKind::series);
    // Stays "other" when all three sections are missing, or when the set holds none of them. Live
    // and movies together, for example, give "liveMovies".
    QString key = QStringLiteral("other");
    if (live && !movies && !series)
        key = QStringLiteral("live");
    else if (!live && movies && !series)
        key = QStringLiteral("movies");
    else if (!live && !movies && series)
        key = QStringLiteral("series");
    else if (live && movies && !series)
        key = QStringLiteral("liveMovies");
    else if (live && !movies && series)
        key = QStringLiteral("liveSeries");
    else if (!live && movies && series)
        key = QStringLiteral("moviesSeries");
    return l10n.sourceAddPartialWarning(key);
}

std::optional<ServerLinkParts> splitServerLink(const QString& text) {
    QString link = text.trimmed();
    if (link.isEmpty()) return std::nullopt;
    // Remembered so that the added scheme can be taken off again below.
    const bool schemeAdded = !link.contains(kSchemeSeparator);
    if (schemeAdded) link.prepend(kHttpPrefix);
    const std::optional<M3uXtreamAccount> account = m3uCredentials(link);
    if (!account) return std::nullopt;
    QString server = account->server;
    if (schemeAdded && server.startsWith(kHttpPrefix)) server.remove(0, kHttpPrefix.size());
    // A server that ends up empty counts as nothing to split.
    if (server.isEmpty()) return std::nullopt;
    return ServerLinkParts{server, account->username, account->password};
}

}  // namespace oxlen
