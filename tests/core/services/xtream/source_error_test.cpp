// Every variant's fields as the system's texts write them, character for character.
#include "core/services/xtream/source_error.h"

#include "support/source_error_testing.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

using namespace oxlen;

namespace {

using Detail = SourceErrorDetail;

// Pins message, code, status, flags and detail of each listed factory in one table, so a changed
// word or flag fails under the name of its variant. Many variants share a text: serverUnreachable,
// offline, connectFailed and timeout all show the same message and code, and differ only in detail
// or timedOut. A new factory is not covered until it gets a row here.
TEST(SourceError, EveryVariantsFields) {
    // 86400 seconds is exactly one day after the epoch. Fixing it to UTC keeps the value
    // independent of the time zone of the machine.
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(86400, Qt::UTC);
    const struct {
        // Serves as the trace label and also as the key of the expiresAt check below, so the row
        // "accountExpired" must keep exactly this spelling.
        const char* what;
        SourceError error;
        // Held as UTF-8 bytes. The Turkish letters take more than one byte, so the comparison has
        // to decode with fromUtf8; Latin-1 would split them into wrong characters.
        const char* message;
        // Coarser than the variant: authFailed and panelRejected share sourceAuthFailed, and
        // stbMacInvalid shares sourceStbMacRejected with stbMacRejected.
        const char* code;
        // Set only for httpStatus and throttled, which hand back the number they were given, 404
        // and 429. Elsewhere it is empty, so "no status" stays distinct from a status of 0.
        std::optional<int> status;
        // Cannot be derived from the code. Under sourceServerUnreachable a timeout is retryable,
        // while undecodableReply, replyTooLarge and unexpectedReply are not. The two flags are
        // positional and both bool, so swapping them in a row still compiles.
        bool retryable;
        // True for timeout alone. Its message, code and empty detail equal those of
        // serverUnreachable, so this flag is the only difference between the two rows.
        bool timedOut;
        // Separates variants that share a code, but not always from each other:
        // portalHasCredentials reuses serverHasCredentials, and only the message tells portal and
        // server apart.
        std::optional<Detail> detail;
    } cases[] = {
        {"invalidServer", SourceError::invalidServer(), "Geçerli bir sunucu adresi girin.", "sourceInvalidServer",
         std::nullopt, true, false, std::nullopt},
        {"invalidServerScheme", SourceError::invalidServerScheme(), "Sunucu adresi http veya https ile başlamalıdır.",
         "sourceInvalidServer", std::nullopt, true, false, std::nullopt},
        {"serverHasCredentials", SourceError::serverHasCredentials(), "Sunucu adresinde kullanıcı adı veya şifre var.",
         "sourceInvalidServer", std::nullopt, true, false, Detail::serverHasCredentials},
        {"invalidPortal", SourceError::invalidPortal(), "Geçerli bir portal adresi girin.", "sourceInvalidServer",
         std::nullopt, true, false, std::nullopt},
        {"portalHasCredentials", SourceError::portalHasCredentials(), "Portal adresinde kullanıcı adı veya şifre var.",
         "sourceInvalidServer", std::nullopt, true, false, Detail::serverHasCredentials},
        {"authFailed", SourceError::authFailed(),
         "Bilgiler doğrulanamadı. Sunucu adresi, kullanıcı adı veya şifrenizi kontrol edin.", "sourceAuthFailed",
         std::nullopt, true, false, std::nullopt},
        {"panelRejected", SourceError::panelRejected(),
         "Bilgiler doğrulanamadı. Sunucu adresi, kullanıcı adı veya şifrenizi kontrol edin.", "sourceAuthFailed",
         std::nullopt, true, false, Detail::panelRejected},
        {"accountExpired", SourceError::accountExpired(expiry), "Abonelik süresi dolmuş.", "sourceAccountExpired",
         std::nullopt, false, false, std::nullopt},
        {"accountDisabled", SourceError::accountDisabled(), "Hesap kapatılmış.", "sourceAccountDisabled", std::nullopt,
         false, false, std::nullopt},
        {"serverUnreachable", SourceError::serverUnreachable(), "Sunucuya bağlanılamadı.", "sourceServerUnreachable",
         std::nullopt, true, false, std::nullopt},
        {"offline", SourceError::offline(), "Sunucuya bağlanılamadı.", "sourceServerUnreachable", std::nullopt, true,
         false, Detail::offline},
        {"connectFailed", SourceError::connectFailed(), "Sunucuya bağlanılamadı.", "sourceServerUnreachable",
         std::nullopt, true, false, Detail::connectFailed},
        {"httpStatus", SourceError::httpStatus(404), "Sunucuya bağlanılamadı.", "sourceServerUnreachable", 404, true,
         false, std::nullopt},
        {"throttled", SourceError::throttled(429), "Sunucuya bağlanılamadı.", "sourceServerUnreachable", 429, true,
         false, Detail::throttled},
        {"timeout", SourceError::timeout(), "Sunucuya bağlanılamadı.", "sourceServerUnreachable", std::nullopt, true,
         true, std::nullopt},
        {"undecodableReply", SourceError::undecodableReply(), "Sunucuya bağlanılamadı.", "sourceServerUnreachable",
         std::nullopt, false, false, std::nullopt},
        {"replyTooLarge", SourceError::replyTooLarge(), "Sunucu yanıtı çok büyük.", "sourceServerUnreachable",
         std::nullopt, false, false, std::nullopt},
        {"unexpectedReply", SourceError::unexpectedReply(), "Sunucu beklenmeyen yanıt gönderdi.",
         "sourceServerUnreachable", std::nullopt, false, false, std::nullopt},
        {"sourceNoLongerAvailable", SourceError::sourceNoLongerAvailable(), "Kaynak artık kullanılamıyor.",
         "sourceUnavailable", std::nullopt, true, false, std::nullopt},
        {"streamSourceUnavailable", SourceError::streamSourceUnavailable(), "Yayın kaynağı artık kullanılamıyor.",
         "sourceUnavailable", std::nullopt, true, false, std::nullopt},
        {"streamCannotOpen", SourceError::streamCannotOpen(), "Yayın şu an açılamıyor.", "sourceUnavailable",
         std::nullopt, true, false, std::nullopt},
        {"invalidSourceAddress", SourceError::invalidSourceAddress(), "Geçersiz kaynak adresi.", "sourceUnavailable",
         std::nullopt, true, false, std::nullopt},
        {"credentialsMissing", SourceError::credentialsMissing(),
         "Bu kaynağın kayıtlı şifresi bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip kullanıcı adı ve şifreni "
         "yeniden gir.",
         "sourceCredentialsMissing", std::nullopt, false, false, std::nullopt},
        {"stbSecretsMissing", SourceError::stbSecretsMissing(),
         "Bu kaynağın kayıtlı portal bilgileri bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip portal adresini ve "
         "MAC adresini yeniden gir.",
         "sourceCredentialsMissing", std::nullopt, false, false, Detail::stbSecretsMissing},
        {"localFileHasCredentials", SourceError::localFileHasCredentials(),
         "Yerel dosya kimlik bilgili yayınlar içeriyor. Lütfen URL olarak ekleyin.", "sourceLocalFileHasCredentials",
         std::nullopt, true, false, std::nullopt},
        {"stbPortalNotFound", SourceError::stbPortalNotFound(), "Portal bulunamadı. Portal adresini kontrol edin.",
         "sourceStbPortalNotFound", std::nullopt, false, false, std::nullopt},
        {"stbMacRejected", SourceError::stbMacRejected(), "MAC adresi bu portalda kayıtlı değil ya da kabul edilmedi.",
         "sourceStbMacRejected", std::nullopt, false, false, std::nullopt},
        {"stbMacInvalid", SourceError::stbMacInvalid(), "MAC adresi geçersiz.", "sourceStbMacRejected", std::nullopt,
         false, false, std::nullopt},
        {"stbAccountBlocked", SourceError::stbAccountBlocked(), "Abonelik bitmiş ya da durdurulmuş.",
         "sourceStbAccountBlocked", std::nullopt, false, false, std::nullopt},
    };
    // A failed expectation does not end the loop, so one run reports every deviating field of
    // every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(c.error.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(c.error.statusCode(), c.status);
        EXPECT_EQ(c.error.retryable(), c.retryable);
        EXPECT_EQ(c.error.timedOut(), c.timedOut);
        EXPECT_EQ(c.error.detail(), c.detail);
        // Works in both directions: the expired account must carry a date, and every other variant
        // must not. The QByteArray makes this a comparison of text, since == on two char pointers
        // would compare addresses.
        EXPECT_EQ(c.error.expiresAt().has_value(), QByteArray(c.what) == "accountExpired");
        // The exception text is the code, a colon with a space, and the message as UTF-8. For
        // offline that is "sourceServerUnreachable: Sunucuya bağlanılamadı."
        EXPECT_EQ(QByteArray(c.error.what()), QByteArray(c.code) + ": " + c.message);
    }
    // The table only checks that a date is present; here its value must come back unchanged.
    EXPECT_EQ(SourceError::accountExpired(expiry).expiresAt(), expiry);
    // The date is optional even for an expired account, so whoever handles this error must check
    // expiresAt before using it.
    EXPECT_FALSE(SourceError::accountExpired(std::nullopt).expiresAt());
}

}  // namespace
