#include "core/services/storage/catalog_store.h"

#include "store_fixture.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <stdexcept>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

using test::await;
using test::profile;

class CatalogQueue : public test::StoreFixture {
protected:
    QString catalogPath(const QString& id) const {
        return QDir(store.folders().support).filePath("catalog_" + id + ".json");
    }
    bool catalogExists(const QString& id) const { return QFile::exists(catalogPath(id)); }
    QStringList storedIds(const QString& id) {
        QStringList ids;
        for (const MediaItemPtr& i : await(store.loadCatalog(id))) ids << i->id();
        return ids;
    }
    // An ownership test that counts how often it is asked.
    CatalogStore::OwnershipTest owner(bool& owns, int& asked) {
        return [&owns, &asked] {
            ++asked;
            return owns;
        };
    }
    // A job that holds the queue until the test releases it.
    QFuture<void> holdQueue() {
        blocker.start();
        return queue.enqueue([this] { return blocker.future(); });
    }
    void releaseQueue() { blocker.finish(); }

    bool resetting = false;
    CatalogStore queue{store, [this] { return resetting; }};
    QPromise<void> blocker;
};

TEST_F(CatalogQueue, JobsRunOneAtATimeInQueueOrderAndAFailureDoesNotBreakTheQueue) {
    QStringList log;
    QPromise<int> first;
    first.start();
    QPromise<void> second;
    second.start();
    QFuture<int> a = queue.enqueue([&] {
        log << "start 1";
        return first.future();
    });
    QFuture<void> b = queue.enqueue([&] {
        log << "start 2";
        return second.future();
    });
    QFuture<QString> c = queue.enqueue([&]() -> QFuture<QString> {
        log << "start 3";
        throw std::logic_error("third throws before it returns");
    });
    QFuture<QString> d = queue.enqueue([&] {
        log << "start 4";
        return readyFuture(QStringLiteral("four"));
    });

    // The first job starts on an idle queue without waiting for anything else.
    ASSERT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }));
    test::spin(30ms);
    EXPECT_EQ(log, QStringList{"start 1"});

    first.addResult(7);
    first.finish();
    EXPECT_EQ(await(a), 7);
    ASSERT_TRUE(test::waitUntil([&] { return log.size() == 2; }));
    test::spin(30ms);
    EXPECT_EQ(log.size(), 2);  // the third waits for the second

    second.setException(std::make_exception_ptr(std::runtime_error("second failed")));
    second.finish();
    EXPECT_THROW(await(b), std::runtime_error);
    EXPECT_THROW(await(c), std::logic_error);
    EXPECT_EQ(await(d), "four");
    EXPECT_EQ(log, (QStringList{"start 1", "start 2", "start 3", "start 4"}));
}

TEST_F(CatalogQueue, ACatalogSaveIsJudgedWhenItRunsAndSkippedSilently) {
    const struct {
        const char* name;
        bool reset;
        bool owns;
        bool written;
    } cases[] = {
        {"owned", false, true, true},
        {"switched meanwhile", false, false, false},
        {"reset begun meanwhile", true, true, false},
        {"reset and switched", true, false, false},
    };
    for (const auto& c : cases) {
        const QString id = QString("src_") + QString::number(&c - cases);
        bool owns = true;
        int asked = 0;
        resetting = false;
        QFuture<void> held = holdQueue();
        QFuture<void> save =
            queue.saveSerialized(id, {test::storedChannel("1"), test::storedChannel("2")}, owner(owns, asked));
        // The tests are read when the job starts, not when it was queued.
        owns = c.owns;
        resetting = c.reset;
        test::spin(10ms);
        EXPECT_EQ(asked, 0) << c.name;
        releaseQueue();
        await(held);
        EXPECT_NO_THROW(await(save)) << c.name;
        EXPECT_EQ(catalogExists(id), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(storedIds(id), (QStringList{"1", "2"})) << c.name;
        }
        // During a reset the ownership test is not even asked.
        EXPECT_EQ(asked > 0, !c.reset) << c.name;
        blocker = QPromise<void>();
    }
}

TEST_F(CatalogQueue, TheFileWritesErrorReachesTheCallerOnly) {
    bool owns = true;
    int asked = 0;
    EXPECT_THROW(await(queue.saveSerialized("bad/id", {test::storedChannel("1")}, owner(owns, asked))),
                 UnsafeSourceIdError);
    await(queue.saveSerialized("good", {test::storedChannel("1")}, owner(owns, asked)));
    EXPECT_EQ(storedIds("good"), QStringList{"1"});
}

