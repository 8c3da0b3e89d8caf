#include "core/services/storage/startup_migrations.h"

#include "core/services/catalog/legacy_id_migrations.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/downloads/download_record.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "core/services/storage/storage_errors.h"

#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"
#include "support/storage_failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using oxlen::AppSession;
using oxlen::CatalogStore;
using oxlen::DownloadLists;
using oxlen::DownloadRecord;
using oxlen::LocalStore;
using oxlen::MediaItem;
using oxlen::MediaItemData;
using oxlen::MediaItemPtr;
using oxlen::MediaKind;
using oxlen::MediaList;
using oxlen::PendingDownload;
using oxlen::PlaylistProfile;
using oxlen::PlaylistType;
using oxlen::PreferencesStore;
using oxlen::SqlitePreferencesStore;
using oxlen::StoreFolders;
using oxlen::test::await;
using oxlen::test::ManualClock;
using oxlen::test::MemoryPreferencesStore;
using oxlen::test::MemorySecureStore;
using oxlen::test::RecordedStorageFailures;

namespace {

const QString kSecretPlaylist = "http://iptv.example/get.php?username=ali&password=s3cret&type=m3u_plus";
const QString kMaskedPlaylist = "http://iptv.example/get.php?username=***&password=***&type=m3u_plus";
const QString kMigrationFailed = "storage_migration_failed";

PlaylistProfile source(const QString& id, PlaylistType type, const QString& endpoint) {
    return oxlen::test::profileOf(id, type, endpoint);
}

struct ItemFields {
    QString id;
    QString url;
    QString imageUrl;
    MediaKind kind = MediaKind::movie;
    std::optional<QString> parentId;
    QString name = "Film";
};

MediaItemPtr media(const ItemFields& f) {
    return oxlen::test::item(
        f.id, f.kind,
        {.name = f.name, .url = f.url, .imageUrl = f.imageUrl, .group = "Filmler", .parentId = f.parentId});
}

QJsonObject completedEntry(const MediaItemPtr& item, const std::optional<QString>& owner,
                           const QString& file = "/downloads/film.mp4") {
    return oxlen::toJsonObject(DownloadRecord({.item = item,
                                               .filePath = file,
                                               .createdAt = QDateTime::fromMSecsSinceEpoch(1700000123000),
                                               .profileId = owner}));
}

QJsonObject pendingEntry(const MediaItemPtr& item, const std::optional<QString>& owner) {
    return oxlen::toJsonObject(PendingDownload{item, owner});
}

// An entry the readers refuse: its item is no object.
QJsonObject unreadable(int n) {
    return QJsonObject{{"item", "not an item"}, {"n", n}};
}

QString field(const QJsonObject& entry, const char* name) {
    return entry.value("item").toObject().value(name).toString();
}

QStringList idsOf(const QList<QJsonObject>& entries) {
    QStringList ids;
    for (const QJsonObject& e : entries)
        ids << (e.contains("n") ? "unreadable " + QString::number(e["n"].toInt()) : field(e, "id"));
    return ids;
}

const QList<QJsonObject> kSentinel{QJsonObject{{"sentinel", true}}};

struct MoveCall {
    QString oldId;
    QString newId;
    std::optional<QString> fromProfileId;
    std::optional<QString> profileId;
};

// One installation: the store with SQLite preferences on disk (or preferences in memory, which can
// refuse writes), a keyring in memory, the catalog write queue, the session and the migrations,
// whose partial-file mover works on a downloads folder of its own.
struct Rig {
    Rig(const QString& path, bool memoryPreferences, const oxlen::Clock& clock)
        : folder(path),
          made(QDir().mkpath(path + "/support") && QDir().mkpath(path + "/downloads")),
          sqlite(memoryPreferences ? nullptr : SqlitePreferencesStore::open(path + "/support/preferences.sqlite")),
          store([this]() -> PreferencesStore& { return prefs(); }, keyring,
                StoreFolders{path + "/support", path + "/cache"}),
          catalogs(store, [this] { return resetting; }),
          migrations(
              store, session, catalogs,
              [this](const MediaItem& a, const MediaItem& b, const std::optional<QString>& from,
                     const std::optional<QString>& to) { return move(a, b, from, to); },
              clock) {}

    PreferencesStore& prefs() { return sqlite ? static_cast<PreferencesStore&>(*sqlite) : memory; }

    QString partPath(const MediaItem& item, const std::optional<QString>& owner) const {
        return folder + "/downloads/" + oxlen::downloadFileName(item, owner) + ".part";
    }

