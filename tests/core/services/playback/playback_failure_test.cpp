/*
 * Pins down how a playback failure is sorted into a category, when an engine text is decisive, and
 * what short detail a failure report carries. Small helpers wrap source codes and engine texts
 * into exception pointers, since the classifier works on the exception and not on a bare string.
 * The tables put near misses beside matches, above all digits and words that sit inside an address
 * and must not count.
 */
#include "core/services/playback/playback_failure.h"

#include "core/net/fetch.h"
#include "core/services/xtream/source_error.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

// The message is the same for each code, so a differing category can only come from the code.
std::exception_ptr sourceError(const char* code) {
    return std::make_exception_ptr(
        SourceError(QStringLiteral("failed"), QString::fromLatin1(code), std::nullopt, false, false));
}
// Engine errors carry nothing but text, so their category has to be read out of the words.
std::exception_ptr engineText(const char* text) {
    return std::make_exception_ptr(PlaybackEngineError(QString::fromUtf8(text)));
}

// The label is printed on failure, because an exception pointer has no readable form of its own.
struct ClassCase {
    const char* what;
    std::exception_ptr error;
    PlaybackErrorCategory expected;
};

TEST(EngineErrorGate, ClassificationOfEveryKindOfFailure) {
    using C = PlaybackErrorCategory;
    // Source errors go by code, fetch errors by type, engine errors by text. Status numbers must
    // stand alone: "14045" contains 404 and still ends as generic. Addresses are blanked before
    // matching, whatever the case of their scheme, so the 403, 404, 503 and "timeout" in a path
    // leave the text generic. A plain runtime error counts as network, and a null pointer is
    // accepted and gives generic.
    const ClassCase cases[] = {
        {"auth failed", sourceError("sourceAuthFailed"), C::auth},
        {"account expired", sourceError("sourceAccountExpired"), C::auth},
        {"account disabled", sourceError("sourceAccountDisabled"), C::auth},
        {"credentials missing", sourceError("sourceCredentialsMissing"), C::credentialsMissing},
        {"server unreachable", sourceError("sourceServerUnreachable"), C::network},
        {"source unavailable", sourceError("sourceUnavailable"), C::unavailable},
        {"another source code, whatever its message", sourceError("sourceStbMacRejected"), C::generic},
        {"a transport failure", std::make_exception_ptr(net::FetchError(net::FetchError::Kind::transport, "refused")),
         C::network},
        {"a time-out", std::make_exception_ptr(net::FetchError(net::FetchError::Kind::responseTimeout, "slow")),
         C::network},
        {"403 as a word", engineText("HTTP error 403 Forbidden"), C::auth},
        {"401 as a word", engineText("status 401"), C::auth},
        {"access denied", engineText("Access Denied by origin"), C::auth},
        {"404 as a word", engineText("Server returned 404"), C::unavailable},
        {"410 as a word", engineText("status 410 gone"), C::unavailable},
        {"404 inside a longer number", engineText("error 14045 while reading"), C::generic},
        {"not found", engineText("Stream Not Found"), C::unavailable},
        {"no such file", engineText("No such file or directory"), C::unavailable},
        {"a 5xx status", engineText("Server returned 503 Service Unavailable"), C::network},
        {"a time-out text", engineText("Connection timed out"), C::network},
        {"tls", engineText("TLS handshake failed"), C::network},
        {"demux", engineText("demuxer lost sync"), C::unsupported},
        {"invalid data", engineText("Invalid data found when processing input"), C::unsupported},
        {"a URL's digits and words never count",
         engineText("Failed to open http://h.example:8080/live/403/404/503/timeout.ts."), C::generic},
        {"a URL in upper case is blanked too", engineText("HTTPS://HOST/404/TIMEOUT.TS failed"), C::generic},
        {"a plain runtime error", std::make_exception_ptr(std::runtime_error("socket closed")), C::network},
        {"anything else", engineText("something odd"), C::generic},
        {"no error at all", nullptr, C::generic},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyPlaybackError(c.error), c.expected) << c.what;
}

// Decisive means that waiting for progress is pointless, which is what lets the error gate pass
// such a text at once.
TEST(EngineErrorGate, DecisiveErrorsAreThoseThatSayTheStreamCannotOpen) {
    struct Case {
        const char* text;
        bool decisive;
    };
    // A 4xx status decides and a 500 does not, as a server error may pass. The status must be
    // exactly three digits, so "4000" is no match, while the literal "4XX" wording is. "Failed to
    // open" still decides with its address blanked, because the phrase stands outside the address.
    const Case cases[] = {
        {"http error 403 Forbidden", true},
        {"Server returned 404 Not Found", true},
        {"Server returned 4XX Client Error, but not one of 40{0,1,3,4}", true},
        {"HTTP error 500 Internal Server Error", false},
        {"http error 4000", false},
        {"Failed to open http://cdn.example/a.ts.", true},
        {"Failed to recognize file format.", true},
        {"end of file", true},
        {"end-file reached", true},
        {"Cannot seek backward in linear streams!", false},
        // The only 403 sits in the address, which is blanked.
        {"http://h.example/server returned 403/x.ts stalled", false},
    };
    // The text itself serves as the failure label, so each row needs no separate name.
    for (const auto& c : cases) EXPECT_EQ(isDecisivePlaybackError(QString::fromUtf8(c.text)), c.decisive) << c.text;
}

// Only http and https are named, in lower case whatever the input; local paths, other protocols
// and text that is no address all become "other".
TEST(EngineErrorGate, SchemesAndFailureReportDetails) {
    EXPECT_EQ(playbackUrlScheme("HTTP://h.example/a.ts"), "http");
    EXPECT_EQ(playbackUrlScheme("https://h.example/a.m3u8"), "https");
    EXPECT_EQ(playbackUrlScheme("/home/u/Videos/film.mp4"), "other");
    EXPECT_EQ(playbackUrlScheme("rtmp://h.example/live"), "other");
    EXPECT_EQ(playbackUrlScheme("not a url at all"), "other");

    // The detail is built as category, error type, scheme. The human-readable message is left out.
    EXPECT_EQ(playbackOpenFailureDetail(sourceError("sourceAccountExpired"), "https", false),
              "auth, SourceError, https");
    // The address in the engine text holds a user name and password, and nothing of it may reach
    // the detail; the engine error's type is reported as "String".
    EXPECT_EQ(playbackOpenFailureDetail(engineText("Failed to open http://u:p@h/x"), "http", false),
              "generic, String, http");
    // The last argument puts "video_surface" in place of the category that the text would give,
    // and a scheme outside http and https is reduced to "other" here too.
    EXPECT_EQ(playbackOpenFailureDetail(engineText("x"), "rtsp", true), "video_surface, String, other");

    // At 50 characters this name is over the length its own wording speaks of, and the type part
    // is dropped, leaving category and scheme.
    struct Error_With_A_Name_Far_Longer_Than_Forty_Characters : std::exception {};
    struct templated : std::exception {};
    EXPECT_EQ(playbackOpenFailureDetail(std::make_exception_ptr(Error_With_A_Name_Far_Longer_Than_Forty_Characters()),
                                        "http", false),
              "generic, http");
    // A local type's name holds "()" or "{...}" parts: only the category and the scheme stay.
    const QString detail = playbackOpenFailureDetail(std::make_exception_ptr(templated()), "ftp", false);
    // Both results are accepted because the spelling of a local type's name depends on the
    // compiler.
    EXPECT_TRUE(detail == "generic, other" || detail == "generic, templated, other") << detail.toStdString();
}

}  // namespace
}  // namespace oxlen
