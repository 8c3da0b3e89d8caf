#include "core/services/app/source_duplicates.h"

#include "core/services/app/demo_source.h"
#include "core/services/app/source_addresses.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "support/demo_host.h"
#include "support/futures.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

const QString kMac = QStringLiteral("00:1A:79:AB:CD:EF");

// What a check found: the saved profile's id and whether the password differs, or nothing.
struct Found {
    QString id;
    bool passwordDiffers = false;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const std::optional<Found>& found) {
    if (!found) return os << "no duplicate";
    return os << found->id.toStdString() << (found->passwordDiffers ? " (other password)" : "");
}

std::optional<Found> dup(const char* id, bool passwordDiffers = false) {
    return Found{QString::fromUtf8(id), passwordDiffers};
}

// Saved sources on SQLite preferences in a temporary folder with the keyring in memory, each saved
// with its secrets as an add saves them, and the checks over the registry read back.
class DuplicateSources : public ::testing::Test {
protected:
    DuplicateSources()
        : store(LocalStore::sqlitePreferencesIn(dir.filePath(QStringLiteral("prefs"))), keyring,
                StoreFolders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))}) {}

    PlaylistProfile profile(const QString& id, PlaylistType type, const QString& endpoint) {
        return test::profileOf(id, type, endpoint);
    }

    void keep(const PlaylistProfile& p) {
        saved.append(p);
        store.saveSourceRegistry(saved);
    }

    void addXtream(const QString& id, const QString& endpoint, const QString& username, const QString& password) {
        const PlaylistProfile p = profile(id, PlaylistType::xtream, endpoint);
        await(store.saveProfile(
            p, [] { return true; }, username, password));
        keep(p);
    }

    // The full address goes to the keyring and the profile keeps its masked form, when it holds
    // secrets; a plain address is only the profile's endpoint.
    void addM3u(const QString& id, const QString& url) {
        const bool secret = hasSensitiveUrl(url);
        if (secret) await(store.saveM3uEndpoint(id, url));
        const PlaylistProfile p = profile(id, PlaylistType::m3u, secret ? maskSensitiveUrl(url) : url);
        await(store.saveProfile(p, [] { return true; }));
        keep(p);
    }

    void addStb(const QString& id, const QString& portal, const QString& mac) {
        const PlaylistProfile p = profile(id, PlaylistType::stb, QString());
        await(store.saveStbProfile(
            p, [] { return true; }, mac, portal));
        keep(p);
    }

    QList<PlaylistProfile> registry() { return store.loadSourceRegistry().value_or(QList<PlaylistProfile>()); }

    std::optional<Found> result(QFuture<DuplicateSource> check) {
        const DuplicateSource found = test::await(check);
        if (!found) return std::nullopt;
        return Found{found->profileId(), found->passwordDiffers()};
    }
    std::optional<Found> xtream(const QString& server, const QString& username, const QString& password) {
        return result(duplicates.findDuplicateXtream(registry(), server, username, password));
    }
    std::optional<Found> m3u(const QString& url) { return result(duplicates.findDuplicateM3uUrl(registry(), url)); }
    std::optional<Found> stb(const QString& portal, const QString& mac) {
        return result(duplicates.findDuplicateStb(registry(), portal, mac));
    }

    static void await(QFuture<void> future) { test::await(future); }

    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    LocalStore store;
    SourceDuplicates duplicates{store};
    QList<PlaylistProfile> saved;
};

TEST(SourceAlreadyAddedException, NamesThePasswordDifferenceButNotTheSource) {
    const SourceAlreadyAddedException same(QStringLiteral("171_1"), false);
    const SourceAlreadyAddedException other(QStringLiteral("171_2"), true);
    EXPECT_STREQ(same.what(), "SourceAlreadyAddedException(passwordDiffers: false)");
    EXPECT_STREQ(other.what(), "SourceAlreadyAddedException(passwordDiffers: true)");
    EXPECT_EQ(other.profileId(), "171_2");
    EXPECT_TRUE(other.passwordDiffers());
}