TEST_F(CatalogQueue, AnUnreadableKeyringFailsTheSaveRatherThanStoringTheAccountInClear) {
    keyring.unavailable = true;
    bool owns = true;
    int asked = 0;
    EXPECT_THROW(await(queue.saveSerialized("m", {test::storedChannel("1")}, owner(owns, asked))), SecureStoreError);
    EXPECT_FALSE(catalogExists("m"));
}

TEST_F(CatalogQueue, TheStoredCatalogHidesTheSourcesAccount) {
    keyring.values.insert("x:username", "alice");
    keyring.values.insert("x:password", "s3cret");
    bool owns = true;
    int asked = 0;
    await(queue.saveSerialized("x", {test::storedChannel("1", "http://cdn.example/live/alice/s3cret/chan")},
                               owner(owns, asked)));
    QFile file(catalogPath("x"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("alice")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("s3cret")) << bytes.toStdString();
}

TEST_F(CatalogQueue, PersistMasksTheSecretsOfAnM3uCatalogOnly) {
    const MediaList items{test::storedChannel("1", "http://host/play?token=abc&ch=1", "http://u1:p1@img.example/a.png"),
                          test::storedChannel("2", "http://host/live/u1/p1/101.ts")};
    bool owns = true;
    int asked = 0;
    await(queue.persist("m3u", items, owner(owns, asked), true));
    await(queue.persist("other", items, owner(owns, asked), false));

    const MediaList masked = await(store.loadCatalog("m3u"));
    ASSERT_EQ(masked.size(), 2u);
    EXPECT_EQ(masked[0]->url(), "http://host/play?token=***&ch=1");
    EXPECT_EQ(masked[0]->imageUrl(), "http://***:***@img.example/a.png");
    EXPECT_EQ(masked[1]->url(), "http://host/live/***/***/101.ts");
    EXPECT_EQ(items[0]->url(), "http://host/play?token=abc&ch=1");  // the caller's items keep theirs

    const MediaList kept = await(store.loadCatalog("other"));
    ASSERT_EQ(kept.size(), 2u);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(*kept[i], *items[i]);
}

TEST_F(CatalogQueue, PersistOfAnyM3uSizeMasksEveryItemAndKeepsThePlaceOfItsCall) {
    // Small lists are masked at the call, large ones while the queue goes on.
    for (const int size : {3, 2500}) {
        const QString tag = QString::number(size);
        MediaList items;
        for (int i = 0; i < size; ++i)
            items.push_back(
                test::storedChannel(QString::number(i), "http://host/play?token=abc&ch=" + QString::number(i)));
        bool owns = true;
        bool ownsB = true;
        int asked = 0;

        QFuture<void> held = holdQueue();
        QFuture<void> overtaken = queue.persist("a" + tag, items, owner(owns, asked), true);
        QFuture<void> later = queue.saveSerialized("a" + tag, {test::storedChannel("later")}, owner(owns, asked));
        QFuture<void> unwanted = queue.persist("b" + tag, items, owner(ownsB, asked), true);
        ownsB = false;  // a switch before its turn: judged when it runs, not at the call
        QFuture<void> kept = queue.persist("c" + tag, items, owner(owns, asked), true);
        releaseQueue();
        await(held);
        EXPECT_NO_THROW(await(overtaken)) << size;
        EXPECT_NO_THROW(await(later)) << size;
        EXPECT_NO_THROW(await(unwanted)) << size;
        EXPECT_NO_THROW(await(kept)) << size;

        EXPECT_EQ(storedIds("a" + tag), QStringList{"later"}) << size;
        EXPECT_FALSE(catalogExists("b" + tag)) << size;
        const MediaList stored = await(store.loadCatalog("c" + tag));
        ASSERT_EQ(stored.size(), items.size()) << size;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            ASSERT_EQ(stored[i]->id(), items[i]->id()) << size;
            ASSERT_EQ(stored[i]->url(), "http://host/play?token=***&ch=" + QString::number(i)) << size;
        }
        EXPECT_EQ(items.back()->url(), "http://host/play?token=abc&ch=" + QString::number(size - 1));
        blocker = QPromise<void>();
    }
}

