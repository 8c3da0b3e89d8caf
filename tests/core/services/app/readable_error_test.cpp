/*
 * Checks how a caught failure is turned first into a catalog error kind and then into a sentence
 * the user can read. Tables pair an exception with the expected kind or English text, and a loop
 * runs the function under test over each row, printing the row's name or index on a mismatch.
 * Further tests cover what a table can't: dates written in three languages, messages that carry an
 * address or credentials, and sentences that must differ between languages. The tests share no
 * mutable state, so they can run in any order.
 */
#include "core/services/app/readable_error.h"
#include "core/net/fetch.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "core/util/format_error.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace oxlen;

namespace {

// Hands out a reference, and later tests take its address, so the looked-up object has to outlive
// the call.
const AppLocalizations& en() {
    return lookupAppLocalizations(u"en");
}
const AppLocalizations& tr() {
    return lookupAppLocalizations(u"tr");
}
const AppLocalizations& de() {
    return lookupAppLocalizations(u"de");
}

// Stores the error under its own static type E, so the code under test catches exactly what a real
// throw would give it. E can be any copyable type, which is how the text table passes a plain int.
template <class E>
std::exception_ptr err(E e) {
    return std::make_exception_ptr(std::move(e));
}

// Holds the message and code fixed, so that rows differ only in what the classifier has to weigh:
// the HTTP status, whether a retry makes sense, whether it timed out, and an optional detail such
// as offline or throttled.
SourceError unreachable(std::optional<int> status, bool retryable, bool timeout,
                        std::optional<SourceErrorDetail> detail = std::nullopt) {
    return SourceError(QStringLiteral("Sunucuya bağlanılamadı."), QStringLiteral("sourceServerUnreachable"), status,
                       retryable, timeout, detail);
}

// The message "x" appears in none of the expected sentences, so a row passes only if the kind
// alone chose the text.
net::FetchError fetchError(net::FetchError::Kind kind) {
    return net::FetchError(kind, QStringLiteral("x"));
}

// One row of the classification table; the name is there to identify the row when its check fails.
struct KindCase {
    const char* name;
    std::exception_ptr error;
    CatalogLoadError kind;
};

// The order of the checks matters here, because one error can fit several kinds. Take "timeout
// beats 401": its status alone would give accountRejected, as the plain 401 row shows, but the
// timeout flag is set too and has to win.
TEST(CatalogLoadError, ClassifiesEveryCauseFirstMatchWins) {
    using K = CatalogLoadError;
    // For an unreachable source, 401 and 403 give accountRejected, 404 gives notIptv, and 408, 429
    // and 503 give serverDown. A detail comes before the status, so a throttled 403 is serverDown.
    // With no status the retryable flag decides: true gives serverDown, false gives notIptv.
    // Playlist errors follow other rules: 401 and 403 become auth, and 404 is only generic. The
    // "other" row shows that the text of a foreign exception isn't searched for the word timeout.
    const KindCase cases[] = {
        {"fetch response timeout", err(fetchError(net::FetchError::Kind::responseTimeout)), K::timeout},
        {"fetch idle timeout", err(fetchError(net::FetchError::Kind::idleTimeout)), K::timeout},
        {"fetch transport", err(fetchError(net::FetchError::Kind::transport)), K::network},
        {"timeout beats 401", err(unreachable(401, true, true)), K::timeout},
        {"offline", err(unreachable(std::nullopt, true, false, SourceErrorDetail::offline)), K::network},
        {"throttled 403", err(unreachable(403, true, false, SourceErrorDetail::throttled)), K::serverDown},
        {"401", err(unreachable(401, true, false)), K::accountRejected},
        {"403", err(unreachable(403, true, false)), K::accountRejected},
        {"404", err(unreachable(404, true, false)), K::notIptv},
        {"503", err(unreachable(503, true, false)), K::serverDown},
        {"408", err(unreachable(408, true, false)), K::serverDown},
        {"429", err(unreachable(429, true, false)), K::serverDown},
        {"no status, not retryable", err(unreachable(std::nullopt, false, false)), K::notIptv},
        {"no status, retryable", err(unreachable(std::nullopt, true, false)), K::serverDown},
        {"auth", err(SourceError::authFailed()), K::auth},
        {"panel rejected", err(SourceError::panelRejected()), K::auth},
        {"expired", err(SourceError::accountExpired(std::nullopt)), K::accountExpired},
        {"disabled", err(SourceError::accountDisabled()), K::accountDisabled},
        {"unavailable", err(SourceError::sourceNoLongerAvailable()), K::unavailable},
        {"credentials", err(SourceError::credentialsMissing()), K::credentialsMissing},
        {"stb secrets", err(SourceError::stbSecretsMissing()), K::stbCredentialsMissing},
        {"portal not found", err(SourceError::stbPortalNotFound()), K::stbPortalNotFound},
        {"mac", err(SourceError::stbMacRejected()), K::stbMacRejected},
        {"blocked", err(SourceError::stbAccountBlocked()), K::stbAccountBlocked},
        {"invalid server", err(SourceError::invalidServer()), K::generic},
        {"local file credentials", err(SourceError::localFileHasCredentials()), K::generic},
        {"playlist 403", err(M3uLoadException::httpStatus(403, {})), K::auth},
        {"playlist 401", err(M3uLoadException::httpStatus(401, {})), K::auth},
        {"playlist 404", err(M3uLoadException::httpStatus(404, {})), K::generic},
        {"playlist empty", err(M3uLoadException::empty({})), K::empty},
        {"playlist too large", err(M3uLoadException::tooLarge()), K::tooLarge},
        {"playlist download", err(M3uLoadException::downloadFailed({}, false, true)), K::network},
        {"playlist cancelled", err(M3uLoadException::cancelled()), K::generic},
        {"other", err(std::runtime_error("socket timeout")), K::generic},
        {"nothing", std::exception_ptr(), K::generic},
    };
    // The last row passes a null exception_ptr. Rethrowing one is undefined behaviour, so the
    // classifier has to test for null first and answer generic.
    for (const auto& c : cases) EXPECT_EQ(catalogLoadError(c.error), c.kind) << c.name;
}

// Walks the enum by number, which relies on the values running from 0 without gaps and on generic
// being the last. A kind added after generic would not be reached by this loop.
TEST(CatalogLoadError, EveryKindHasATextInEachLanguage) {
    for (int k = 0; k <= int(CatalogLoadError::generic); ++k) {
        const auto kind = CatalogLoadError(k);
        const QString e = catalogErrorMessage(kind, en());
        EXPECT_FALSE(e.isEmpty()) << k;
        EXPECT_FALSE(catalogErrorMessage(kind, tr()).isEmpty()) << k;
        EXPECT_FALSE(catalogErrorMessage(kind, de()).isEmpty()) << k;
        // Only generic may use the general failure sentence. Another kind that gives the same
        // English text has most likely been left out of the message lookup.
        if (kind != CatalogLoadError::generic) {
            EXPECT_NE(e, en().operationFailed()) << k;
        }
    }
    // The same sentence is expected from readableError for an unreachable 404 in the next table,
    // so a change of wording has to be made in both places.
    EXPECT_EQ(catalogErrorMessage(CatalogLoadError::notIptv, en()),
              "The server responded but didn't send an IPTV channel list. Check the server address.");
}

// Like KindCase, but with the full sentence expected. The text is kept as UTF-8 because some rows
// expect a Turkish message to come through unchanged.
struct TextCase {
    const char* name;
    std::exception_ptr error;
    const char* english;
};

// Typed errors with a known code get a fixed sentence. Those with an unknown code show their own
// message if it is plain, and foreign exceptions are judged by words in their text.
TEST(ReadableError, EnglishSentencesFirstMatchWins) {
    // The English operationFailed text, written out in full so that an accidental change of its
    // wording is noticed.
    const char* generic = "The operation could not be completed. Check your details and try again.";
    // The number after the colon in a download code goes into the sentence, so
    // "downloadHttpStatus:416" gives HTTP 416, while "abc" can't be read as a number and gives
    // HTTP 0. A message with a link, a query or user info is replaced by the generic text, and so
    // is an empty one. For foreign exceptions the word search ignores case and looks for socket
    // before timeout, so "Socket TIMEOUT" reads as no internet connection. The thrown int has no
    // message to read at all and still has to end in the generic text.
    const TextCase cases[] = {
        {"playlist 403 keeps its own sentence", err(M3uLoadException::httpStatus(403, {})),
         "Playlist server returned HTTP 403."},
        {"playlist cancelled shows its built-in message", err(M3uLoadException::cancelled()),
         "Playlist indirmesi bırakıldı."},
        {"playlist too large", err(M3uLoadException::tooLarge()),
         "This playlist is too large to open safely on this device."},
        {"download 416", err(DownloadFailureException("downloadHttpStatus:416", "x")),
         "Download server returned HTTP 416."},
        {"download status not a number", err(DownloadFailureException("downloadHttpStatus:abc", "x")),
         "Download server returned HTTP 0."},
        {"download out of space", err(DownloadFailureException("downloadOutOfSpace", "x")),
         "Your device is out of storage. Free up some space and resume the download."},
        {"download unknown code, plain message", err(DownloadFailureException("downloadOther", "Disk dolu")),
         "Disk dolu"},
        {"download unknown code, address in message",
         err(DownloadFailureException("downloadOther", "http://h/x failed")), generic},
        {"server has credentials", err(SourceError::serverHasCredentials()),
         "Don't put your username and password in the server address; enter them in their own fields."},
        {"invalid server", err(SourceError::invalidServerScheme()), "Enter a valid server address."},
        {"unreachable 404", err(unreachable(404, true, false)),
         "The server responded but didn't send an IPTV channel list. Check the server address."},
        {"unreachable timeout", err(SourceError::timeout()), "The server did not respond. Please try again."},
        {"stb secrets", err(SourceError::stbSecretsMissing()),
         "This source's saved portal details weren't found on this device. Edit the source in Settings and enter "
         "the portal address and MAC address again."},
        {"local file", err(SourceError::localFileHasCredentials()),
         "The stream links in this file contain a username and password. Add the list by its link instead of as a "
         "file."},
        {"unknown source code, plain message",
         err(SourceError(QStringLiteral("Başka bir şey."), QStringLiteral("sourceOther"), {}, true, false)),
         "Başka bir şey."},
        {"format with url", err(FormatError(QStringLiteral("bad value at https://x.example/a"))), generic},
        {"format with query", err(FormatError(QStringLiteral("bad ?password=1"))), generic},
        {"format with user info", err(FormatError(QStringLiteral("user:pass@host broke"))), generic},
        {"format plain", err(FormatError(QStringLiteral("Unexpected end of data"))), "Unexpected end of data"},
        {"format empty falls through to its text", err(FormatError(QString())), generic},
        {"socket", err(fetchError(net::FetchError::Kind::transport)),
         "Could not connect to the playlist server. Check your internet connection and the address."},
        {"http status", err(fetchError(net::FetchError::Kind::httpStatus)), "The playlist server did not respond."},
        {"fetch timeout", err(fetchError(net::FetchError::Kind::idleTimeout)),
         "The server did not respond. Please try again."},
        {"text with socket beats timeout", err(std::runtime_error("Socket TIMEOUT")), "No internet connection."},
        {"text with unreachable network", err(std::runtime_error("Network is unreachable")), "No internet connection."},
        {"text with timeout", err(std::runtime_error("operation TimeOut")),
         "The server did not respond. Please try again."},
        {"anything else", err(std::runtime_error("boom")), generic},
        {"not an exception", err(42), generic},
    };
    // The expected text is decoded as UTF-8 explicitly, since Turkish letters take more than one
    // byte.
    for (const auto& c : cases) EXPECT_EQ(readableError(c.error, en()), QString::fromUtf8(c.english)) << c.name;
}

TEST(ReadableError, ExpiryDateInTheUsersLanguage) {
    // Noon UTC falls on 7 March in every zone from UTC-12 up to just under UTC+12, so the expected
    // day stays the same there even if the date is shown in local time.
    const QDateTime date(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    const auto withDate = err(SourceError::accountExpired(date));
    EXPECT_EQ(readableError(withDate, en()),
              "Your subscription with your provider expired on March 7, 2025. Renew it with your provider to keep "
              "watching.");
    // Checks only the date part, with the day before the month and the month name in Turkish. The
    // whole sentence is printed if it is missing.
    EXPECT_TRUE(readableError(withDate, tr()).contains(u"7 Mart 2025")) << readableError(withDate, tr());
    // German needs "am" before the date, so the preposition is checked together with it.
    EXPECT_TRUE(readableError(withDate, de()).contains(u"am 7. März 2025")) << readableError(withDate, de());
    // Without a date a sentence of its own is used, "has expired", rather than the dated one with
    // a gap in it.
    EXPECT_EQ(readableError(err(SourceError::accountExpired(std::nullopt)), en()),
              "Your subscription with your provider has expired. Renew it with your provider to keep watching.");
}

TEST(ReadableError, NeverShowsAnAddressOrCredentials) {
    // Each text gives itself away by a different mark: a scheme with a query, a bare www host, a
    // token parameter, user info before an @, and a scheme other than http.
    const char* secrets[] = {"http://srv.example/get.php?username=u&password=p", "www.example.com", "a?token=abc",
                             "user:secret@host", "rtmp://x"};
    for (const char* text : secrets) {
        const QString message = QString::fromUtf8(text);
        // Goes through pointers because an initializer list can't hold references.
        for (const auto* l10n : {&en(), &tr(), &de()}) {
            const QString shown = readableError(err(FormatError(message)), *l10n);
            EXPECT_EQ(shown, l10n->operationFailed()) << text;
            // "downloadX" has no sentence of its own, so the exception's message is the next
            // candidate for display, and that is the path by which an address could reach the
            // screen.
            EXPECT_EQ(readableError(err(DownloadFailureException("downloadX", message)), *l10n),
                      l10n->operationFailed());
            // The same fallback for a source error with an unknown code; it has to filter the
            // message as well.
            EXPECT_EQ(readableError(err(SourceError(message, QStringLiteral("sourceX"), {}, true, false)), *l10n),
                      l10n->operationFailed());
        }
    }
}

// A translation left in another language would still be non-empty and pass the earlier test, so
// here the three texts are compared pair by pair. The samples cover source, playlist, download and
// fetch errors.
TEST(ReadableError, EveryLanguageHasItsOwnSentence) {
    const std::exception_ptr errors[] = {
        err(SourceError::stbMacRejected()),
        err(M3uLoadException::noPlayableStream()),
        err(DownloadFailureException("downloadNotVideo", "x")),
        err(fetchError(net::FetchError::Kind::transport)),
        err(SourceError::accountDisabled()),
    };
    for (const auto& e : errors) {
        const QString a = readableError(e, en()), b = readableError(e, tr()), c = readableError(e, de());
        EXPECT_NE(a, b);
        EXPECT_NE(a, c);
        EXPECT_NE(b, c);
    }
}

}  // namespace
