/*
 * Gives typed load and save access to settings, download lists, the usage counter and per-source
 * markers, all kept in the preferences store behind impl_. Permitted values are enforced on
 * loading: the save methods pass their argument on without a range check, and the loaders replace
 * or clamp whatever does not fit. Lists and the counter are stored as JSON text. The static
 * normalizers work on a raw stored value, so they need no store.
 */
#include "core/services/storage/local_store.h"

#include "core/services/storage/json_objects.h"
#include "core/services/storage/local_store_impl.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "core/util/async.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace oxlen {

LocalStore::LocalStore(PreferencesOpener preferences, SecureStore& secure, StoreFolders folders)
    : impl_(std::make_unique<Impl>(std::move(preferences), secure, std::move(folders))) {
    impl_->chain = doneFuture();
}

LocalStore::~LocalStore() = default;

const StoreFolders& LocalStore::folders() const {
    return impl_->folders;
}

PreferencesOpener LocalStore::sqlitePreferencesIn(const QString& folder) {
    // The folder is captured by value, so the opener outlives the argument. The store is looked up
    // at each call of the opener, not when it is made.
    return [folder]() -> PreferencesStore& { return SqlitePreferencesStore::shared(folder); };
}

void LocalStore::discardReplacedPreferences() {
    if (!impl_->prefs().discardReplacedValues())
        throw std::runtime_error("Failed to discard replaced preference values");
}

bool LocalStore::legacyMigrationFailed() const {
    return impl_->legacyMigrationFailed;
}

void LocalStore::setLegacyMigrationFailed(bool failed) {
    impl_->legacyMigrationFailed = failed;
}

// ---- Settings ---------------------------------------------------------------------------

QString LocalStore::loadTheme() {
    return impl_->read(prefs::themeMode);
}

void LocalStore::saveTheme(const QString& mode) {
    impl_->write(prefs::themeMode.name, mode, "Failed to save theme preference");
}

QString LocalStore::loadLanguage() {
    const QString stored = impl_->read(prefs::language);
    // Any other stored code is ignored but not overwritten: with "fr" stored on a German system
    // this returns "de", and the answer follows the system until a supported language is saved.
    if (stored == u"tr" || stored == u"en" || stored == u"de") return stored;
    return systemLanguageCode();
}

void LocalStore::saveLanguage(const QString& code) {
    impl_->write(prefs::language.name, code, "Failed to save language preference");
}

QString LocalStore::loadResumePreference() {
    const QString stored = impl_->read(prefs::resumePreference);
    // The match is exact and case-sensitive, so "Ask" gives the fallback.
    if (stored == u"ask" || stored == u"always" || stored == u"never") return stored;
    return prefs::resumePreference.fallback;
}

void LocalStore::saveResumePreference(const QString& preference) {
    impl_->write(prefs::resumePreference.name, preference, "Failed to save resume preference");
}

bool LocalStore::loadAutoNextEpisode() {
    return impl_->read(prefs::autoNextEpisode);
}

void LocalStore::saveAutoNextEpisode(bool on) {
    impl_->write(prefs::autoNextEpisode.name, on, "Failed to save auto next episode preference");
}

bool LocalStore::loadWifiOnlyDownload() {
    return impl_->read(prefs::wifiOnlyDownload);
}

void LocalStore::saveWifiOnlyDownload(bool on) {
    impl_->write(prefs::wifiOnlyDownload.name, on, "Failed to save Wi-Fi only download preference");
}

int LocalStore::loadAutoRefreshInterval() {
    const qint64 hours = impl_->read(prefs::autoRefreshInterval);
    // An interval outside the set reads as 0 instead of the nearest choice, so a stored 8 gives 0.
    // The comparison is made on 64 bits before narrowing; otherwise 4294967302 could wrap to 6 and
    // be accepted.
    return hours == 0 || hours == 6 || hours == 12 || hours == 24 ? int(hours) : 0;
}

void LocalStore::saveAutoRefreshInterval(int hours) {
    impl_->write(prefs::autoRefreshInterval.name, qint64(hours), "Failed to save auto refresh interval");
}

double LocalStore::loadSubtitleFontSize() {
    return normalizeSubtitleFontSize(impl_->prefs().value(prefs::subtitleFontSize.name));
}

void LocalStore::saveSubtitleFontSize(double size) {
    impl_->write(prefs::subtitleFontSize.name, size, "Failed to save subtitle font size");
}

