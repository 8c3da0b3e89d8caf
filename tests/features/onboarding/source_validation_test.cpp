// The plain rules of the source form: every field rule and message in the three languages, the
// stage texts of a running add, the warnings after an add that missed sections, and the split
// of a full link pasted into the server field.
#include "features/onboarding/source_input_rules.h"

#include "l10n/app_localizations.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

const AppLocalizations& en = appLocalizationsFor(AppLanguage::en);
const AppLocalizations& tr = appLocalizationsFor(AppLanguage::tr);
const AppLocalizations& de = appLocalizationsFor(AppLanguage::de);

struct FieldCase {
    // Plain UTF-8 bytes, turned into a QString by fromUtf8 when the case runs.
    const char* text;
    SourceFieldKind kind;
    // None: valid.
    std::optional<QString> english;
};

// Runs each text through the rule of its kind with the English messages. Blank input is caught
// before the kind's own rule, so a tab in the MAC field gives "required" and not the format
// message.
TEST(SourceValidation, EveryFieldKindAcceptsAndRefusesAsItsRuleSays) {
    // The expected text carries the label handed to the call below; the other three messages are
    // the same whatever the label.
    const QString required = QStringLiteral("Label is required");
    const QString server = QStringLiteral("Enter a valid server address.");
    const QString playlist = QStringLiteral("Enter a valid playlist URL.");
    const QString mac = QStringLiteral("Enter a valid MAC address (e.g. 00:1A:79:12:34:56).");
    const FieldCase cases[] = {
        {"", SourceFieldKind::text, required},
        {"   ", SourceFieldKind::server, required},
        {" \t", SourceFieldKind::mac, required},
        {"", SourceFieldKind::playlistUrl, required},
        {"viewer", SourceFieldKind::text, std::nullopt},
        {" spaced name ", SourceFieldKind::text, std::nullopt},
        // A bare host with a port gets "http://" for the check.
        {"tv.example.com:8080", SourceFieldKind::server, std::nullopt},
        {"  http://tv.example.com  ", SourceFieldKind::server, std::nullopt},
        {"HTTPS://tv.example.com/c/", SourceFieldKind::server, std::nullopt},
        {"http://tv.exa mple.com", SourceFieldKind::server, server},
        {"ftp://tv.example.com", SourceFieldKind::server, server},
        {"http://", SourceFieldKind::server, server},
        {"https://example.com/list.m3u", SourceFieldKind::playlistUrl, std::nullopt},
        {"Http://example.com/get.php?username=a&password=b", SourceFieldKind::playlistUrl, std::nullopt},
        // A playlist address gets no scheme of its own.
        {"example.com/list.m3u", SourceFieldKind::playlistUrl, playlist},
        {"https://example.com/my list.m3u", SourceFieldKind::playlistUrl, playlist},
        {"file:///home/list.m3u", SourceFieldKind::playlistUrl, playlist},
        {"00:1A:79:12:34:56", SourceFieldKind::mac, std::nullopt},
        {"00-1a-79-12-34-56", SourceFieldKind::mac, std::nullopt},
        {"001A.7912.3456", SourceFieldKind::mac, std::nullopt},
        {"00:1A:79:12:34", SourceFieldKind::mac, mac},
        {"00:1A:79:12:34:5G", SourceFieldKind::mac, mac},
    };
    for (const FieldCase& c : cases) {
        // Names the failing row in the output, as all rows share one assertion.
        SCOPED_TRACE(c.text);
        // Compares two optionals, so a valid text that gets a message fails just as a bad text
        // that gets none.
        EXPECT_EQ(validateSourceInput(en, QStringLiteral("Label"), QString::fromUtf8(c.text), c.kind), c.english);
    }
}

// Here the input is fixed and the language varies. One refused text per kind is enough, since the
// table above covers the rules.
TEST(SourceValidation, TheMessagesNameTheFieldInEachLanguage) {
    struct Case {
        const AppLocalizations& l10n;
        const char* label;
        const char* required;
        const char* server;
        // Null where the row doesn't spell out the sentence.
        const char* playlist;
        const char* mac;
    };
    const Case cases[] = {
        {en, "Username", "Username is required", "Enter a valid server address.", "Enter a valid playlist URL.",
         "Enter a valid MAC address (e.g. 00:1A:79:12:34:56)."},
        {tr, "Kullanıcı adı", "Kullanıcı adı gerekli", "Geçerli bir sunucu adresi gir.",
         "Geçerli bir playlist adresi gir.", "Geçerli bir MAC adresi gir (ör. 00:1A:79:12:34:56)."},
        {de, "Benutzername", "Benutzername ist erforderlich", "Gib eine gültige Serveradresse ein.", nullptr,
         "Gib eine gültige MAC-Adresse ein (z. B. 00:1A:79:12:34:56)."},
    };
    for (const Case& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        SCOPED_TRACE(c.label);
        // The only message with the label in it, so it shows that each language puts the field
        // name in its place.
        EXPECT_EQ(validateSourceInput(c.l10n, label, QString(), SourceFieldKind::text), QString::fromUtf8(c.required));
        EXPECT_EQ(validateSourceInput(c.l10n, label, QStringLiteral("ftp://x"), SourceFieldKind::server),
                  QString::fromUtf8(c.server));
        // "x.m3u" fails for its missing scheme. A row without its own sentence, the German one, is
        // compared with the language's errorPlaylistInvalidUrl(), which checks that the right
        // message is chosen but not its wording.
        EXPECT_EQ(validateSourceInput(c.l10n, label, QStringLiteral("x.m3u"), SourceFieldKind::playlistUrl),
                  c.playlist ? QString::fromUtf8(c.playlist) : c.l10n.errorPlaylistInvalidUrl());
        EXPECT_EQ(validateSourceInput(c.l10n, label, QStringLiteral("12"), SourceFieldKind::mac),
                  QString::fromUtf8(c.mac));
    }
}

