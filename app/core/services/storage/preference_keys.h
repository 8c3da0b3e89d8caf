#pragma once

// Every preference key of the store, each with its type and default, declared once.

#include <QString>
#include <QStringList>

namespace oxlen::prefs {

template <class T>
struct Key {
    QString name;
    T fallback;  // the value when the key is absent or holds another type
};

// Settings.
inline const Key<QString> themeMode{QStringLiteral("theme_mode"), QStringLiteral("dark")};
inline const Key<QString> language{QStringLiteral("language"), QString()};  // default: the system's
inline const Key<QString> resumePreference{QStringLiteral("resume_preference"), QStringLiteral("ask")};
inline const Key<bool> autoNextEpisode{QStringLiteral("auto_next_episode"), false};
inline const Key<bool> wifiOnlyDownload{QStringLiteral("wifi_only_download"), false};
inline const Key<qint64> autoRefreshInterval{QStringLiteral("auto_refresh_interval"), 0};
inline const Key<qint64> maxConcurrentDownloads{QStringLiteral("max_concurrent_downloads"), 2};
// Read raw (any type) and normalised: the fallbacks are the normalisers' answers for nothing.
inline const Key<double> subtitleFontSize{QStringLiteral("subtitle_font_size"), 40.0};
inline const Key<bool> crashReportingEnabled{QStringLiteral("crash_reporting_enabled"), true};
inline const Key<double> playbackRate{QStringLiteral("playback_rate"), 1.0};
inline const Key<bool> backgroundAudio{QStringLiteral("background_audio"), false};
inline const Key<QString> videoOutput{QStringLiteral("video_output"), QStringLiteral("auto")};

// Sources.
inline const Key<QString> activeProfile{QStringLiteral("active_profile"), QString()};
inline const Key<QString> sourceRegistry{QStringLiteral("profiles_v1"), QString()};

// Watch state.
inline const Key<QStringList> legacyWatchlist{QStringLiteral("watchlist"), {}};
inline const Key<QStringList> recent{QStringLiteral("recent"), {}};
inline const Key<QString> resumePositions{QStringLiteral("resume_positions"), QString()};
inline const Key<QStringList> watchedIds{QStringLiteral("watched_ids"), {}};
inline const Key<QString> watchSlotOwner{QStringLiteral("watch_slot_owner"), QString()};

// Downloads, usage, clean-up.
inline const Key<QString> downloads{QStringLiteral("downloads"), QString()};
inline const Key<QString> pendingDownloads{QStringLiteral("pending_downloads"), QString()};
inline const Key<QString> usageCounter{QStringLiteral("usage_counter_v1"), QString()};
inline const Key<qint64> legacyMigrationsVersion{QStringLiteral("legacy_migrations_version"), 0};

inline constexpr int kRecentLimit = 100;

// Data of earlier versions: nothing writes it any more; the reset and the legacy clean-up remove it.
inline const QString legacyFavorites = QStringLiteral("favorites");
inline const QString legacyFavoritesPrefix = QStringLiteral("favorites_");
inline const QStringList legacyParentalKeys{QStringLiteral("parental_locked_categories"),
                                            QStringLiteral("parental_failed_attempts"),
                                            QStringLiteral("parental_lockout_until")};

// Per-source keys.
inline QString sourceSettingsPrefix(const QString& id) {
    return QStringLiteral("src_") + id + u'_';
}
inline QString extraListsKey(const QString& id) {
    return sourceSettingsPrefix(id) + QStringLiteral("lists");
}
inline QString categoryLayoutKey(const QString& id) {
    return sourceSettingsPrefix(id) + QStringLiteral("categories");
}
// True when the source's server was typed without a scheme, so https was only assumed.
inline QString schemeAssumedKey(const QString& id) {
    return sourceSettingsPrefix(id) + QStringLiteral("scheme_assumed");
}
inline QString watchlistKey(const QString& id) {
    return QStringLiteral("watchlist_") + id;
}
inline QString parkedRecentKey(const QString& id) {
    return QStringLiteral("recent_") + id;
}
inline QString parkedResumeKey(const QString& id) {
    return QStringLiteral("resume_positions_") + id;
}
inline QString parkedWatchedKey(const QString& id) {
    return QStringLiteral("watched_ids_") + id;
}
inline const QString m3uEnrichmentPrefix = QStringLiteral("m3u_enrichment_v1_");
inline const QString stbVodPendingPrefix = QStringLiteral("stb_vod_pending_");
inline QString m3uEnrichmentKey(const QString& id) {
    return m3uEnrichmentPrefix + id;
}
inline QString stbVodPendingKey(const QString& id) {
    return stbVodPendingPrefix + id;
}

}  // namespace oxlen::prefs

namespace oxlen::secrets {

// Secure-store key names: id + ":" + one of these.
inline const QString username = QStringLiteral("username");
inline const QString password = QStringLiteral("password");
inline const QString m3uEndpoint = QStringLiteral("m3u_endpoint");
inline const QString stbPortal = QStringLiteral("stb_portal");
inline const QString stbMac = QStringLiteral("stb_mac");
// Legacy: a source's guide addresses, and the parental-lock PIN (a key of its own).
inline const QString legacyM3uEpg = QStringLiteral("m3u_epg");
inline const QString legacyXtreamEpg = QStringLiteral("xtream_epg");
inline const QString legacyParentalPin = QStringLiteral("parental_pin");
// The order in which a source's secrets are deleted and searched.
inline const QStringList sourceSecretNames{m3uEndpoint, username, password, stbPortal, stbMac};

inline QString key(const QString& id, const QString& name) {
    return id + u':' + name;
}

}  // namespace oxlen::secrets