bool LocalStore::loadCrashReportingEnabled() {
    const auto v = impl_->prefs().value(prefs::crashReportingEnabled.name);
    // Only a stored boolean false turns this off. A missing value, or one of another type such as
    // the text "false", counts as on.
    return !(v && std::holds_alternative<bool>(*v) && !std::get<bool>(*v));
}

void LocalStore::saveCrashReportingEnabled(bool on) {
    impl_->write(prefs::crashReportingEnabled.name, on, "Failed to save crash reporting preference");
}

int LocalStore::loadMaxConcurrentDownloads() {
    // Clamped before narrowing to int, so a stored 0 gives 1 and 9 gives 5, however large the
    // number is.
    return int(std::clamp<qint64>(impl_->read(prefs::maxConcurrentDownloads), 1, 5));
}

double LocalStore::loadPlaybackRate() {
    return normalizePlaybackRate(impl_->prefs().value(prefs::playbackRate.name));
}

bool LocalStore::loadBackgroundAudio() {
    const auto v = impl_->prefs().value(prefs::backgroundAudio.name);
    // The reverse of the crash reporting rule: only a stored boolean true turns this on, and a
    // missing or mistyped value counts as off.
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

QString LocalStore::loadVideoOutput() {
    return normalizeVideoOutput(impl_->prefs().value(prefs::videoOutput.name));
}

namespace {

// Accepts both numeric alternatives, so a setting stored as the integer 30 is as good as 30.0.
// Booleans and texts give nothing, which sends the normalizers to their fallback.
std::optional<double> numberOf(const std::optional<PreferenceValue>& v) {
    if (!v) return std::nullopt;
    if (const auto* d = std::get_if<double>(&*v)) return *d;
    if (const auto* i = std::get_if<qint64>(&*v)) return double(*i);
    return std::nullopt;
}

}  // namespace

double LocalStore::normalizeSubtitleFontSize(const std::optional<PreferenceValue>& stored) {
    const std::optional<double> size = numberOf(stored);
    // This test must precede the clamp: NaN would pass through std::clamp unchanged, and infinity
    // would turn into 72 instead of the fallback. Finite sizes are only limited, so 12 becomes 20
    // and 100 becomes 72.
    if (!size || !std::isfinite(*size)) return prefs::subtitleFontSize.fallback;
    return std::clamp(*size, 20.0, 72.0);
}

double LocalStore::normalizePlaybackRate(const std::optional<PreferenceValue>& stored) {
    const std::optional<double> rate = numberOf(stored);
    // Exact comparison works because all six rates are exactly representable in binary. A rate
    // between them is not rounded: 1.1 gives the fallback, not 1.0.
    for (const double allowed : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        if (rate && *rate == allowed) return allowed;
    return prefs::playbackRate.fallback;
}

QString LocalStore::normalizeVideoOutput(const std::optional<PreferenceValue>& stored) {
    if (stored && std::holds_alternative<QString>(*stored) && std::get<QString>(*stored) == u"compatible")
        return QStringLiteral("compatible");
    return prefs::videoOutput.fallback;
}

QString LocalStore::resolveLanguage(const QStringList& codes) {
    // The first supported language in list order wins: "fr-FR", "tr-TR", "en-US" gives "tr". An
    // empty list, or one without a match, gives "en".
    for (const QString& code : codes) {
        QString base = code.toLower();
        const qsizetype cut = base.indexOf(QRegularExpression(QStringLiteral("[-_]")));
        // A code without a separator is compared whole, so "de_AT" matches as "de" but "eng" does
        // not match "en".
        if (cut >= 0) base.truncate(cut);
        if (base == u"tr" || base == u"en" || base == u"de") return base;
    }
    return QStringLiteral("en");
}

QString LocalStore::systemLanguageCode() {
    // uiLanguages() is ordered by the user's preference, so the highest-ranked supported language
    // is chosen.
    return resolveLanguage(QLocale::system().uiLanguages());
}

// ---- Download lists and usage counter ---------------------------------------------------

namespace {

// Missing text, invalid JSON and a non-array all give an empty list. Elements are judged one by
// one, so [{"id":1},5,{"id":2}] still yields two records.
QList<QJsonObject> objectsOf(const std::optional<QString>& text) {
    QList<QJsonObject> out;
    if (!text) return out;
    const std::optional<QJsonValue> decoded = json::decodeValue(text->toUtf8());
    if (!decoded || !decoded->isArray()) return out;
    for (const QJsonValue& v : decoded->toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// An empty list is stored as "[]", which objectsOf reads back as an empty list.
QString arrayText(const QList<QJsonObject>& records) {
    QJsonArray array;
    for (const QJsonObject& o : records) array.append(o);
    return QString::fromUtf8(json::encodeValue(array));
}

}  // namespace

QList<QJsonObject> LocalStore::loadDownloads() {
    return objectsOf(impl_->prefs().text(prefs::downloads.name));
}

// Replaces the whole stored list, so the caller must pass every record that is to be kept.
void LocalStore::saveDownloads(const QList<QJsonObject>& records) {
    impl_->write(prefs::downloads.name, arrayText(records), "Failed to save downloads");
}

QList<QJsonObject> LocalStore::loadPendingDownloads() {
    return objectsOf(impl_->prefs().text(prefs::pendingDownloads.name));
}

void LocalStore::savePendingDownloads(const QList<QJsonObject>& records) {
    impl_->write(prefs::pendingDownloads.name, arrayText(records), "Failed to save pending downloads");
}

std::optional<QJsonObject> LocalStore::loadUsageCounter() {
    const std::optional<PreferenceValue> v = impl_->prefs().value(prefs::usageCounter.name);
    // Callers can tell two cases apart: nothing means no counter was ever stored, while an empty
    // object means a stored value is present but is not text holding a JSON object, or is itself
    // empty.
    if (!v) return std::nullopt;
    if (!std::holds_alternative<QString>(*v)) return QJsonObject();
    const std::optional<QJsonValue> decoded = json::decodeValue(std::get<QString>(*v).toUtf8());
    return decoded && decoded->isObject() ? decoded->toObject() : QJsonObject();
}

void LocalStore::saveUsageCounter(const QJsonObject& counter) {
    impl_->write(prefs::usageCounter.name, QString::fromUtf8(json::encodeValue(counter)),
                 "Failed to save usage counter");
}

// Takes a counter that is already encoded and does not parse it. Text that is no JSON object is
// noticed only by loadUsageCounter, which then returns an empty object.
void LocalStore::saveEncodedUsageCounter(const QByteArray& counter) {
    impl_->write(prefs::usageCounter.name, QString::fromUtf8(counter), "Failed to save usage counter");
}

// ---- Markers ----------------------------------------------------------------------------

bool LocalStore::isM3uEnrichmentDone(const QString& sourceId) {
    return impl_->prefs().flag(prefs::m3uEnrichmentKey(sourceId)).value_or(false);
}

std::function<QFuture<bool>(const QString&)> LocalStore::m3uEnrichmentFlagReader() {
    // The returned function captures this, so it must not be called after the LocalStore is gone.
    return [this](const QString& sourceId) { return attempt([&] { return isM3uEnrichmentDone(sourceId); }); };
}

// The result of the write is dropped on purpose, so a caller is not told when the marker could not
// be stored.
void LocalStore::markM3uEnrichmentDone(const QString& sourceId) {
    (void)impl_->prefs().setValue(prefs::m3uEnrichmentKey(sourceId), true);
}

bool LocalStore::isSchemeAssumed(const QString& sourceId) {
    return impl_->prefs().flag(prefs::schemeAssumedKey(sourceId)).value_or(false);
}

void LocalStore::saveSchemeAssumed(const QString& sourceId, bool assumed) {
    // Unlike the enrichment marker, a refused write is reported by throwing.
    if (!impl_->prefs().setValue(prefs::schemeAssumedKey(sourceId), assumed))
        throw StorageStateError(QStringLiteral("Profil kaydedilemedi."));
}

bool LocalStore::isStbVodPending(const QString& sourceId) {
    return impl_->prefs().flag(prefs::stbVodPendingKey(sourceId)).value_or(false);
}

void LocalStore::clearStbVodPending(const QString& sourceId) {
    // Removing the key is enough to clear the marker, because isStbVodPending reads a missing flag
    // as false.
    if (!impl_->prefs().remove(prefs::stbVodPendingKey(sourceId)))
        throw StorageStateError(QStringLiteral("Kaynak verisi silinemedi."));
}

}  // namespace oxlen
