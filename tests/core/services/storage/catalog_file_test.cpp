#include "core/services/storage/catalog_file.h"

#include "store_fixture.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace oxlen;

namespace {

using test::await;

class CatalogFile : public test::StoreFixture {
protected:
    QString path(const QString& id) const { return QDir(store.folders().support).filePath("catalog_" + id + ".json"); }
    QByteArray stored(const QString& id) const {
        QFile file(path(id));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void put(const QString& id, const QByteArray& bytes) {
        QDir().mkpath(store.folders().support);
        QFile file(path(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CatalogReadFailure failureOf(QFuture<MediaList> load) {
        if (auto e = test::errorAs<CatalogReadException>(load)) return e->failure();
        ADD_FAILURE() << "no failure";
        return CatalogReadFailure::io;
    }
    static bool sameItems(const MediaList& a, const MediaList& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (*a[i] != *b[i]) return false;
        return true;
    }
};

TEST_F(CatalogFile, ItemsRoundTripAndTheEncodingIsTheSameOnEitherSideOfTheWorkerLimit) {
    MediaList items;
    for (int i = 0; i < 501; ++i)
        items.push_back(test::storedChannel(QString::number(i), "http://cdn.example/v/" + QString::number(i)));
    const MediaList first500(items.begin(), items.begin() + 500);
    await(store.saveCatalog("small", first500));
    await(store.saveCatalog("large", items));
    const QByteArray small = stored("small");
    const QByteArray large = stored("large");
    // The 501-item file is the 500-item one with one more element.
    EXPECT_TRUE(large.startsWith(small.left(small.size() - 1)));
    EXPECT_TRUE(sameItems(await(store.loadCatalog("large")), items));
    EXPECT_FALSE(QFile::exists(path("large") + ".tmp"));
}

TEST_F(CatalogFile, AnEmptyCatalogIsAnEmptyArrayAndAMissingFileAnEmptyList) {
    await(store.saveCatalog("e", {}));
    EXPECT_EQ(stored("e"), "[]");
    EXPECT_TRUE(await(store.loadCatalog("missing")).empty());
}

TEST_F(CatalogFile, OnlyObjectsOfTheArrayBecomeItems) {
    put("mixed", R"([1, "x", {"id":"a","name":"A"}, null, {"id":"b","name":"B"}])");
    const MediaList items = await(store.loadCatalog("mixed"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->id(), "a");
    EXPECT_EQ(items[1]->id(), "b");
}

TEST_F(CatalogFile, ContentThatIsNoCatalogIsCorrupt) {
    for (const QByteArray& bytes :
         {QByteArray(R"({"id":"a"})"), QByteArray("[{"), QByteArray("[\"\xC3\x28\"]"), QByteArray()}) {
        put("bad", bytes);
        EXPECT_EQ(failureOf(store.loadCatalog("bad")), CatalogReadFailure::corrupt) << bytes.toStdString();
    }
    EXPECT_STREQ(CatalogReadException(CatalogReadFailure::corrupt).what(), "CatalogReadException(corrupt)");
    EXPECT_EQ(toText(CatalogReadFailure::io), "CatalogReadFailure.io");
}

TEST_F(CatalogFile, AnUnreadableFileIsAnIoFailure) {
    QDir().mkpath(path("folder"));  // a folder where the file should be
    EXPECT_EQ(failureOf(store.loadCatalog("folder")), CatalogReadFailure::io);
}

// Ids reach a file name only when they are plain: no path can be built from one.
TEST_F(CatalogFile, UnsafeIdsAreRefusedOnSaveAndLoad) {
    for (const QString& id : {QString("../x"), QString("a.b"), QString(""), QString("a/b"), QString("ä")}) {
        EXPECT_THROW(await(store.saveCatalog(id, {test::storedChannel("1", "u")})), UnsafeSourceIdError) << id;
        EXPECT_EQ(failureOf(store.loadCatalog(id)), CatalogReadFailure::io) << id;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("x.json")));
}

TEST_F(CatalogFile, AFailingRenameKeepsTheOldCatalogAndLeavesNoTemporaryFile) {
    // A folder holding a file where the catalog should be: the rename over it fails.
    QDir().mkpath(path("blocked"));
    QFile inner(path("blocked") + "/keep");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    EXPECT_ANY_THROW(await(store.saveCatalog("blocked", {test::storedChannel("1", "u")})));
    EXPECT_FALSE(QFile::exists(path("blocked") + ".tmp"));
    EXPECT_TRUE(QFile::exists(path("blocked") + "/keep"));

    await(store.saveCatalog("kept", {test::storedChannel("old", "u")}));
    QDir().mkpath(path("kept") + ".tmp");  // the temporary file cannot be written
    EXPECT_ANY_THROW(await(store.saveCatalog("kept", {test::storedChannel("new", "u")})));
    EXPECT_EQ(await(store.loadCatalog("kept"))[0]->id(), "old");
}

// Whatever stands at the temporary path is replaced, never written through: a link planted there
// (to a file or to nothing yet) leaves its target as it was, and a longer stale file leaves no tail.
TEST_F(CatalogFile, ASaveNeverWritesThroughWhatStandsAtItsTemporaryPath) {
    QTemporaryDir outside;
    const QString target = outside.filePath("target");
    const QString absent = outside.filePath("absent");
    const struct {
        const char* what;
        std::function<void(const QString& tmp)> plant;
    } cases[] = {
        {"a link to a file outside", [&](const QString& tmp) { ASSERT_TRUE(QFile::link(target, tmp)); }},
        {"a link to nothing yet", [&](const QString& tmp) { ASSERT_TRUE(QFile::link(absent, tmp)); }},
        {"a stale longer file",
         [&](const QString& tmp) {
             QFile stale(tmp);
             ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
             stale.write(QByteArray(4096, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("outside");
        }
        QDir().mkpath(store.folders().support);
        c.plant(path("cat") + ".tmp");
        await(store.saveCatalog("cat", {test::storedChannel("1", "http://cdn.example/v/1")}));
        const MediaList items = await(store.loadCatalog("cat"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->id(), "1");
        EXPECT_FALSE(QFileInfo(path("cat")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(path("cat") + ".tmp"));
        EXPECT_FALSE(QFileInfo(path("cat") + ".tmp").isSymLink());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), "outside");
        EXPECT_FALSE(QFileInfo::exists(absent));
    }
}

struct AccountCase {
    const char* url;
    const char* storedPart;  // what the stored address holds in place of the secrets
};

// Named in the test's name, so that the name stays the same from run to run.
void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << c.url;
}

class CatalogAccount : public CatalogFile, public ::testing::WithParamInterface<AccountCase> {};

// With the account at hand, the stored file holds neither its user name nor its password, and
// loading with the same account gives the very items that were saved.
TEST_P(CatalogAccount, NoSecretInTheFileAndTheSameItemsBack) {
    const SourceCredentials account{"alice", "s3cr@t"};
    const MediaList items{
        test::storedChannel("1", QString::fromUtf8(GetParam().url), "http://img.example/alice/logo.png")};
    await(store.saveCatalog("acc", items, account));
    const QByteArray bytes = stored("acc");
    EXPECT_FALSE(bytes.contains("alice")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("s3cr")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(GetParam().storedPart)) << bytes.toStdString();
    EXPECT_TRUE(sameItems(await(store.loadCatalog("acc", account)), items));
    // Without the account the markers stay, and read as masked.
    const MediaList masked = await(store.loadCatalog("acc"));
    EXPECT_TRUE(hasSensitiveMarkers(masked[0]->url())) << masked[0]->url();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CatalogAccount,
    ::testing::Values(AccountCase{"http://h.example/live/alice/s3cr@t", "/live/%2A%2A%2A/%2a%2a%2a"},
                      AccountCase{"http://h.example/live/alice/s3cr%40t/", "/live/%2A%2A%2A/%2a%2a%2A/"},
                      AccountCase{"http://h.example/movie/alice/s3cr@t/name.mkv?x=1#f",
                                  "/movie/%2A%2A%2A/%2a%2a%2a/name.mkv?x=1#f"}));

TEST(CatalogAccountSegments, PlainPathsAndEarlierMarkersComeBackUnchanged) {
    const SourceCredentials account{"alice", "pw"};
    const char* untouched[] = {"http://cdn.example/live/news/hd",
                               "http://h.example/live/***/***/17.ts",
                               "http://h.example/alicex/pwd/alice.ts",
                               "oxlen-xtream://live/17.ts",
                               "",
                               "not a url"};
    for (const char* text : untouched) {
        const QString url = QString::fromUtf8(text);
        const QString hidden = catalogfile::hideAccountSegments(url, account);
        EXPECT_EQ(hidden, url) << text;
        EXPECT_EQ(catalogfile::fillAccountSegments(hidden, account), url) << text;
    }
    // Texts that look like our markers are escaped on the way in and back on the way out.
    for (const char* text : {"http://h.example/a/%2A%2A%2A/b", "http://h.example/%25%2a%2a%2a/%25%25%2A%2A%2a",
                             "http://h.example/live/alice/%2a%2a%2a"}) {
        const QString url = QString::fromUtf8(text);
        const QString hidden = catalogfile::hideAccountSegments(url, account);
        EXPECT_FALSE(hidden.contains("alice")) << text;
        EXPECT_EQ(catalogfile::fillAccountSegments(hidden, account), url) << text;
        EXPECT_EQ(catalogfile::fillAccountSegments(hidden, {}), catalogfile::fillAccountSegments(hidden, {}));
    }
}

// A marker written with JSON escapes is a marker all the same: filled back whether or not the
// file also holds a plain one, and wherever the file is cut.
TEST(CatalogAccountSegments, AMarkerWrittenWithEscapesIsFilledBackWholeAndInSlices) {
    const SourceCredentials account{"alice", "pw"};
    for (const char* marker :
         {R"(\u00252A\u00252A\u00252A)", R"(%\u0032A%\u0032A%\u0032A)", R"(%2\u0041%2\u0041%2\u0041)"})
        for (const bool plainMarkerToo : {false, true}) {
            QByteArray bytes = QByteArray(R"([{"id":"1","url":"http://h.example/live/)") + marker + R"(/1.ts"})";
            for (int i = 2; i < 12; ++i) bytes += R"(,{"id":")" + QByteArray::number(i) + R"("})";
            if (plainMarkerToo) bytes += R"(,{"id":"x","url":"http://h.example/live/%2A%2A%2A/2.ts"})";
            bytes += "]";
            for (const qsizetype sliceBytes : {qsizetype(1) << 40, bytes.size() / 8}) {
                const MediaList items = catalogfile::decode(bytes, account, sliceBytes);
                ASSERT_GE(items.size(), 11u) << marker;
                EXPECT_EQ(items[0]->url(), QString("http://h.example/live/alice/1.ts"))
                    << marker << " plain marker too: " << plainMarkerToo << " slices of " << sliceBytes;
            }
        }
}

TEST_F(CatalogFile, TheCatalogAccountComesFromTheStoredSecretsOrTheM3uAddress) {
    keyring.values.insert("x:username", "u");
    keyring.values.insert("x:password", "p");
    keyring.values.insert("m:m3u_endpoint", "http://h.example/get.php?username=mu&password=mp&type=m3u");
    EXPECT_EQ(await(store.catalogAccount("x")), (SourceCredentials{"u", "p"}));
    EXPECT_EQ(await(store.catalogAccount("m")), (SourceCredentials{"mu", "mp"}));
    EXPECT_EQ(await(store.catalogAccount("none")), SourceCredentials{});
}

TEST(CatalogNames, TheGuideCacheNameIsStablePerId) {
    EXPECT_EQ(LocalStore::tvGuideCacheName("a"), LocalStore::tvGuideCacheName("a"));
    EXPECT_NE(LocalStore::tvGuideCacheName("a"), LocalStore::tvGuideCacheName("b"));
    EXPECT_TRUE(QRegularExpression("^guide_[0-9a-f]{16}\\.json$").match(LocalStore::tvGuideCacheName("a")).hasMatch());
    EXPECT_EQ(LocalStore::catalogFileName("a_1"), "catalog_a_1.json");
}

}  // namespace

namespace {

// A catalog big enough to be encoded and parsed in parts on several threads, with texts that
// look like item boundaries and addresses that hold the account.
TEST_F(CatalogFile, ALargeCatalogComesBackWholeFromItsPartsWhereverTheCutsFall) {
    const SourceCredentials account{"alice", "pw"};
    for (const bool tricky : {false, true}) {
        MediaList items;
        for (int i = 0; i < 30000; ++i) {
            MediaItemData d;
            d.id = "id" + QString::number(i);
            d.name = "Film " + QString::number(i);
            d.kind = MediaKind::movie;
            d.url = i % 7 == 0 ? "http://h.example/live/alice/pw/" + QString::number(i)
                               : "http://cdn.example/vod/" + QString::number(i) + ".mp4";
            // With `tricky`, every item's text holds what a cut between items looks for.
            d.description = (tricky ? QStringLiteral(R"(a},{"id":"fake"},{"x":[1]} ")") : QStringLiteral("plain")) +
                            QString(i % 50, u'y');
            d.rating = i % 3 == 0 ? std::optional<double>(7.5) : std::nullopt;
            items.push_back(makeItem(d));
        }
        await(store.saveCatalog("big", items, account));
        const QByteArray bytes = stored("big");
        ASSERT_GT(bytes.size(), 4 << 20);
        EXPECT_EQ(bytes, catalogfile::encode(items, account));
        EXPECT_FALSE(bytes.contains("/alice/"));
        EXPECT_TRUE(sameItems(await(store.loadCatalog("big", account)), items));
        // Malformed UTF-8 inside one text of the large file makes all of it corrupt.
        QByteArray broken = bytes;
        const qsizetype at = broken.indexOf("plain", broken.size() / 2);
        if (at > 0) {
            broken[at] = '\xC3';
            broken[at + 1] = '(';
            put("big", broken);
            EXPECT_EQ(failureOf(store.loadCatalog("big")), CatalogReadFailure::corrupt);
        }
    }
}

}  // namespace