TEST_F(CatalogQueue, EndpointWritesAndDeletionsThatAreNoLongerWantedAreSuperseded) {
    const struct {
        const char* name;
        bool reset;
        bool owns;
        bool done;
    } cases[] = {
        {"owned", false, true, true},
        {"switched", false, false, false},
        {"reset", true, true, false},
    };
    for (const auto& c : cases) {
        resetting = c.reset;
        bool owns = c.owns;
        int asked = 0;
        keyring.values.insert("m:m3u_endpoint", "http://old.example/get.php?username=u&password=p");
        keyring.log.clear();

        QFuture<void> save = queue.saveM3uEndpointOwned("m", "http://new.example/list.m3u?token=t", owner(owns, asked));
        if (c.done) {
            EXPECT_NO_THROW(await(save)) << c.name;
            EXPECT_EQ(keyring.values.value("m:m3u_endpoint"), "http://new.example/list.m3u?token=t") << c.name;
        } else {
            EXPECT_THROW(await(save), ProfileSaveSupersededException) << c.name;
            EXPECT_EQ(keyring.values.value("m:m3u_endpoint"), "http://old.example/get.php?username=u&password=p")
                << c.name;
        }

        QFuture<void> removal = queue.deleteM3uEndpointOwned("m", owner(owns, asked));
        if (c.done) {
            EXPECT_NO_THROW(await(removal)) << c.name;
            EXPECT_FALSE(keyring.values.contains("m:m3u_endpoint")) << c.name;
        } else {
            EXPECT_THROW(await(removal), ProfileSaveSupersededException) << c.name;
            EXPECT_TRUE(keyring.values.contains("m:m3u_endpoint")) << c.name;
            EXPECT_TRUE(keyring.log.isEmpty()) << c.name;  // the secure store was not touched
        }
        EXPECT_EQ(asked > 0, !c.reset) << c.name;
    }
}

TEST_F(CatalogQueue, ProfileSavesAskTheCombinedTestBeforeWritingAndAfterTheSecrets) {
    bool owns = true;
    int asked = 0;
    await(queue.saveProfileOwned(profile("a"), owner(owns, asked), QString("user"), QString("pass")));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(store.loadProfile()->id, "a");
    EXPECT_EQ(keyring.values.value("a:password"), "pass");

    // A reset that begins while the secrets are written: they are put back and the profile stays.
    keyring.onWrite = [&](const QString&) { resetting = true; };
    asked = 0;
    EXPECT_THROW(await(queue.saveProfileOwned(profile("b"), owner(owns, asked), QString("u2"), QString("p2"))),
                 ProfileSaveSupersededException);
    EXPECT_EQ(asked, 1);  // asked before writing; during the reset no more
    EXPECT_EQ(store.loadProfile()->id, "a");
    EXPECT_FALSE(keyring.values.contains("b:username"));
    EXPECT_FALSE(keyring.values.contains("b:password"));

    // During a reset nothing is written at all.
    keyring.onWrite = {};
    keyring.log.clear();
    asked = 0;
    EXPECT_THROW(await(queue.saveStbProfileOwned(profile("c", PlaylistType::stb), "00:1A:79:00:00:01",
                                                 owner(owns, asked), "http://portal.example/c/")),
                 ProfileSaveSupersededException);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(keyring.log.isEmpty());
}

TEST_F(CatalogQueue, AnStbProfileSaveKeepsPortalAndMacApart) {
    bool owns = true;
    int asked = 0;
    await(queue.saveStbProfileOwned(profile("s", PlaylistType::stb), "00:1A:79:00:00:01", owner(owns, asked),
                                    "http://portal.example/c/"));
    EXPECT_EQ(keyring.values.value("s:stb_portal"), "http://portal.example/c/");
    EXPECT_EQ(keyring.values.value("s:stb_mac"), "00:1A:79:00:00:01");
    EXPECT_EQ(store.loadProfile()->id, "s");

    // A switch while the secrets are written: the save backs out.
    keyring.onWrite = [&](const QString&) { owns = false; };
    EXPECT_THROW(await(queue.saveStbProfileOwned(profile("t", PlaylistType::stb), "00:1A:79:00:00:02",
                                                 owner(owns, asked), "http://portal.example/t/")),
                 ProfileSaveSupersededException);
    EXPECT_EQ(store.loadProfile()->id, "s");
    EXPECT_FALSE(keyring.values.contains("t:stb_mac"));
}

TEST_F(CatalogQueue, ARemovedSourcesCatalogIsDeletedAfterTheSavesQueuedBeforeIt) {
    bool owns = true;
    int asked = 0;
    QFuture<void> held = holdQueue();
    QFuture<void> save = queue.saveSerialized("gone", {test::storedChannel("1")}, owner(owns, asked));
    QFuture<void> removal = store.deleteProfileSecrets("gone", queue.serializer());
    test::spin(10ms);
    EXPECT_FALSE(removal.isFinished());  // waits behind the save
    releaseQueue();
    await(held);
    await(save);
    await(removal);
    EXPECT_FALSE(catalogExists("gone"));
}

}  // namespace
