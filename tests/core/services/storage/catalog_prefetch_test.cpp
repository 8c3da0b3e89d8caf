#include "core/services/storage/catalog_prefetch.h"

#include "core/services/storage/local_store.h"
#include "store_fixture.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace oxlen;

namespace {

using test::await;

const SourceCredentials kAccount{QStringLiteral("alice"), QStringLiteral("secret")};

// A store on disk (SQLite preferences, catalog files) with `id` as its active source.
class CatalogPrefetchTest : public ::testing::Test {
public:
    CatalogPrefetchTest()
        : folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))},
          store(LocalStore::sqlitePreferencesIn(folders.support), keyring, folders) {}
    ~CatalogPrefetchTest() override { CatalogPrefetch::drop(); }

    void activate(const QString& id) {
        await(store.saveProfile(test::profile(id, PlaylistType::m3u), [] { return true; }));
    }
    void save(const QString& id, const MediaList& items, const SourceCredentials& account = {}) {
        await(store.saveCatalog(id, items, account));
    }
    QString path(const QString& id) const { return QDir(folders.support).filePath(LocalStore::catalogFileName(id)); }
    // The items' stream addresses, one text for readable failures.
    static QString urls(const MediaList& items) {
        QStringList out;
        for (const MediaItemPtr& item : items) out << item->url();
        return out.join(u' ');
    }

    QTemporaryDir dir;
    StoreFolders folders;
    test::MemorySecureStore keyring;
    LocalStore store;
};

const MediaList kPlain{test::storedChannel("a", "http://cdn.example/live/a.ts"),
                       test::storedChannel("b", "http://cdn.example/live/b.ts")};
// Saved with kAccount, its address holds the account's segments as markers.
const MediaList kWithAccount{test::storedChannel("a", "http://cdn.example/live/alice/secret/1.ts"),
                             test::storedChannel("b", "http://cdn.example/live/b.ts")};
// A segment that reads like a marker is stored escaped and comes back as it was, never filled.
const MediaList kMarkerLike{
    test::storedChannel("a", "http://cdn.example/live/alice/%2A%2A%2A/1.ts"),
    test::storedChannel("b", "http://cdn.example/live/%2a%2a%2a/2.ts", "http://img.example/alice/%2A%2A%2A.png")};

// What was read ahead is taken only when it is the file the load would read now, and then gives
// what the load gives with its account.
TEST_F(CatalogPrefetchTest, TheReadAheadIsTakenOnlyForTheSameFileAndReadsAsTheLoadWithItsAccount) {
    struct Case {
        const char* what;
        MediaList saved;
        SourceCredentials account;  // the file's and the load's
        std::function<void(CatalogPrefetchTest&)> meanwhile;
        const char* asked = "s1";
        bool taken;
    };
    const Case cases[] = {
        {"the same file, no account", kPlain, {}, nullptr, "s1", true},
        {"an account, no marker in the file", kPlain, kAccount, nullptr, "s1", true},
        {"an account the file holds markers of", kWithAccount, kAccount, nullptr, "s1", true},
        {"texts like markers, with the account", kMarkerLike, kAccount, nullptr, "s1", true},
        {"texts like markers, no account", kMarkerLike, {}, nullptr, "s1", true},
        {"the file saved anew",
         kPlain,
         {},
         [](CatalogPrefetchTest& t) { t.save("s1", {test::storedChannel("c", "http://cdn.example/live/c.ts")}); },
         "s1",
         false},
        {"another source's file", kPlain, {}, [](CatalogPrefetchTest& t) { t.save("s2", kPlain); }, "s2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        activate("s1");
        save("s1", c.saved, c.account);
        CatalogPrefetch::readNow(folders.support, 2);
        if (c.meanwhile) {
            c.meanwhile(*this);
        }
        const std::optional<MediaList> ahead = CatalogPrefetch::take(path(c.asked), c.account);
        // What the load gives either way: the file as it is now, read with the account.
        const MediaList loaded = await(store.loadCatalog(c.asked, c.account));
        ASSERT_EQ(ahead.has_value(), c.taken);
        if (ahead) {
            EXPECT_EQ(urls(*ahead), urls(loaded));
            EXPECT_EQ(urls(*ahead), urls(c.saved));
            EXPECT_EQ((*ahead)[1]->imageUrl(), loaded[1]->imageUrl());
        }
        // Taken or dropped, it is gone.
        EXPECT_FALSE(CatalogPrefetch::take(path(c.asked), c.account));
    }
}

// The load itself takes what was read ahead, and reads the file when it was dropped.
TEST_F(CatalogPrefetchTest, TheLoadGivesTheFileAsItIsWhetherTheReadAheadIsTakenOrDropped) {
    activate("s1");
    save("s1", kWithAccount, kAccount);
    CatalogPrefetch::readNow(folders.support, 2);
    // Read without the account, the markers stay; the load with it fills them.
    EXPECT_EQ(urls(await(store.loadCatalog("s1", kAccount))),
              "http://cdn.example/live/alice/secret/1.ts http://cdn.example/live/b.ts");

    save("s1", kPlain);
    CatalogPrefetch::readNow(folders.support, 2);
    EXPECT_EQ(urls(await(store.loadCatalog("s1"))), urls(kPlain));
}

// Taken before the account is known only when no account changes it; a read ahead that needs the
// account is left for the load that has it.
TEST_F(CatalogPrefetchTest, WithoutTheAccountOnlyAFileWithoutMarkersIsTaken) {
    const struct {
        const char* what;
        MediaList saved;
        SourceCredentials account;
        const char* asked;
        bool taken;
        bool leftForTheAccount;
    } cases[] = {
        {"no marker", kPlain, kAccount, "s1", true, false},
        {"markers", kWithAccount, kAccount, "s1", false, true},
        {"another source's file", kPlain, {}, "s2", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate("s1");
        save("s1", c.saved, c.account);
        save("s2", kPlain);
        CatalogPrefetch::readNow(folders.support, 2);
        const std::optional<MediaList> ahead = CatalogPrefetch::takeForAnyAccount(path(c.asked), true);
        ASSERT_EQ(ahead.has_value(), c.taken);
        if (ahead) {
            EXPECT_EQ(urls(*ahead), urls(c.saved));
        }
        // Read without an account, as the load without one reads it.
        const std::optional<MediaList> left = CatalogPrefetch::take(path(c.asked), {});
        EXPECT_EQ(left.has_value(), c.leftForTheAccount);
        if (left) {
            EXPECT_EQ(urls(*left), urls(await(store.loadCatalog(c.asked))));
        }
    }
}

TEST_F(CatalogPrefetchTest, NothingIsReadAheadWithoutAnActiveSourceOrItsFile) {
    EXPECT_FALSE(CatalogPrefetch::activeCatalogPath(folders.support));  // no preferences yet
    activate("s1");
    EXPECT_FALSE(CatalogPrefetch::activeCatalogPath(folders.support));  // no catalog file
    save("s1", kPlain);
    EXPECT_EQ(CatalogPrefetch::activeCatalogPath(folders.support), path("s1"));
    activate("s2");
    save("s2", kPlain);
    EXPECT_EQ(CatalogPrefetch::activeCatalogPath(folders.support), path("s2"));
}

}  // namespace
