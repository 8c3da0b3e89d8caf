/*
 * Checks how the store reads, writes and deletes the secrets of a source, along with the markers
 * and files that belong to it. Secrets live in the keyring under "id:name", while a list of their
 * names is kept in the preferences. Deleting a source clears its secrets, markers, guide files and
 * catalog, and the orphan purge removes secrets and pending markers of sources that are neither
 * registered nor current. Failures during a deletion go to the fixture's failure recorder and
 * don't stop the rest.
 */
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/xtream/source_error.h"

#include "store_fixture.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>

using namespace oxlen;

namespace {

using test::await;

class Secrets : public test::StoreFixture {
protected:
    // The assertion makes a void return type necessary, and a failure leaves only this helper, not
    // the test that called it.
    void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString support(const QString& name) const { return QDir(store.folders().support).filePath(name); }
    // A secret as one written through the store leaves it: the value and its listed name.
    void writeSecret(const QString& key, const QString& value) {
        // The name is appended without looking for duplicates, so call this once for a key.
        keyring.values.insert(key, value);
        QStringList names = prefs.textList("secure_key_names_v1").value_or(QStringList());
        names.append(key);
        prefs.values.insert("secure_key_names_v1", names);
    }
};

TEST_F(Secrets, MissingSecretsAreEmptyAndRequiredOnesFailWithTheirDetail) {
    keyring.values.insert("a:username", "u");
    // The password is stored but empty. The plain read returns it as it is, while the requiring
    // read treats empty like missing and throws.
    keyring.values.insert("a:password", "");
    EXPECT_EQ(await(store.credentials("a")), (SourceCredentials{"u", ""}));
    try {
        await(store.requireCredentials("a"));
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_EQ(e.code(), "sourceCredentialsMissing");
        EXPECT_EQ(e.detail(), std::nullopt);
        EXPECT_FALSE(e.retryable());
    }
    // One of the two values isn't enough: with the portal but no MAC the read still fails, this
    // time with a detail that names the kind of source.
    keyring.values.insert("a:stb_portal", "http://portal.example/c/");
    try {
        await(store.requireStbCredentials("a"));
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_EQ(e.detail(), SourceErrorDetail::stbSecretsMissing);
    }
    keyring.values.insert("a:stb_mac", "00:1A:79:00:00:01");
    EXPECT_EQ(await(store.requireStbCredentials("a")),
              (StbCredentials{"http://portal.example/c/", "00:1A:79:00:00:01"}));
}

TEST_F(Secrets, TheM3uEndpointIsWrittenListedAndDeleted) {
    await(store.saveM3uEndpoint("a", "http://h.example/get.php?username=u&password=p"));
    EXPECT_EQ(await(store.loadM3uEndpoint("a")), "http://h.example/get.php?username=u&password=p");
    // The lister gives names only, and it must follow the keyring: the name appears with the save
    // and is gone after the delete.
    EXPECT_EQ(await(store.secureKeyNameLister()()), QSet<QString>{"a:m3u_endpoint"});
    await(store.deleteM3uEndpoint("a"));
    EXPECT_EQ(await(store.loadM3uEndpoint("a")), std::nullopt);
    EXPECT_TRUE(await(store.secureKeyNameLister()()).isEmpty());
}

TEST_F(Secrets, ASecretWhoseNameCannotBeListedIsNotWritten) {
    // The name has to be listed before the value is written. If the order were reversed, a refused
    // list would leave a secret in the keyring that the name list doesn't know.
    prefs.refuseWrites.insert("secure_key_names_v1");
    // The refused write is one to the preferences, yet the caller sees it as a secure store error.
    EXPECT_THROW(await(store.saveM3uEndpoint("a", "http://h.example/x")), SecureStoreError);
    EXPECT_FALSE(keyring.values.contains("a:m3u_endpoint"));
}

TEST_F(Secrets, DeletingASourceRemovesSecretsMarkersGuideFilesAndItsCatalog) {
    for (const char* name : {"username", "password", "m3u_endpoint", "stb_portal", "stb_mac"})
        keyring.values.insert(QStringLiteral("a_1:") + QLatin1String(name), "v");
    store.markM3uEnrichmentDone("a_1");
    prefs.values.insert("stb_vod_pending_a_1", true);
    const QString guides = TvGuideCacheFile::directoryIn(store.folders().support);
    const QString guideBase = QDir(guides).filePath(LocalStore::tvGuideCacheName("a_1"));
    touch(guideBase);
    touch(guideBase + ".tmp");
    // A second source's guide file lies in the same folder to show that the deletion goes by the
    // source's own file name and doesn't empty the folder.
    touch(QDir(guides).filePath(LocalStore::tvGuideCacheName("other")));
    touch(support("catalog_a_1.json"));
    bool serialized = false;
    // The caller decides when the job it is handed runs, which lets it be queued behind other
    // work. This one runs it at once and passes its future back.
    await(store.deleteProfileSecrets("a_1", [&](std::function<QFuture<void>()> job) {
        serialized = true;
        return job();
    }));
    EXPECT_TRUE(serialized);
    EXPECT_TRUE(keyring.values.isEmpty());
    // Only the first five log entries are compared, which fixes the order of the deletes and shows
    // that no other keyring operation precedes them.
    EXPECT_EQ(keyring.log.mid(0, 5),
              (QStringList{"delete a_1:m3u_endpoint", "delete a_1:username", "delete a_1:password",
                           "delete a_1:stb_portal", "delete a_1:stb_mac"}));
    EXPECT_FALSE(store.isM3uEnrichmentDone("a_1"));
    EXPECT_FALSE(prefs.contains("stb_vod_pending_a_1"));
    EXPECT_FALSE(QFile::exists(guideBase));
    EXPECT_FALSE(QFile::exists(guideBase + ".tmp"));
    EXPECT_TRUE(QFile::exists(QDir(guides).filePath(LocalStore::tvGuideCacheName("other"))));
    EXPECT_FALSE(QFile::exists(support("catalog_a_1.json")));
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(Secrets, AnUnsafeIdLosesItsSecretsButNoFileAndLinksAreNeverFollowed) {
    // The dot makes this id unfit for a file name, whereas "a_1" above is accepted. Keyring keys
    // aren't paths, so the secrets still go, but the catalog file with that id stays untouched.
    keyring.values.insert("a.b:password", "v");
    touch(support("catalog_a.b.json"));
    await(store.deleteProfileSecrets("a.b"));
    EXPECT_TRUE(keyring.values.isEmpty());
    EXPECT_TRUE(QFile::exists(support("catalog_a.b.json")));

    // A catalog name that is a link to a file outside the folder: the target stays.
    const QString outside = dir.filePath("outside.json");
    touch(outside);
    ASSERT_TRUE(QFile::link(outside, support("catalog_l.json")));
    await(store.deleteProfileSecrets("l"));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(Secrets, FailedDeletesAreReportedAndTheRestGoesOn) {
    keyring.values.insert("a:username", "u");
    keyring.values.insert("a:password", "p");
    // The user name is deleted before the password, so the missing password proves that the loop
    // went on after the error. The deletion as a whole doesn't throw; the failure shows up only as
    // a reported code.
    keyring.failDeletes.insert("a:username");
    await(store.deleteProfileSecrets("a"));
    EXPECT_FALSE(keyring.values.contains("a:password"));
    EXPECT_EQ(failures.codes, QStringList{"storage_cleanup_failed"});
}

TEST_F(Secrets, TheOrphanPurgeKeepsRegisteredSourcesAndStopsWhenTold) {
    PlaylistProfile registered;
    registered.id = "reg";
    store.saveSourceRegistry({registered});
    // "reg" is protected by the registry and "cur" by being passed as the current source, although
    // it isn't registered. "parental_pin" has no colon and ":password" has no id before it, so
    // neither counts as a source's secret. That leaves three orphans: two of "gone" and one of
    // "zz".
    for (const char* key : {"reg:password", "cur:username", "gone:username", "gone:m3u_endpoint", "parental_pin",
                            ":password", "zz:stb_mac"})
        writeSecret(key, "v");
    prefs.values.insert("stb_vod_pending_gone", true);
    prefs.values.insert("stb_vod_pending_reg", true);
    // The answers are yes at 2, yes at 1 and no at 0.
    int allowed = 2;
    await(store.purgeOrphanSecrets("cur", [&] { return allowed-- > 0; }));
    // The first answer lets the purge start, the second one delete; then it stops.
    EXPECT_TRUE(keyring.values.contains("reg:password"));
    EXPECT_TRUE(keyring.values.contains("cur:username"));
    EXPECT_TRUE(keyring.values.contains("parental_pin"));
    EXPECT_TRUE(keyring.values.contains(":password"));
    // Exactly one of the three orphans is gone. Which one isn't fixed, so the remaining ones are
    // counted.
    EXPECT_EQ(int(keyring.values.contains("gone:m3u_endpoint")) + int(keyring.values.contains("gone:username")) +
                  int(keyring.values.contains("zz:stb_mac")),
              2);
    // The stop also holds for the pending markers.
    EXPECT_TRUE(prefs.contains("stb_vod_pending_gone"));

    await(store.purgeOrphanSecrets("cur", [] { return true; }));
    // A stopped purge can simply be run again: the second run finds the remaining orphans and
    // finishes.
    EXPECT_EQ(QSet<QString>(keyring.values.keyBegin(), keyring.values.keyEnd()),
              (QSet<QString>{"reg:password", "cur:username", "parental_pin", ":password"}));
    EXPECT_FALSE(prefs.contains("stb_vod_pending_gone"));
    EXPECT_TRUE(prefs.contains("stb_vod_pending_reg"));
}

TEST_F(Secrets, TheOrphanPurgeWithAnUnreadableRegistryDeletesNothing) {
    writeSecret("gone:username", "v");
    // Without a readable registry nobody can say which sources are orphans, so even a caller that
    // allows everything gets no deletion. The format error doesn't reach the caller either.
    prefs.values.insert("profiles_v1", QStringLiteral("[]"));
    await(store.purgeOrphanSecrets("cur", [] { return true; }));
    EXPECT_TRUE(keyring.values.contains("gone:username"));
}

TEST_F(Secrets, MarkersAreTrueOnlyForAStoredTrue) {
    // The stored value is the text "true", not a flag, and so doesn't count.
    prefs.values.insert("m3u_enrichment_v1_a", QStringLiteral("true"));
    EXPECT_FALSE(store.isM3uEnrichmentDone("a"));
    store.markM3uEnrichmentDone("a");
    EXPECT_TRUE(store.isM3uEnrichmentDone("a"));
    prefs.values.insert("stb_vod_pending_a", true);
    EXPECT_TRUE(store.isStbVodPending("a"));
    store.clearStbVodPending("a");
    EXPECT_FALSE(store.isStbVodPending("a"));
}

TEST_F(Secrets, TheAssumedSchemeFlagIsTheSourcesOwnAndGoesWithItsData) {
    EXPECT_FALSE(store.isSchemeAssumed("a"));
    prefs.values.insert("src_a_scheme_assumed", QStringLiteral("true"));  // only a stored true counts
    EXPECT_FALSE(store.isSchemeAssumed("a"));
    store.saveSchemeAssumed("a", true);
    EXPECT_TRUE(store.isSchemeAssumed("a"));
    EXPECT_FALSE(store.isSchemeAssumed("b"));
    // Moving takes the flag to b and leaves none behind for a, so a later source with the id a
    // starts without it.
    store.moveProfileData("a", "b");
    EXPECT_TRUE(store.isSchemeAssumed("b"));
    EXPECT_FALSE(store.isSchemeAssumed("a"));
    store.deleteProfileData("b");
    EXPECT_FALSE(store.isSchemeAssumed("b"));
    prefs.refuseWrites.insert("src_c_scheme_assumed");
    EXPECT_THROW(store.saveSchemeAssumed("c", true), StorageStateError);
}

}  // namespace