    QFuture<bool> move(const MediaItem& a, const MediaItem& b, const std::optional<QString>& from,
                       const std::optional<QString>& to) {
        moves.append({a.id(), b.id(), from, to});
        if (moverFails) return oxlen::failedFuture<bool>(std::make_exception_ptr(std::runtime_error("mover broke")));
        const QString fromPath = partPath(a, from);
        const QString toPath = partPath(b, to);
        if (QFileInfo::exists(toPath)) return oxlen::readyFuture(false);
        if (QFileInfo::exists(fromPath) && !QFile::rename(fromPath, toPath)) return oxlen::readyFuture(false);
        return oxlen::readyFuture(true);
    }

    void activate(const PlaylistProfile& profile) {
        session.setProfile(profile);
        session.bumpProfile();
    }

    void seedSentinelLists() {
        store.saveDownloads(kSentinel);
        store.savePendingDownloads(kSentinel);
    }

    QString folder;
    bool made;
    MemorySecureStore keyring;
    MemoryPreferencesStore memory;
    std::unique_ptr<SqlitePreferencesStore> sqlite;
    AppSession session;
    bool resetting = false;
    LocalStore store;
    CatalogStore catalogs;
    QList<MoveCall> moves;
    bool moverFails = false;
    oxlen::StartupMigrations migrations;
};

class StartupMigrationsTest : public ::testing::Test {
protected:
    // A fresh installation in a folder of its own.
    std::unique_ptr<Rig> rig(bool memoryPreferences = false) {
        return std::make_unique<Rig>(dir.filePath(QString::number(++rigs)), memoryPreferences, clock);
    }

