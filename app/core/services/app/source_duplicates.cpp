/*
 * Looks for a saved source that a newly typed one would repeat. Each check turns the typed address
 * into a comparable form, then walks the saved profiles of its kind, reading the stored
 * credentials or address of one candidate at a time and going on from the next index when the read
 * ends. The walk's data sits in a shared search object that lives across the reads. An M3U address
 * that matches no playlist is finally tried as an Xtream account, through the same walk that the
 * Xtream check uses.
 */
#include "core/services/app/source_duplicates.h"

#include "core/services/app/demo_source.h"
#include "core/services/app/source_addresses.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/xtream_transport.h"
#include "core/util/async.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QRegularExpression>

namespace oxlen {

namespace {

// "/c//" becomes "/c" and "/" becomes empty, so an address with and without a final slash gives
// the same key.
QString withoutTrailingSlashes(QString path) {
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}

// An address that cannot be normalised gives nothing instead of throwing, so one bad saved entry
// does not end a search.
std::optional<QString> normalizedXtreamEndpoint(const QString& server) {
    try {
        return XtreamTransport::normalizeXtreamEndpoint(server);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QFuture<DuplicateSource> noDuplicate() {
    return readyFuture(DuplicateSource());
}

QFuture<DuplicateSource> duplicateOf(const QString& id, bool passwordDiffers) {
    return readyFuture(DuplicateSource(SourceAlreadyAddedException(id, passwordDiffers)));
}

}  // namespace

// The comparison key of a playlist address; nothing for text that is not an http or https address
// with a host. User info and query stay in, since they can tell two accounts on one server apart:
// "list?u=1" and "list?u=2" differ, while "list" and "list/" are equal.
std::optional<QString> m3uUrlKey(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri || !uri->hasAuthority()) return std::nullopt;
    const UriParts parts = uri->normalized();
    if (parts.host.isEmpty() || (parts.scheme != QLatin1String("http") && parts.scheme != QLatin1String("https")))
        return std::nullopt;
    QString key = parts.scheme + QLatin1String("://");
    if (!parts.userInfo.isEmpty()) key += parts.userInfo + u'@';
    key += parts.host;
    if (parts.port) key += u':' + QString::number(*parts.port);
    key += withoutTrailingSlashes(parts.path);
    if (parts.query) key += u'?' + *parts.query;
    return key;
}

// The comparison key of a portal address. Keys compare correctly only when both were made with the
// same `withScheme`.
QString stbEndpointKey(const QUrl& candidate, bool withScheme) {
    const QString scheme = candidate.scheme().toLower();
    QString key;
    if (withScheme) key = scheme + QLatin1String("://");
    const QString host = candidate.host(QUrl::FullyEncoded).toLower();
    // An IPv6 host keeps its brackets, so that its last group never reads as a port.
    key += host.contains(u':') ? u'[' + host + u']' : host;
    // A default port is left out. Without the scheme, https on 443 and http on 80 with the path
    // "/c/" therefore both give the host followed by "/c", while port 8080 stays visible.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = candidate.port();
    if (port >= 0 && port != defaultPort) key += u':' + QString::number(port);
    key += withoutTrailingSlashes(candidate.path(QUrl::FullyEncoded));
    return key;
}

// ---- The checks ---------------------------------------------------------------------------

struct SourceDuplicates::XtreamSearch {
    QList<PlaylistProfile> profiles;
    QString password;
    QSet<QString> endpoints;
    QString username;
    DuplicateSource otherPassword;  // the first match by server and user name alone
};

// `key` serves the comparison with saved playlists; `url` is kept because the account is read from
// it once no playlist matches.
struct SourceDuplicates::M3uSearch {
    QList<PlaylistProfile> profiles;
    QString url;
    QString key;
};

struct SourceDuplicates::StbSearch {
    QList<PlaylistProfile> profiles;
    QString mac;
    bool withScheme = false;
    QSet<QString> keys;
};

SourceDuplicates::SourceDuplicates(LocalStore& store) : store_(store) {}

SourceDuplicates::~SourceDuplicates() = default;

// Nothing is found when the typed server does not normalise. User name and password are compared
// trimmed.
QFuture<DuplicateSource> SourceDuplicates::findDuplicateXtream(const QList<PlaylistProfile>& profiles,
                                                               const QString& server, const QString& username,
                                                               const QString& password) {
    const QString typed = trimmedText(server);
    const auto endpoint = normalizedXtreamEndpoint(typed);
    if (!endpoint) return noDuplicate();
    QSet<QString> endpoints{*endpoint};
    // Works one way: a server typed as https also matches a saved http one, but one typed as http
    // has no twin and matches http only.
    if (const auto twin = httpTwin(typed)) endpoints.insert(*twin);
    return findXtreamAccount(profiles, trimmedText(password), endpoints, trimmedText(username));
}

QFuture<DuplicateSource> SourceDuplicates::findXtreamAccount(const QList<PlaylistProfile>& profiles,
                                                             const QString& password, const QSet<QString>& endpoints,
                                                             const QString& username) {
    // Without a user name there is no account to compare, so no stored credentials are read.
    if (username.isEmpty()) return noDuplicate();
    auto search = std::make_shared<XtreamSearch>(XtreamSearch{profiles, password, endpoints, username, {}});
    return nextXtream(std::move(search), 0);
}

// Skips to the next Xtream profile on one of the wanted endpoints, starts a single read and
// returns; the continuation calls this again from i + 1. The reads thus run one after another, in
// list order.
QFuture<DuplicateSource> SourceDuplicates::nextXtream(std::shared_ptr<XtreamSearch> search, qsizetype from) {
    for (qsizetype i = from; i < search->profiles.size(); ++i) {
        const PlaylistProfile& profile = search->profiles[i];
        if (profile.type != PlaylistType::xtream) continue;
        const auto endpoint = normalizedXtreamEndpoint(profile.endpoint);
        if (!endpoint || !search->endpoints.contains(*endpoint)) continue;
        return thenOn(store_.credentials(profile.id), &context_,
                      [this, search, i](QFuture<SourceCredentials> read) -> QFuture<DuplicateSource> {
                          SourceCredentials saved;
                          try {
                              saved = read.result();
                          } catch (...) {
                              // Credentials that cannot be read count as no match, and the search
                              // goes on.
                              return nextXtream(search, i + 1);
                          }
                          if (saved.username == search->username) {
                              const QString& id = search->profiles[i].id;
                              if (saved.password == search->password) return duplicateOf(id, false);
                              // Remembered, not returned, because a later entry may match fully.
                              // If entry 1 has the user name with another password and entry 3
                              // matches both, entry 3 is reported; without entry 3, entry 1 is,
                              // marked as differing in its password.
                              if (!search->otherPassword) search->otherPassword.emplace(id, true);
                          }
                          return nextXtream(search, i + 1);
                      });
    }
    return readyFuture(search->otherPassword);
}

QFuture<DuplicateSource> SourceDuplicates::findDuplicateM3uUrl(const QList<PlaylistProfile>& profiles,
                                                               const QString& url) {
    const QString typed = trimmedText(url);
    const auto key = m3uUrlKey(typed);
    // The demo address is no duplicate, however often it is added.
    if (!key || isDemoSourceUrl(typed)) return noDuplicate();
    return nextM3u(std::make_shared<M3uSearch>(M3uSearch{profiles, typed, *key}), 0);
}

// Walks the saved playlists as nextXtream walks the accounts, leaving out local files and the demo
// source, which have no address to compare.
QFuture<DuplicateSource> SourceDuplicates::nextM3u(std::shared_ptr<M3uSearch> search, qsizetype from) {
    for (qsizetype i = from; i < search->profiles.size(); ++i) {
        const PlaylistProfile& profile = search->profiles[i];
        if (profile.type != PlaylistType::m3u || profile.endpoint == kLocalFileEndpoint || isDemoSource(profile))
            continue;
        return thenOn(store_.loadM3uEndpoint(profile.id), &context_,
                      [this, search, i](QFuture<std::optional<QString>> read) -> QFuture<DuplicateSource> {
                          const PlaylistProfile& saved = search->profiles[i];
                          QString address;
                          try {
                              // The profile's own endpoint stands in when the store holds no
                              // address for it.
                              address = read.result().value_or(saved.endpoint);
                          } catch (...) {
                              return nextM3u(search, i + 1);
                          }
                          // A masked address no longer tells which account it is.
                          if (!hasSensitiveMarkers(address) && m3uUrlKey(address) == search->key)
                              return duplicateOf(saved.id, false);
                          return nextM3u(search, i + 1);
                      });
    }
    // An M3U URL of an Xtream panel equals the saved account of that panel.
    const auto account = xtreamCredentialsFromM3u(search->url);
    // Reached only after all saved playlists have been compared, so a matching playlist takes
    // precedence over a matching account.
    if (!account) return noDuplicate();
    const auto endpoint = normalizedXtreamEndpoint(account->server);
    if (!endpoint) return noDuplicate();
    // Only the endpoint named in the address is searched; the http twin is not added here. A saved
    // account with another password is still reported, marked as such.
    return findXtreamAccount(search->profiles, account->password, {*endpoint}, account->username);
}

// A portal is a duplicate when both MAC and address match. If the MAC or the portal address cannot
// be read, nothing is reported.
QFuture<DuplicateSource> SourceDuplicates::findDuplicateStb(const QList<PlaylistProfile>& profiles,
                                                            const QString& portal, const QString& mac) {
    static const QRegularExpression schemeStart(QStringLiteral("^[a-z][a-z0-9+.\\-]*://"),
                                                QRegularExpression::CaseInsensitiveOption);
    const auto normalizedMac = normalizeStalkerMac(mac);
    const auto candidates = stalkerEndpointCandidates(portal);
    if (!normalizedMac || !candidates) return noDuplicate();
    auto search = std::make_shared<StbSearch>();
    search->profiles = profiles;
    search->mac = *normalizedMac;
    // The typed text decides whether schemes count. Typed without one, a portal also matches a
    // saved https address; typed with http, it does not. Saved addresses get their keys by the
    // same choice.
    search->withScheme = schemeStart.match(trimmedText(portal)).hasMatch();
    // One typed address can stand for several candidates; a single key in common with a saved
    // portal is enough.
    for (const QUrl& candidate : *candidates) search->keys.insert(stbEndpointKey(candidate, search->withScheme));
    return nextStb(std::move(search), 0);
}

// Walks the saved portals with one read at a time; a failed read is passed over like a mismatch.
QFuture<DuplicateSource> SourceDuplicates::nextStb(std::shared_ptr<StbSearch> search, qsizetype from) {
    for (qsizetype i = from; i < search->profiles.size(); ++i) {
        if (search->profiles[i].type != PlaylistType::stb) continue;
        return thenOn(store_.stbCredentials(search->profiles[i].id), &context_,
                      [this, search, i](QFuture<StbCredentials> read) -> QFuture<DuplicateSource> {
                          StbCredentials saved;
                          try {
                              saved = read.result();
                          } catch (...) {
                              return nextStb(search, i + 1);
                          }
                          // The saved MAC is normalised too, so differences in notation do not
                          // matter. One that cannot be normalised is empty and equals no searched
                          // MAC.
                          if (normalizeStalkerMac(saved.mac) == search->mac) {
                              if (const auto candidates = stalkerEndpointCandidates(saved.portal)) {
                                  for (const QUrl& candidate : *candidates)
                                      if (search->keys.contains(stbEndpointKey(candidate, search->withScheme)))
                                          return duplicateOf(search->profiles[i].id, false);
                              }
                          }
                          return nextStb(search, i + 1);
                      });
    }
    return noDuplicate();
}

}  // namespace oxlen