TEST_F(DuplicateSources, AnXtreamAccountMatchesByServerAndUserName) {
    addXtream("plain", "http://panel.example:8080", "anna", "pw1");
    addXtream("secure", "https://secure.example", "anna", "pw1");
    const struct {
        const char* server;
        const char* username;
        const char* password;
        std::optional<Found> expected;
    } cases[] = {
        {"panel.example:8080", "anna", "pw1", dup("plain")},
        {"  PANEL.Example:8080/ ", " anna ", " pw1\t", dup("plain")},
        {"http://panel.example:8080/player_api.php", "anna", "pw1", dup("plain")},
        {"HTTP://panel.example:8080", "anna", "pw1", dup("plain")},
        {"panel.example:8080", "anna", "other", dup("plain", true)},
        {"panel.example:8080", "anna", "PW1", dup("plain", true)},
        {"panel.example:8080", "Anna", "pw1", std::nullopt},
        {"panel.example:8081", "anna", "pw1", std::nullopt},
        {"panel.example", "anna", "pw1", std::nullopt},
        {"panel.example:8080/other", "anna", "pw1", std::nullopt},
        {"panel.example:8080", "", "pw1", std::nullopt},
        {"panel.example:8080", "   ", "pw1", std::nullopt},
        // A saved https account is found only by an address that normalises to https.
        {"secure.example", "anna", "pw1", dup("secure")},
        {"https://SECURE.example:443/", "anna", "pw1", dup("secure")},
        {"http://secure.example", "anna", "pw1", std::nullopt},
        // Unusable addresses are the add's own errors, never a duplicate.
        {"", "anna", "pw1", std::nullopt},
        {"ftp://panel.example:8080", "anna", "pw1", std::nullopt},
        {"http://anna:pw1@panel.example:8080", "anna", "pw1", std::nullopt},
        {"http://panel example:8080", "anna", "pw1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.username + " / " + c.password);
        EXPECT_EQ(xtream(QString::fromUtf8(c.server), QString::fromUtf8(c.username), QString::fromUtf8(c.password)),
                  c.expected);
    }
}

TEST_F(DuplicateSources, AnEqualPasswordLaterInTheListWinsOverAnEarlierOtherPassword) {
    addXtream("old", "http://panel.example", "anna", "old-pw");
    addXtream("elsewhere", "http://elsewhere.example", "anna", "new-pw");
    addXtream("new", "http://panel.example/", "anna", "new-pw");
    addXtream("third", "http://panel.example", "anna", "third-pw");
    keyring.log.clear();

    EXPECT_EQ(xtream("panel.example", "anna", "new-pw"), dup("new"));
    // Only accounts on the typed server are read, up to the first equal password.
    EXPECT_TRUE(keyring.log.filter(QStringLiteral("elsewhere:")).isEmpty()) << keyring.log.join(", ");
    EXPECT_TRUE(keyring.log.filter(QStringLiteral("third:")).isEmpty()) << keyring.log.join(", ");
    EXPECT_EQ(xtream("panel.example", "anna", "other"), dup("old", true));
    EXPECT_EQ(xtream("elsewhere.example", "anna", "new-pw"), dup("elsewhere"));
}

TEST_F(DuplicateSources, AnXtreamAccountWhoseSecretsOrAddressCannotBeReadIsSkipped) {
    addXtream("unreadable", "http://panel.example", "anna", "pw1");
    addXtream("broken", "ftp://panel.example", "anna", "pw1");
    addXtream("readable", "http://panel.example", "anna", "other");
    keyring.failReads.insert(QStringLiteral("unreadable:password"));
    EXPECT_EQ(xtream("panel.example", "anna", "pw1"), dup("readable", true));

    keyring.unavailable = true;
    EXPECT_EQ(xtream("panel.example", "anna", "pw1"), std::nullopt);
}

TEST(M3uUrlKey, AddressesDifferingOnlyInFormHaveOneKey) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"HTTP://List.Example/tv.m3u", "http://list.example/tv.m3u", true},
        {"http://list.example:80/tv.m3u", "http://list.example/tv.m3u", true},
        {"https://list.example:443/tv.m3u", "https://list.example/tv.m3u", true},
        {"http://list.example/tv.m3u///", "http://list.example/tv.m3u", true},
        {"http://list.example/", "http://list.example", true},
        {"http://list.example/tv.m3u#top", "http://list.example/tv.m3u", true},
        {"http://list.example/tv.m3u?a=1", "http://list.example/tv.m3u?a=2", false},
        {"http://list.example/tv.m3u?a=1", "http://list.example/tv.m3u", false},
        {"http://list.example/tv.m3u?A=1", "http://list.example/tv.m3u?a=1", false},
        {"http://user@list.example/tv.m3u", "http://list.example/tv.m3u", false},
        {"http://User@list.example/tv.m3u", "http://user@list.example/tv.m3u", false},
        {"http://list.example/TV.m3u", "http://list.example/tv.m3u", false},
        {"http://list.example/tv.m3u", "https://list.example/tv.m3u", false},
        {"http://list.example:8080/tv.m3u", "http://list.example/tv.m3u", false},
        {"http://list.example:443/tv.m3u", "https://list.example/tv.m3u", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = m3uUrlKey(QString::fromUtf8(c.a));
        const auto b = m3uUrlKey(QString::fromUtf8(c.b));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a == *b, c.equal) << *a << " / " << *b;
    }
    EXPECT_EQ(m3uUrlKey(QStringLiteral("HTTPS://User@List.Example:8443/Path//?Q=1#f")),
              QStringLiteral("https://User@list.example:8443/Path?Q=1"));
    for (const char* none : {"ftp://list.example/tv.m3u", "list.example/tv.m3u", "http:///tv.m3u", "http://",
                             "file:///home/tv.m3u", "local-file", ""}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(m3uUrlKey(QString::fromUtf8(none)), std::nullopt);
    }
}