// Covers which text a key gives and how bytes are written. The byte count matters only for
// progressDownloading: progressEnriching with 5 bytes gives its plain sentence.
TEST(SourceValidation, TheStageTextFollowsTheKeyAndTheDownloadedMegabytes) {
    struct Case {
        const AppLocalizations& l10n;
        // Without a key the text is empty even when bytes are given, and so it is for an unknown
        // key.
        std::optional<QString> key;
        std::optional<qint64> bytes;
        const char* text;
    };
    // One MB is 1,048,576 bytes. 1,572,864 / 1,048,576 = 1.5, written "1,5" in German; 10,485,760
    // gives exactly 10 and is shown without a decimal; 1,258,291,200 gives 1200, written with a
    // group separator. One byte less than 1 MB is 0.999… and is cut to 0.9.
    const Case cases[] = {
        {en, QStringLiteral("progressDownloading"), std::nullopt, "Downloading your list"},
        {en, QStringLiteral("progressDownloading"), 10'485'760, "10 MB downloaded"},
        {en, QStringLiteral("progressDownloading"), 1'572'864, "1.5 MB downloaded"},
        // Truncated to a tenth, never rounded up.
        {en, QStringLiteral("progressDownloading"), 1'048'575, "0.9 MB downloaded"},
        {de, QStringLiteral("progressDownloading"), 1'572'864, "1,5 MB heruntergeladen"},
        {en, QStringLiteral("progressDownloading"), 1'258'291'200, "1,200 MB downloaded"},
        {tr, QStringLiteral("progressParsing"), std::nullopt, "Listen okunuyor"},
        {en, QStringLiteral("progressEnriching"), 5, "Matching movie and series info"},
        {en, QStringLiteral("progressPreparing"), std::nullopt, "Preparing posters"},
        {en, QStringLiteral("progressCompleting"), std::nullopt, "Completing"},
        {en, QStringLiteral("progressLoadingApi"), std::nullopt, "Getting your list from the server"},
        {en, QStringLiteral("progressSomethingElse"), std::nullopt, ""},
        {en, std::nullopt, 10'485'760, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sourceProgressStageText(c.l10n, c.key, c.bytes), QString::fromUtf8(c.text));
    }
}

// One or two missing sections out of live, movies and series are named. All three together, or
// none of the three as with episodes alone, give the general sentence.
TEST(SourceValidation, TheWarningAfterAnAddNamesTheMissingSections) {
    using K = MediaKind;
    struct Case {
        // A set, so the order in which sections failed can't change the wording: live comes before
        // movies and movies before series.
        std::set<MediaKind> missing;
        const char* first;
    };
    const Case cases[] = {
        {{K::live}, "Live TV couldn't be loaded."},
        {{K::movie}, "Movies couldn't be loaded."},
        {{K::series}, "Series couldn't be loaded."},
        {{K::live, K::movie}, "Live TV and movies couldn't be loaded."},
        {{K::live, K::series}, "Live TV and series couldn't be loaded."},
        {{K::movie, K::series}, "Movies and series couldn't be loaded."},
        {{K::live, K::movie, K::series}, "Part of your list couldn't be loaded."},
        {{K::episode}, "Part of your list couldn't be loaded."},
        // Another kind beside one of the three still names that one.
        {{K::movie, K::episode}, "Movies couldn't be loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // The advice at the end is the same in every English case, so the table holds just the
        // first sentence.
        EXPECT_EQ(sourceAddMissingWarning(en, c.missing),
                  QString::fromUtf8(c.first) + QStringLiteral(" Update the source to try again."));
    }
    // Nothing missing gives no warning at all, not an empty string, so a caller can tell the two
    // apart.
    EXPECT_EQ(sourceAddMissingWarning(en, {}), std::nullopt);
    EXPECT_EQ(
        sourceAddMissingWarning(de, {K::live}),
        QStringLiteral("Live-TV konnte nicht geladen werden. Aktualisiere die Quelle, um es erneut zu versuchen."));
}

// The form runs this split on submit, so it must recognise full links and leave ordinary server
// addresses alone.
TEST(SourceValidation, APastedPlaylistLinkSplitsIntoServerUserAndPassword) {
    struct Case {
        const char* text;
        // None: the text is no full link, and the server field is to be taken as typed.
        std::optional<ServerLinkParts> parts;
    };
    // The user and password come from the query of a get.php link, or from the path of a stream
    // link: /live/viewer/s3cret/101.ts gives viewer and s3cret. Scheme and port stay with the
    // server, while the path and other parameters such as type are dropped.
    const Case cases[] = {
        {"http://tv.example.com:8080/get.php?username=viewer&password=s3cret&type=m3u_plus",
         ServerLinkParts{"http://tv.example.com:8080", "viewer", "s3cret"}},
        // Typed without a scheme: the server has none either.
        {"  tv.example.com:8080/get.php?username=viewer&password=s3cret  ",
         ServerLinkParts{"tv.example.com:8080", "viewer", "s3cret"}},
        {"https://tv.example.com/get.php?username=viewer&password=s3cret",
         ServerLinkParts{"https://tv.example.com", "viewer", "s3cret"}},
        {"http://tv.example.com:8080/live/viewer/s3cret/101.ts",
         ServerLinkParts{"http://tv.example.com:8080", "viewer", "s3cret"}},
        {"http://tv.example.com:8080", std::nullopt},
        {"tv.example.com", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitServerLink(QString::fromUtf8(c.text)), c.parts);
    }
}

}  // namespace
}  // namespace oxlen