    QTemporaryDir dir;
    ManualClock clock;
    RecordedStorageFailures failures;
    int rigs = 0;
};

// ---- Legacy clean-up --------------------------------------------------------------------

TEST_F(StartupMigrationsTest, LegacyCleanUpRunsAndOrphanedSecretsGoOnlyWithoutAnActiveSource) {
    const struct {
        const char* name;
        std::optional<QString> activeId;
        bool orphanPurged;
    } cases[] = {
        {"no active source", std::nullopt, true},
        {"an active source", QString("P"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        r->store.saveSourceRegistry({source("P", PlaylistType::m3u, kMaskedPlaylist)});
        await(r->store.saveM3uEndpoint("P", kSecretPlaylist));
        await(r->store.saveM3uEndpoint("orphan", "http://old.example/list.m3u?token=t"));
        ASSERT_TRUE(r->prefs().setValue("parental_locked_categories", QStringList{"Yetişkin"}));

        await(r->migrations.cleanUpLegacyData(c.activeId));

        EXPECT_FALSE(r->prefs().value("parental_locked_categories"));
        EXPECT_EQ(r->prefs().integer("legacy_migrations_version"), 1);
        EXPECT_EQ(r->keyring.values.value("P:m3u_endpoint"), kSecretPlaylist);
        EXPECT_EQ(r->keyring.values.contains("orphan:m3u_endpoint"), !c.orphanPurged);
        EXPECT_TRUE(failures.codes.isEmpty()) << failures.codes.join(",").toStdString();
    }
}

TEST_F(StartupMigrationsTest, LegacyCleanUpNeverFailsTheStart) {
    auto r = rig(true);
    r->memory.failOpen = true;
    r->keyring.unavailable = true;
    QFuture<void> done = r->migrations.cleanUpLegacyData(std::nullopt);
    ASSERT_TRUE(oxlen::test::waitFor(done));
    EXPECT_NO_THROW(done.waitForFinished());
}

// ---- M3U credentials --------------------------------------------------------------------

TEST_F(StartupMigrationsTest, APlaylistAddressWithSecretsMovesIntoTheSecureStoreAndIsMaskedElsewhere) {
    const struct {
        const char* name;
        QString endpoint;
        std::optional<QString> storedAddress;
        QString expectedMasked;
        QString expectedSecret;
    } cases[] = {
        {"password in the query, no address stored", kSecretPlaylist, std::nullopt, kMaskedPlaylist, kSecretPlaylist},
        {"an address already stored stays", kSecretPlaylist,
         QString("http://iptv.example/get.php?username=ali&password=newer&type=m3u_plus"), kMaskedPlaylist,
         "http://iptv.example/get.php?username=ali&password=newer&type=m3u_plus"},
        {"user info", "http://ali:s3cret@iptv.example/list.m3u", std::nullopt, "http://***:***@iptv.example/list.m3u",
         "http://ali:s3cret@iptv.example/list.m3u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        const PlaylistProfile clear = source("M", PlaylistType::m3u, c.endpoint);
        const PlaylistProfile other = source("X", PlaylistType::xtream, "http://panel.example");
        await(r->store.saveProfile(clear, [] { return true; }));
        r->store.saveSourceRegistry({other, clear});
        if (c.storedAddress) await(r->store.saveM3uEndpoint("M", *c.storedAddress));
        r->activate(clear);

        await(r->migrations.migrateM3uCredentials(clear));

        EXPECT_EQ(r->keyring.values.value("M:m3u_endpoint"), c.expectedSecret);
        EXPECT_EQ(r->store.loadProfile()->endpoint, c.expectedMasked);
        ASSERT_TRUE(r->session.profile());
        EXPECT_EQ(r->session.profile()->endpoint, c.expectedMasked);
        EXPECT_EQ(r->session.profile()->name, clear.name);
        const auto registry = r->store.loadSourceRegistry();
        ASSERT_TRUE(registry);
        ASSERT_EQ(registry->size(), 2);
        EXPECT_EQ((*registry)[0].endpoint, other.endpoint);
        EXPECT_EQ((*registry)[1].endpoint, c.expectedMasked);
        for (const QString& key : r->prefs().keys()) {
            const auto value = r->prefs().value(key);
            if (const auto* text = value ? std::get_if<QString>(&*value) : nullptr) {
                EXPECT_FALSE(text->contains("s3cret")) << key;
            }
        }
        EXPECT_TRUE(failures.codes.isEmpty());

        // A second start finds nothing to do.
        r->keyring.log.clear();
        await(r->migrations.migrateM3uCredentials(*r->session.profile()));
        EXPECT_TRUE(r->keyring.log.isEmpty()) << r->keyring.log.join(",");
        EXPECT_EQ(r->store.loadProfile()->endpoint, c.expectedMasked);
    }
}

TEST_F(StartupMigrationsTest, SourcesWithoutAPlainSecretInTheirAddressAreLeftAlone) {
    const struct {
        const char* name;
        QString endpoint;
    } cases[] = {
        {"a playlist file", "local-file"},
        {"already masked", kMaskedPlaylist},
        {"no secret", "http://iptv.example/list.m3u?type=m3u_plus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        const PlaylistProfile profile = source("M", PlaylistType::m3u, c.endpoint);
        await(r->store.saveProfile(profile, [] { return true; }));
        r->activate(profile);
        r->keyring.log.clear();
        const auto before = r->prefs().text("active_profile");

        await(r->migrations.migrateM3uCredentials(profile));

        EXPECT_TRUE(r->keyring.log.isEmpty()) << r->keyring.log.join(",");
        EXPECT_EQ(r->prefs().text("active_profile"), before);
        EXPECT_EQ(r->session.profile()->endpoint, c.endpoint);
        EXPECT_TRUE(failures.codes.isEmpty());
    }
}

TEST_F(StartupMigrationsTest, AFailedCredentialMigrationIsReportedAndTheSessionFollowsOnlyAStoredProfile) {
    const struct {
        const char* name;
        std::function<void(Rig&)> breakIt;
        bool profileMasked;  // in "active_profile" and in the session
        std::optional<QString> registryAfter;
        QStringList codes;
    } cases[] = {
        {"keyring unreachable", [](Rig& r) { r.keyring.unavailable = true; }, false, std::nullopt, {kMigrationFailed}},
        {"address write fails",
         [](Rig& r) { r.keyring.failWrites.insert("M:m3u_endpoint"); },
         false,
         std::nullopt,
         {kMigrationFailed}},
        // The save's own rollback is refused too, and reported as such.
        {"profile write refused",
         [](Rig& r) { r.memory.refuseWrites.insert("active_profile"); },
         false,
         std::nullopt,
         {"storage_write_failed", kMigrationFailed}},
        // The profile is stored masked; an unreadable registry is never overwritten.
        {"registry unreadable",
         [](Rig& r) { r.memory.values.insert("profiles_v1", QString("[]")); },
         true,
         QString("[]"),
         {kMigrationFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.codes.clear();
        auto r = rig(true);
        const PlaylistProfile clear = source("M", PlaylistType::m3u, kSecretPlaylist);
        await(r->store.saveProfile(clear, [] { return true; }));
        r->activate(clear);
        c.breakIt(*r);

        await(r->migrations.migrateM3uCredentials(clear));

        EXPECT_EQ(failures.codes, c.codes);
        const QString expected = c.profileMasked ? kMaskedPlaylist : kSecretPlaylist;
        EXPECT_EQ(r->session.profile()->endpoint, expected);
        EXPECT_EQ(r->store.loadProfile()->endpoint, expected);
        if (c.registryAfter) {
            EXPECT_EQ(r->memory.text("profiles_v1"), c.registryAfter);
        }
    }
}

TEST_F(StartupMigrationsTest, ACredentialMigrationNoLongerWantedWritesNothingAndReportsNothing) {
    const struct {
        const char* name;
        std::function<void(Rig&)> meanwhile;
        QString sessionEndpoint;
    } cases[] = {
        {"switched to another source",
         [](Rig& r) { r.activate(source("X", PlaylistType::xtream, "http://panel.example")); }, "http://panel.example"},
        {"the same source made active again", [](Rig& r) { r.activate(*r.session.profile()); }, kSecretPlaylist},
        {"a reset runs", [](Rig& r) { r.resetting = true; }, kSecretPlaylist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        const PlaylistProfile clear = source("M", PlaylistType::m3u, kSecretPlaylist);
        await(r->store.saveProfile(clear, [] { return true; }));
        r->activate(clear);
        r->keyring.log.clear();

        QFuture<void> done = r->migrations.migrateM3uCredentials(clear);
        c.meanwhile(*r);
        await(done);

        EXPECT_FALSE(r->keyring.log.join(",").contains("write")) << r->keyring.log.join(",");
        EXPECT_EQ(r->store.loadProfile()->endpoint, kSecretPlaylist);
        EXPECT_EQ(r->session.profile()->endpoint, c.sessionEndpoint);
        EXPECT_TRUE(failures.codes.isEmpty());
    }
}

// ---- Legacy download ids ----------------------------------------------------------------

TEST_F(StartupMigrationsTest, DownloadListsWithoutLegacyIdsAreAnsweredAsGivenAndNotWritten) {
    const QString url = "http://cdn.example/film.mp4";
    const struct {
        const char* name;
        QList<QJsonObject> completed;
        QList<QJsonObject> pending;
    } cases[] = {
        {"current M3U ids",
         {completedEntry(media({.id = oxlen::m3uFallbackId(url, 0), .url = url}), "M")},
         {pendingEntry(media({.id = "m3u-v2-x", .url = url}), std::nullopt)}},
        {"Xtream ids and a current series parent",
         {completedEntry(media({.id = "movie:7", .url = "oxlen-xtream://movie/7.mp4"}), "X")},
         {pendingEntry(media({.id = "ep", .url = url, .kind = MediaKind::episode, .parentId = "m3u-series-v2-1"}),
                       "M")}},
        {"only unreadable entries", {unreadable(1)}, {unreadable(2)}},
        {"empty lists", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
        r->seedSentinelLists();

        const DownloadLists answer = await(r->migrations.migrateLegacyDownloads(c.completed, c.pending));

        EXPECT_EQ(answer, (DownloadLists{c.completed, c.pending}));
        EXPECT_EQ(r->store.loadDownloads(), kSentinel);
        EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);
        EXPECT_TRUE(r->moves.isEmpty());
    }
}

TEST_F(StartupMigrationsTest, LegacyDownloadIdsBecomeTheIdsOfTheActiveCatalog) {
    const QString url = "http://cdn.example/film.mp4";
    // The catalog holds the same address twice: its second entry is the download's.
    const MediaList catalog{media({.id = "m3u-1-11", .url = url}), media({.id = "m3u-2-22", .url = url})};
    const struct {
        const char* name;
        PlaylistType type;
        bool catalogStored;
        QString expectedId;
    } cases[] = {
        {"M3U source with its catalog", PlaylistType::m3u, true, oxlen::m3uFallbackId(url, 1)},
        {"M3U source without a catalog file", PlaylistType::m3u, false, oxlen::m3uFallbackId(url, 0)},
        {"Xtream source", PlaylistType::xtream, true, oxlen::m3uFallbackId(url, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        r->activate(source("S", c.type, "http://iptv.example/list.m3u"));
        if (c.catalogStored) await(r->store.saveCatalog("S", catalog));
        const QList<QJsonObject> completed{completedEntry(media({.id = "m3u-2-22", .url = url}), "S", "/d/film.mp4")};

        const DownloadLists answer = await(r->migrations.migrateLegacyDownloads(completed, {}));

        ASSERT_EQ(answer.completed.size(), 1);
        EXPECT_EQ(field(answer.completed[0], "id"), c.expectedId);
        EXPECT_EQ(answer.completed[0]["filePath"], "/d/film.mp4");
        EXPECT_EQ(answer.completed[0]["createdAt"], completed[0]["createdAt"]);
        EXPECT_EQ(answer.completed[0]["profileId"], "S");
        EXPECT_EQ(r->store.loadDownloads(), answer.completed);
        EXPECT_TRUE(failures.codes.isEmpty());
    }
}

TEST_F(StartupMigrationsTest, APendingItemKeepsItsOldIdWhenItsPartialFileCannotFollow) {
    const QString url = "http://cdn.example/bolum.mp4";
    const MediaItemPtr old = media(
        {.id = "m3u-4-44", .url = url, .kind = MediaKind::episode, .parentId = "m3u-series-9", .name = "Dizi S01E02"});
    const struct {
        const char* name;
        bool newNameTaken;
        bool moverFails;
        bool idMigrated;
        QStringList failureCodes;
    } cases[] = {
        {"the partial file follows", false, false, true, {}},
        {"a file of the new name is in the way", true, false, false, {}},
        {"the mover fails", false, true, false, {kMigrationFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.codes.clear();
        auto r = rig();
        r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
        r->moverFails = c.moverFails;
        const MediaItemPtr renamed = media({.id = oxlen::m3uFallbackId(url, 0),
                                            .url = url,
                                            .kind = MediaKind::episode,
                                            .parentId = "x",
                                            .name = "Dizi S01E02"});
        const QString oldPart = r->partPath(*old, std::nullopt);
        const QString newPart = r->partPath(*renamed, QString("M"));
        {
            QFile f(oldPart);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old bytes");
        }
        if (c.newNameTaken) {
            QFile f(newPart);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("other");
        }

        const DownloadLists answer = await(r->migrations.migrateLegacyDownloads({}, {pendingEntry(old, "M")}));

        ASSERT_EQ(r->moves.size(), 1);
        EXPECT_EQ(r->moves[0].oldId, "m3u-4-44");
        EXPECT_EQ(r->moves[0].newId, renamed->id());
        EXPECT_EQ(r->moves[0].fromProfileId, std::nullopt);
        EXPECT_EQ(r->moves[0].profileId, QString("M"));
        ASSERT_EQ(answer.pending.size(), 1);
        EXPECT_EQ(field(answer.pending[0], "id"), c.idMigrated ? renamed->id() : QString("m3u-4-44"));
        // The other migrated fields are taken either way.
        EXPECT_TRUE(field(answer.pending[0], "parentId").startsWith("m3u-series-v2-"));
        EXPECT_EQ(answer.pending[0]["profileId"], "M");
        EXPECT_EQ(r->store.loadPendingDownloads(), answer.pending);
        EXPECT_EQ(QFileInfo::exists(oldPart), !c.idMigrated);
        EXPECT_TRUE(QFileInfo::exists(newPart) == (c.idMigrated || c.newNameTaken));
        EXPECT_EQ(failures.codes, c.failureCodes);
    }
}

TEST_F(StartupMigrationsTest, UnreadableDownloadEntriesFollowTheReadableOnesUnchanged) {
    auto r = rig();
    r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
    const QString url = "http://cdn.example/a.mp4";
    const QList<QJsonObject> completed{unreadable(1), completedEntry(media({.id = "m3u-1-1", .url = url}), "M"),
                                       unreadable(2)};
    const QList<QJsonObject> pending{
        unreadable(3), pendingEntry(media({.id = "m3u-2-2", .url = "http://cdn.example/b.mp4"}), std::nullopt)};

    const DownloadLists answer = await(r->migrations.migrateLegacyDownloads(completed, pending));

    const QString a = oxlen::m3uFallbackId(url, 0);
    const QString b = oxlen::m3uFallbackId("http://cdn.example/b.mp4", 0);
    EXPECT_EQ(idsOf(answer.completed), (QStringList{a, "unreadable 1", "unreadable 2"}));
    EXPECT_EQ(idsOf(answer.pending), (QStringList{b, "unreadable 3"}));
    EXPECT_EQ(answer.completed[1], unreadable(1));
    EXPECT_EQ(answer.pending[1], unreadable(3));
    EXPECT_FALSE(answer.pending[0].contains("profileId"));
    EXPECT_EQ(idsOf(r->store.loadDownloads()), idsOf(answer.completed));
    EXPECT_EQ(idsOf(r->store.loadPendingDownloads()), idsOf(answer.pending));
}

TEST_F(StartupMigrationsTest, MigratedListsAreStoredMaskedWhileTheAnswerKeepsTheirAddresses) {
    // %1: the stream id (7 for the completed download, 8 for the pending one).
    const QString stream = "http://panel.example/movie/ali/s3cret/%1.mp4";
    const QString image = "http://panel.example/images/7.jpg?token=abc";
    const struct {
        const char* name;
        PlaylistType active;
        std::optional<QString> owner;
        QString storedUrl;
    } cases[] = {
        {"Xtream source, its own download", PlaylistType::xtream, QString("S"), "oxlen-xtream://movie/%1.mp4"},
        {"Xtream source, a download without owner", PlaylistType::xtream, std::nullopt, "oxlen-xtream://movie/%1.mp4"},
        {"Xtream source, another source's download", PlaylistType::xtream, QString("other"),
         "http://panel.example/movie/***/***/%1.mp4"},
        {"M3U source", PlaylistType::m3u, QString("S"), "http://panel.example/movie/***/***/%1.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        r->activate(source("S", c.active, "http://panel.example"));
        const MediaItemPtr film = media({.id = "m3u-3-3", .url = stream.arg(7), .imageUrl = image});
        const MediaItemPtr episode = media({.id = "m3u-4-4", .url = stream.arg(8), .imageUrl = image});

        const DownloadLists answer = await(
            r->migrations.migrateLegacyDownloads({completedEntry(film, c.owner)}, {pendingEntry(episode, c.owner)}));

        for (const auto& [list, n] : {std::pair{answer.completed, 7}, std::pair{answer.pending, 8}}) {
            ASSERT_EQ(list.size(), 1);
            EXPECT_TRUE(field(list[0], "id").startsWith("m3u-v2-"));
            EXPECT_EQ(field(list[0], "url"), stream.arg(n));
            EXPECT_EQ(field(list[0], "imageUrl"), image);
        }
        const DownloadLists stored{r->store.loadDownloads(), r->store.loadPendingDownloads()};
        EXPECT_EQ(idsOf(stored.completed), idsOf(answer.completed));
        EXPECT_EQ(idsOf(stored.pending), idsOf(answer.pending));
        for (const auto& [list, n] : {std::pair{stored.completed, 7}, std::pair{stored.pending, 8}}) {
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(field(list[0], "url"), c.storedUrl.arg(n));
            EXPECT_EQ(field(list[0], "imageUrl"), "http://panel.example/images/7.jpg?token=***");
        }
    }
}

TEST_F(StartupMigrationsTest, ARefusedWriteOfMigratedListsIsReportedAndTheAnswerStands) {
    const struct {
        const char* name;
        QString refused;
        bool completedWritten;
    } cases[] = {
        // The completed list goes first; a refusal ends the writing.
        {"completed list refused", "downloads", false},
        {"pending list refused", "pending_downloads", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.codes.clear();
        auto r = rig(true);
        r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
        r->seedSentinelLists();
        r->memory.refuseWrites.insert(c.refused);
        const QString a = "http://cdn.example/a.mp4";
        const QString b = "http://cdn.example/b.mp4";

        const DownloadLists answer =
            await(r->migrations.migrateLegacyDownloads({completedEntry(media({.id = "m3u-1-1", .url = a}), "M")},
                                                       {pendingEntry(media({.id = "m3u-2-2", .url = b}), "other")}));

        EXPECT_EQ(idsOf(answer.completed), QStringList{oxlen::m3uFallbackId(a, 0)});
        EXPECT_EQ(idsOf(answer.pending), QStringList{oxlen::m3uFallbackId(b, 0)});
        EXPECT_EQ(failures.codes, QStringList{kMigrationFailed});
        EXPECT_EQ(r->store.loadDownloads() == kSentinel, !c.completedWritten);
        EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);
    }
}

// ---- Secrets of the stored download lists -----------------------------------------------

struct SanitizeRow {
    const char* name;
    std::optional<QString> owner;
    QString url;
    QString imageUrl;
    QString answerUrl;
    QString answerImageUrl;
    QString storedUrl;
    QString storedImageUrl;
};

// Runs the rows as completed entries and as pending ones, with an unreadable entry between them.
void expectSanitized(const DownloadLists& answer, const DownloadLists& stored, const std::vector<SanitizeRow>& rows) {
    for (const auto& [list, isStored] : {std::pair{answer, false}, std::pair{stored, true}}) {
        for (const QList<QJsonObject>* entries : {&list.completed, &list.pending}) {
            ASSERT_EQ(entries->size(), qsizetype(rows.size()) + 1);
            for (size_t i = 0; i < rows.size(); ++i) {
                const auto& row = rows[i];
                const QJsonObject& entry = (*entries)[qsizetype(i < 1 ? i : i + 1)];
                SCOPED_TRACE(std::string(row.name) + (isStored ? " (stored)" : " (answered)"));
                EXPECT_EQ(field(entry, "url"), isStored ? row.storedUrl : row.answerUrl);
                EXPECT_EQ(field(entry, "imageUrl"), isStored ? row.storedImageUrl : row.answerImageUrl);
                EXPECT_EQ(entry.value("profileId").toString(), row.owner.value_or(QString()));
            }
            EXPECT_EQ((*entries)[1], unreadable(9));
        }
    }
}

DownloadLists listsOf(const std::vector<SanitizeRow>& rows) {
    DownloadLists lists;
    for (size_t i = 0; i < rows.size(); ++i) {
        const MediaItemPtr item =
            media({.id = "movie:" + QString::number(i), .url = rows[i].url, .imageUrl = rows[i].imageUrl});
        lists.completed.append(completedEntry(item, rows[i].owner));
        lists.pending.append(pendingEntry(item, rows[i].owner));
        if (i == 0) {
            lists.completed.append(unreadable(9));
            lists.pending.append(unreadable(9));
        }
    }
    return lists;
}

TEST_F(StartupMigrationsTest, WithAnXtreamSourceOwnStreamUrlsBecomeReferencesAndOtherSecretsAreMasked) {
    const QString stream = "http://panel.example/movie/ali/s3cret/7.mp4";
    const QString masked = "http://panel.example/movie/***/***/7.mp4";
    const std::vector<SanitizeRow> rows{
        {"own download", QString("X"), stream, "http://img.example/p.jpg?api_key=k", "oxlen-xtream://movie/7.mp4",
         "http://img.example/p.jpg?api_key=***", "oxlen-xtream://movie/7.mp4", "http://img.example/p.jpg?api_key=***"},
        {"no owner", std::nullopt, stream, "", "oxlen-xtream://movie/7.mp4", "", "oxlen-xtream://movie/7.mp4", ""},
        {"another source", QString("other"), stream, "", masked, "", masked, ""},
        {"nothing secret", QString("X"), "http://cdn.example/film.mp4", "http://img.example/p.jpg",
         "http://cdn.example/film.mp4", "http://img.example/p.jpg", "http://cdn.example/film.mp4",
         "http://img.example/p.jpg"},
    };
    auto r = rig();
    r->activate(source("X", PlaylistType::xtream, "http://panel.example"));
    const DownloadLists given = listsOf(rows);

    const DownloadLists answer = await(r->migrations.sanitizeStoredMedia(given.completed, given.pending));

    expectSanitized(answer, {r->store.loadDownloads(), r->store.loadPendingDownloads()}, rows);
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(StartupMigrationsTest, WithAnXtreamSourceAListInItsStoredFormIsNotWrittenAndARefusalSparesTheOther) {
    auto r = rig(true);
    r->activate(source("X", PlaylistType::xtream, "http://panel.example"));
    const MediaItemPtr clean = media({.id = "movie:1", .url = "oxlen-xtream://movie/1.mp4"});
    const MediaItemPtr secret = media({.id = "movie:2", .url = "http://panel.example/movie/ali/s3cret/2.mp4"});
    r->seedSentinelLists();

    // Already in the stored form: neither list is written.
    const DownloadLists clean1 = await(
        r->migrations.sanitizeStoredMedia({completedEntry(clean, "X"), unreadable(1)}, {pendingEntry(clean, "X")}));
    EXPECT_EQ(clean1.completed[0], completedEntry(clean, "X"));
    EXPECT_EQ(r->store.loadDownloads(), kSentinel);
    EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);

    // Both changed, the first write refused: the second is still written.
    r->memory.refuseWrites.insert("downloads");
    const DownloadLists answer =
        await(r->migrations.sanitizeStoredMedia({completedEntry(secret, "X")}, {pendingEntry(secret, "X")}));
    EXPECT_EQ(field(answer.completed[0], "url"), "oxlen-xtream://movie/2.mp4");
    EXPECT_EQ(failures.codes, QStringList{kMigrationFailed});
    EXPECT_EQ(r->store.loadDownloads(), kSentinel);
    EXPECT_EQ(idsOf(r->store.loadPendingDownloads()), QStringList{"movie:2"});
    EXPECT_EQ(field(r->store.loadPendingDownloads()[0], "url"), "oxlen-xtream://movie/2.mp4");
}

TEST_F(StartupMigrationsTest, WithAnM3uSourceTheAnswerHoldsRealAddressesWhileTheStoredListsKeepMarkers) {
    const QString maskedStream = "http://iptv.example/movie/***/***/7.mp4";
    const QString realStream = "http://iptv.example/movie/ali/s3cret/7.mp4";
    const std::vector<SanitizeRow> rows{
        {"own masked stream", QString("M"), maskedStream, "", realStream, "", maskedStream, ""},
        // Streams may move to another host of the account, artwork may not.
        {"own stream on another host", std::nullopt, "http://cdn.example/movie/***/***/8.mp4",
         "http://cdn.example/movie/***/***/8.jpg", "http://cdn.example/movie/ali/s3cret/8.mp4",
         "http://cdn.example/movie/***/***/8.jpg", "http://cdn.example/movie/***/***/8.mp4",
         "http://cdn.example/movie/***/***/8.jpg"},
        {"another source's stream", QString("other"), maskedStream, "", maskedStream, "", maskedStream, ""},
        {"own stream stored in clear", QString("M"), realStream, "", realStream, "", maskedStream, ""},
    };
    auto r = rig();
    r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
    await(r->store.saveM3uEndpoint("M", kSecretPlaylist));
    const DownloadLists given = listsOf(rows);

    const DownloadLists answer = await(r->migrations.sanitizeStoredMedia(given.completed, given.pending));

    expectSanitized(answer, {r->store.loadDownloads(), r->store.loadPendingDownloads()}, rows);
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(StartupMigrationsTest, WithAnM3uSourceTheKeyringIsAskedOnlyForOwnMaskedEntriesAndNeverStopsTheStart) {
    const QString masked = "http://iptv.example/movie/***/***/7.mp4";
    const QString real = "http://iptv.example/movie/ali/s3cret/7.mp4";
    const struct {
        const char* name;
        std::optional<QString> owner;
        QString url;
        bool keyringUnavailable;
        bool keyringRead;
        QString answerUrl;
        QStringList failureCodes;
    } cases[] = {
        {"own masked entry", QString("M"), masked, false, true, real, {}},
        {"own masked entry, keyring unreachable", QString("M"), masked, true, true, masked, {kMigrationFailed}},
        {"only another source's masked entry", QString("other"), masked, true, false, masked, {}},
        {"own entry without markers",
         QString("M"),
         "http://cdn.example/film.mp4",
         true,
         false,
         "http://cdn.example/film.mp4",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.codes.clear();
        auto r = rig();
        r->activate(source("M", PlaylistType::m3u, kMaskedPlaylist));
        await(r->store.saveM3uEndpoint("M", kSecretPlaylist));
        r->keyring.log.clear();
        r->keyring.unavailable = c.keyringUnavailable;
        r->seedSentinelLists();
        const MediaItemPtr item = media({.id = "a", .url = c.url});

        const DownloadLists answer =
            await(r->migrations.sanitizeStoredMedia({completedEntry(item, c.owner)}, {pendingEntry(item, c.owner)}));

        EXPECT_EQ(r->keyring.log, c.keyringRead ? QStringList{"read M:m3u_endpoint"} : QStringList{});
        EXPECT_EQ(field(answer.completed[0], "url"), c.answerUrl);
        EXPECT_EQ(field(answer.pending[0], "url"), c.answerUrl);
        EXPECT_EQ(failures.codes, c.failureCodes);
        // The stored lists already hold their masked form: nothing is written.
        EXPECT_EQ(r->store.loadDownloads(), kSentinel);
        EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);
    }
}

TEST_F(StartupMigrationsTest, WithoutAnAccountSourceSecretsAreMaskedAndBothListsWritten) {
    const QString stream = "http://panel.example/movie/ali/s3cret/7.mp4";
    const QString masked = "http://panel.example/movie/***/***/7.mp4";
    const struct {
        const char* name;
        std::optional<PlaylistProfile> active;
        QString url;
        QString expectedUrl;
        bool written;
    } cases[] = {
        {"no source, a secret", std::nullopt, stream, masked, true},
        {"portal source, a secret", source("P", PlaylistType::stb, ""), stream, masked, true},
        {"no source, nothing secret", std::nullopt, "http://cdn.example/a.mp4", "http://cdn.example/a.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig();
        if (c.active) r->activate(*c.active);
        r->seedSentinelLists();
        const MediaItemPtr secret = media({.id = "a", .url = c.url});
        const MediaItemPtr clean = media({.id = "b", .url = "http://cdn.example/b.mp4"});
        // Only the completed list holds the secret; the pending one is written all the same.
        const DownloadLists given{{completedEntry(secret, "P"), unreadable(1)}, {pendingEntry(clean, std::nullopt)}};

        const DownloadLists answer = await(r->migrations.sanitizeStoredMedia(given.completed, given.pending));

        EXPECT_EQ(field(answer.completed[0], "url"), c.expectedUrl);
        EXPECT_EQ(answer.completed[1], unreadable(1));
        EXPECT_EQ(answer.pending, given.pending);
        if (c.written) {
            EXPECT_EQ(r->store.loadDownloads(), answer.completed);
            EXPECT_EQ(r->store.loadPendingDownloads(), answer.pending);
        } else {
            EXPECT_EQ(answer, given);
            EXPECT_EQ(r->store.loadDownloads(), kSentinel);
            EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);
        }
    }

    // A refused write ends the writing.
    auto r = rig(true);
    r->seedSentinelLists();
    r->memory.refuseWrites.insert("downloads");
    const MediaItemPtr secret = media({.id = "a", .url = stream});
    const DownloadLists answer = await(r->migrations.sanitizeStoredMedia({completedEntry(secret, std::nullopt)},
                                                                         {pendingEntry(secret, std::nullopt)}));
    EXPECT_EQ(field(answer.pending[0], "url"), masked);
    EXPECT_EQ(failures.codes, QStringList{kMigrationFailed});
    EXPECT_EQ(r->store.loadPendingDownloads(), kSentinel);
}

}  // namespace