TEST_F(DuplicateSources, AnM3uUrlMatchesTheFullStoredAddressOrThePlainEndpoint) {
    addM3u("secret", "http://list.example/get.php?username=anna&password=pw1&type=m3u");
    addM3u("plain", "http://plain.example/tv.m3u");
    const struct {
        const char* url;
        std::optional<Found> expected;
    } cases[] = {
        {"  HTTP://LIST.example:80/get.php?username=anna&password=pw1&type=m3u#x ", dup("secret")},
        {"http://list.example/get.php?username=anna&password=pw2&type=m3u", std::nullopt},
        {"http://list.example/get.php?username=anna&password=pw1", std::nullopt},
        // The masked endpoint the profile shows is no address of it.
        {"http://list.example/get.php?username=***&password=***&type=m3u", std::nullopt},
        {"http://plain.example/tv.m3u//", dup("plain")},
        {"https://plain.example/tv.m3u", std::nullopt},
        {"http://plain.example/TV.m3u", std::nullopt},
        {"plain.example/tv.m3u", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(m3u(QString::fromUtf8(c.url)), c.expected);
    }
}

TEST_F(DuplicateSources, SavedM3uSourcesThatCannotBeComparedAreSkipped) {
    // Only a masked address known: its account can no longer be told.
    const PlaylistProfile masked = profile(QStringLiteral("masked"), PlaylistType::m3u,
                                           QStringLiteral("http://masked.example/get.php?username=***&password=***"));
    await(store.saveProfile(masked, [] { return true; }));
    keep(masked);
    const PlaylistProfile markedInKeyring =
        profile(QStringLiteral("marked"), PlaylistType::m3u, QStringLiteral("http://marked.example/tv.m3u"));
    await(store.saveM3uEndpoint(markedInKeyring.id, QStringLiteral("http://marked.example/tv.m3u?token=***")));
    await(store.saveProfile(markedInKeyring, [] { return true; }));
    keep(markedInKeyring);
    // A file source and an unreadable address never compare, whatever the keyring holds.
    const PlaylistProfile file = profile(QStringLiteral("file"), PlaylistType::m3u, kLocalFileEndpoint);
    await(store.saveM3uEndpoint(file.id, QStringLiteral("http://file.example/tv.m3u")));
    await(store.saveProfile(file, [] { return true; }));
    keep(file);
    addM3u("unreadable", "http://shared.example/tv.m3u");
    keyring.failReads.insert(QStringLiteral("unreadable:m3u_endpoint"));
    addM3u("readable", "http://shared.example/tv.m3u");

    EXPECT_EQ(m3u(QStringLiteral("http://masked.example/get.php?username=***&password=***")), std::nullopt);
    EXPECT_EQ(m3u(QStringLiteral("http://marked.example/tv.m3u?token=***")), std::nullopt);
    EXPECT_EQ(m3u(QStringLiteral("http://marked.example/tv.m3u")), std::nullopt);
    EXPECT_EQ(m3u(QStringLiteral("http://file.example/tv.m3u")), std::nullopt);
    EXPECT_EQ(m3u(QStringLiteral("http://shared.example/tv.m3u")), dup("readable"));
}

TEST_F(DuplicateSources, TheDemoPlaylistIsNeverADuplicate) {
    const test::ScopedDemoHost demoHost;
    addM3u("demo", demoSourceUrl());
    const QString demo = demoSourceUrl();
    EXPECT_EQ(m3u(demo), std::nullopt);
    EXPECT_EQ(m3u(QStringLiteral("  HTTPS://") + demoSourceHost().toUpper() + QStringLiteral(":443/oxlen-demo.m3u ")),
              std::nullopt);
    // The same key without being the demo address: the saved demo is still not compared.
    ASSERT_FALSE(isDemoSourceUrl(demo + u'/'));
    EXPECT_EQ(m3u(demo + u'/'), std::nullopt);

    addM3u("copy", demo + u'/');
    EXPECT_EQ(m3u(demo + QStringLiteral("//")), dup("copy"));
    EXPECT_EQ(m3u(demo), std::nullopt);
}

TEST_F(DuplicateSources, AnM3uUrlOfAnXtreamPanelIsTheSavedAccount) {
    addXtream("account", "http://panel.example:8080", "anna", "pw1");
    const struct {
        const char* url;
        std::optional<Found> expected;
    } cases[] = {
        {"http://panel.example:8080/get.php?username=anna&password=pw1&type=m3u_plus", dup("account")},
        {"http://PANEL.example:8080/get.php?username=anna&password=other&type=m3u_plus", dup("account", true)},
        {"http://panel.example:8080/playlist/anna/pw1/m3u_plus", dup("account")},
        {"http://panel.example:8080/get.php?username=Anna&password=pw1", std::nullopt},
        {"http://panel.example:8080/get.php?username=an%6Ea&password=pw1", dup("account")},
        // No http twin here: the URL names its scheme.
        {"https://panel.example:8080/get.php?username=anna&password=pw1", std::nullopt},
        {"http://panel.example:9090/get.php?username=anna&password=pw1", std::nullopt},
        {"http://panel.example:8080/tv.m3u", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(m3u(QString::fromUtf8(c.url)), c.expected);
    }
}

TEST_F(DuplicateSources, AnEqualM3uSourceIsFoundBeforeTheXtreamAccountItNames) {
    addXtream("account", "http://panel.example:8080", "anna", "pw1");
    addM3u("playlist", "http://panel.example:8080/get.php?username=anna&password=pw1");
    EXPECT_EQ(m3u(QStringLiteral("http://panel.example:8080/get.php?username=anna&password=pw1")), dup("playlist"));
    EXPECT_EQ(m3u(QStringLiteral("http://panel.example:8080/get.php?username=anna&password=pw1&type=m3u")),
              dup("account"));
}

TEST_F(DuplicateSources, APortalMatchesByMacAndAnEndpointCandidate) {
    addStb("plain", "http://Portal.example/c/", kMac);
    addStb("secure", "https://tls.example/", QStringLiteral("00-1a-79-00-00-01"));
    const struct {
        const char* portal;
        const char* mac;
        std::optional<Found> expected;
    } cases[] = {
        {"portal.example", "00-1a-79-ab-cd-ef", dup("plain")},
        {" PORTAL.example/c// ", "001A79ABCDEF", dup("plain")},
        {"http://portal.example/c", "00:1a:79:ab:cd:ef", dup("plain")},
        {"portal.example/stalker_portal/server/load.php", "00:1A:79:AB:CD:EF", dup("plain")},
        {"https://portal.example/c", "00:1A:79:AB:CD:EF", std::nullopt},
        {"portal.example:8080", "00:1A:79:AB:CD:EF", std::nullopt},
        {"portal.example/other", "00:1A:79:AB:CD:EF", std::nullopt},
        {"portal.example", "00:1A:79:AB:CD:EE", std::nullopt},
        {"portal.example", "not a mac", std::nullopt},
        {"", "00:1A:79:AB:CD:EF", std::nullopt},
        {"ftp://portal.example", "00:1A:79:AB:CD:EF", std::nullopt},
        {"http://user:pw@portal.example/c", "00:1A:79:AB:CD:EF", std::nullopt},
        // Typed without a scheme, portals that differ only in scheme are one.
        {"tls.example", "00:1A:79:00:00:01", dup("secure")},
        {"https://TLS.example:443/", "00:1A:79:00:00:01", dup("secure")},
        {"http://tls.example", "00:1A:79:00:00:01", std::nullopt},
        {"tls.example:443", "00:1A:79:00:00:01", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.portal) + " / " + c.mac);
        EXPECT_EQ(stb(QString::fromUtf8(c.portal), QString::fromUtf8(c.mac)), c.expected);
    }
}

TEST_F(DuplicateSources, SavedPortalsThatCannotBeComparedAreSkipped) {
    addStb("unreadable", "http://portal.example", kMac);
    addStb("bad-portal", "ftp://portal.example", kMac);
    addStb("bad-mac", "http://portal.example", QStringLiteral("00:1A:79"));
    addStb("readable", "portal.example", kMac.toLower());
    addXtream("account", "http://portal.example", "anna", "pw1");
    keyring.failReads.insert(QStringLiteral("unreadable:stb_mac"));
    EXPECT_EQ(stb(QStringLiteral("portal.example"), kMac), dup("readable"));
    EXPECT_EQ(stb(QStringLiteral("http://portal.example/portal.php"), kMac), dup("readable"));
}

TEST_F(DuplicateSources, IPv6PortalsKeepTheirPortApartFromTheAddress) {
    addStb("v6", "http://[2001:db8::1]:8080", kMac);
    EXPECT_EQ(stb(QStringLiteral("[2001:db8::1]:8080"), kMac), dup("v6"));
    EXPECT_EQ(stb(QStringLiteral("[2001:db8::1:8080]"), kMac), std::nullopt);
}

TEST_F(DuplicateSources, TheChecksOnlyRead) {
    addXtream("account", "http://panel.example", "anna", "pw1");
    addM3u("playlist", "http://list.example/tv.m3u?token=abc");
    addStb("portal", "portal.example", kMac);
    const QList<PlaylistProfile> before = registry();
    keyring.log.clear();
    const auto keyringBefore = keyring.values;

    EXPECT_EQ(xtream(QStringLiteral("panel.example"), QStringLiteral("anna"), QStringLiteral("pw1")), dup("account"));
    EXPECT_EQ(m3u(QStringLiteral("http://list.example/tv.m3u?token=abc")), dup("playlist"));
    EXPECT_EQ(stb(QStringLiteral("portal.example"), kMac), dup("portal"));
    for (const QString& entry : keyring.log) EXPECT_TRUE(entry.startsWith(QLatin1String("read "))) << entry;
    EXPECT_EQ(keyring.values, keyringBefore);
    const QList<PlaylistProfile> after = registry();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].toJson(), before[i].toJson());
}

TEST_F(DuplicateSources, ACheckPendingWhenTheCheckerGoesEndsAbandoned) {
    addXtream("account", "http://panel.example", "anna", "pw1");
    auto own = std::make_unique<SourceDuplicates>(store);
    QFuture<DuplicateSource> check = own->findDuplicateXtream(registry(), "panel.example", "anna", "pw1");
    ASSERT_FALSE(check.isFinished());
    own.reset();
    ASSERT_TRUE(test::waitFor(check));
    EXPECT_THROW(check.result(), Abandoned);
}

TEST(HttpTwin, AnHttpsServerHasItsPlainHttpForm) {
    const struct {
        const char* server;
        std::optional<QString> twin;
    } cases[] = {
        {"panel.example:8080", QStringLiteral("http://panel.example:8080")},
        {" https://Panel.example/ ", QStringLiteral("http://panel.example")},
        {"HTTPS://panel.example:443", QStringLiteral("http://panel.example:443")},
        {"panel.example/sub/player_api.php", QStringLiteral("http://panel.example/sub")},
        {"http://panel.example", std::nullopt},
        {"HTTP://panel.example", std::nullopt},
        {"ftp://panel.example", std::nullopt},
        {"https://anna:pw@panel.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(httpTwin(QString::fromUtf8(c.server)), c.twin);
    }
}

TEST(XtreamCredentialsFromM3u, ThePanelAccountOfAPlaylistUrl) {
    const struct {
        const char* url;
        std::optional<XtreamCredentials> found;
    } cases[] = {
        {"http://panel.example:8080/get.php?username=anna&password=pw1&type=m3u",
         XtreamCredentials{"http://panel.example:8080", "anna", "pw1"}},
        {"https://Panel.example/sub/get.php?username=an%20na&password=p%26w",
         XtreamCredentials{"https://panel.example/sub", "an na", "p&w"}},
        {"http://panel.example/playlist/anna/pw1/m3u_plus", XtreamCredentials{"http://panel.example", "anna", "pw1"}},
        {"http://list.example/tv.m3u", std::nullopt},
        {"http://list.example/tv.m3u?username=anna", std::nullopt},
        {"ftp://panel.example/get.php?username=anna&password=pw1", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto found = xtreamCredentialsFromM3u(QString::fromUtf8(c.url));
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->server, c.found->server);
            EXPECT_EQ(found->username, c.found->username);
            EXPECT_EQ(found->password, c.found->password);
        }
    }
}

}  // namespace
