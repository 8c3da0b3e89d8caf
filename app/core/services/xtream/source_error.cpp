/*
 * Builds the error values for sources, accounts, portals and streams, each from a message, a code
 * and flags. The constructor stores the parts and derives the text behind what(); the factories
 * below it only choose arguments. Several factories share one code, so a caller that has to tell
 * them apart must look at the detail, the HTTP status or the flags, and for a few only the message
 * differs. Equality compares those same parts.
 */
#include "core/services/xtream/source_error.h"

namespace oxlen {

namespace {

// Codes that more than one factory uses. A code used once is written inside its factory.
const QString kInvalidServer = QStringLiteral("sourceInvalidServer");
const QString kAuthFailed = QStringLiteral("sourceAuthFailed");
const QString kUnreachable = QStringLiteral("sourceServerUnreachable");
const QString kUnavailable = QStringLiteral("sourceUnavailable");
const QString kCredentialsMissing = QStringLiteral("sourceCredentialsMissing");
const QString kMacRejected = QStringLiteral("sourceStbMacRejected");

// Shared by the connection, HTTP status, timeout and undecodable-reply variants, so this text
// alone does not tell which of them occurred.
const QString kUnreachableText = QStringLiteral("Sunucuya bağlanılamadı.");
const QString kAuthText =
    QStringLiteral("Bilgiler doğrulanamadı. Sunucu adresi, kullanıcı adı veya şifrenizi kontrol edin.");

}  // namespace

// what_ is built from the members, not the parameters, because those have been moved from by then.
// This relies on what_ being declared after code_ and message_ in the class, since members
// initialize in declaration order. Keeping the bytes in a member lets what() return a pointer that
// stays valid as long as the error does. A timeout, for instance, reads "sourceServerUnreachable:
// " followed by the message.
SourceError::SourceError(QString message, QString code, std::optional<int> statusCode, bool retryable, bool timedOut,
                         std::optional<SourceErrorDetail> detail, std::optional<QDateTime> expiresAt)
    : message_(std::move(message)),
      code_(std::move(code)),
      statusCode_(statusCode),
      retryable_(retryable),
      timedOut_(timedOut),
      detail_(detail),
      expiresAt_(std::move(expiresAt)),
      what_(code_.toUtf8() + ": " + message_.toUtf8()) {}

// what_ is left out because it follows from code and message. The presence of both dates is
// compared first, so the last line dereferences them only when both exist. Comparing milliseconds
// since the epoch makes 12:00 UTC equal to 15:00 at UTC+3.
bool SourceError::operator==(const SourceError& other) const {
    return message_ == other.message_ && code_ == other.code_ && statusCode_ == other.statusCode_ &&
           retryable_ == other.retryable_ && timedOut_ == other.timedOut_ && detail_ == other.detail_ &&
           expiresAt_.has_value() == other.expiresAt_.has_value() &&
           (!expiresAt_ || expiresAt_->toMSecsSinceEpoch() == other.expiresAt_->toMSecsSinceEpoch());
}

// The two booleans that end this argument list are retryable and then timedOut; the other
// factories pass them in the same order.
SourceError SourceError::invalidServer() {
    return {QStringLiteral("Geçerli bir sunucu adresi girin."), kInvalidServer, std::nullopt, true, false};
}
SourceError SourceError::invalidServerScheme() {
    return {QStringLiteral("Sunucu adresi http veya https ile başlamalıdır."), kInvalidServer, std::nullopt, true,
            false};
}
// Shares its code with the other address errors; the detail is what sets it apart.
SourceError SourceError::serverHasCredentials() {
    return {QStringLiteral("Sunucu adresinde kullanıcı adı veya şifre var."),
            kInvalidServer,
            std::nullopt,
            true,
            false,
            SourceErrorDetail::serverHasCredentials};
}
SourceError SourceError::invalidPortal() {
    return {QStringLiteral("Geçerli bir portal adresi girin."), kInvalidServer, std::nullopt, true, false};
}
// Carries the same code and detail as serverHasCredentials(), so only the message says that a
// portal address was meant.
SourceError SourceError::portalHasCredentials() {
    return {QStringLiteral("Portal adresinde kullanıcı adı veya şifre var."),
            kInvalidServer,
            std::nullopt,
            true,
            false,
            SourceErrorDetail::serverHasCredentials};
}
SourceError SourceError::authFailed() {
    return {kAuthText, kAuthFailed, std::nullopt, true, false};
}
// Same text and code as authFailed(), yet the two compare unequal because of the detail.
SourceError SourceError::panelRejected() {
    return {kAuthText, kAuthFailed, std::nullopt, true, false, SourceErrorDetail::panelRejected};
}
// The one variant with a date. The nullopt before it fills the detail position, and expiresAt may
// itself be empty when the end of the account is not known.
SourceError SourceError::accountExpired(std::optional<QDateTime> expiresAt) {
    return {QStringLiteral("Abonelik süresi dolmuş."),
            QStringLiteral("sourceAccountExpired"),
            std::nullopt,
            false,
            false,
            std::nullopt,
            std::move(expiresAt)};
}
SourceError SourceError::accountDisabled() {
    return {QStringLiteral("Hesap kapatılmış."), QStringLiteral("sourceAccountDisabled"), std::nullopt, false, false};
}
SourceError SourceError::serverUnreachable() {
    return {kUnreachableText, kUnreachable, std::nullopt, true, false};
}
SourceError SourceError::offline() {
    return {kUnreachableText, kUnreachable, std::nullopt, true, false, SourceErrorDetail::offline};
}
SourceError SourceError::connectFailed() {
    return {kUnreachableText, kUnreachable, std::nullopt, true, false, SourceErrorDetail::connectFailed};
}
// Keeps the status but sets no detail, so httpStatus(429) and throttled(429) are different errors
// with the same code and status.
SourceError SourceError::httpStatus(int status) {
    return {kUnreachableText, kUnreachable, status, true, false};
}
SourceError SourceError::throttled(int status) {
    return {kUnreachableText, kUnreachable, status, true, false, SourceErrorDetail::throttled};
}
// The only variant that sets timedOut; apart from that flag it equals serverUnreachable().
SourceError SourceError::timeout() {
    return {kUnreachableText, kUnreachable, std::nullopt, true, true};
}
// Differs from serverUnreachable() only in not being retryable.
SourceError SourceError::undecodableReply() {
    return {kUnreachableText, kUnreachable, std::nullopt, false, false};
}
SourceError SourceError::replyTooLarge() {
    return {QStringLiteral("Sunucu yanıtı çok büyük."), kUnreachable, std::nullopt, false, false};
}
SourceError SourceError::unexpectedReply() {
    return {QStringLiteral("Sunucu beklenmeyen yanıt gönderdi."), kUnreachable, std::nullopt, false, false};
}
// This and the next three factories share code and flags and set neither status nor detail, so
// only their messages differ.
SourceError SourceError::sourceNoLongerAvailable() {
    return {QStringLiteral("Kaynak artık kullanılamıyor."), kUnavailable, std::nullopt, true, false};
}
SourceError SourceError::streamSourceUnavailable() {
    return {QStringLiteral("Yayın kaynağı artık kullanılamıyor."), kUnavailable, std::nullopt, true, false};
}
SourceError SourceError::streamCannotOpen() {
    return {QStringLiteral("Yayın şu an açılamıyor."), kUnavailable, std::nullopt, true, false};
}
SourceError SourceError::invalidSourceAddress() {
    return {QStringLiteral("Geçersiz kaynak adresi."), kUnavailable, std::nullopt, true, false};
}
// Not retryable. stbSecretsMissing() has the same code and adds a detail, which tells a portal
// source from this one.
SourceError SourceError::credentialsMissing() {
    return {QStringLiteral("Bu kaynağın kayıtlı şifresi bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip "
                           "kullanıcı adı ve şifreni yeniden gir."),
            kCredentialsMissing, std::nullopt, false, false};
}
SourceError SourceError::stbSecretsMissing() {
    return {QStringLiteral("Bu kaynağın kayıtlı portal bilgileri bu cihazda bulunamadı. Ayarlar'da kaynağı "
                           "düzenleyip portal adresini ve MAC adresini yeniden gir."),
            kCredentialsMissing,
            std::nullopt,
            false,
            false,
            SourceErrorDetail::stbSecretsMissing};
}
SourceError SourceError::localFileHasCredentials() {
    return {QStringLiteral("Yerel dosya kimlik bilgili yayınlar içeriyor. Lütfen URL olarak ekleyin."),
            QStringLiteral("sourceLocalFileHasCredentials"), std::nullopt, true, false};
}
SourceError SourceError::stbPortalNotFound() {
    return {QStringLiteral("Portal bulunamadı. Portal adresini kontrol edin."),
            QStringLiteral("sourceStbPortalNotFound"), std::nullopt, false, false};
}
// Equal to stbMacInvalid() in everything but the message.
SourceError SourceError::stbMacRejected() {
    return {QStringLiteral("MAC adresi bu portalda kayıtlı değil ya da kabul edilmedi."), kMacRejected, std::nullopt,
            false, false};
}
SourceError SourceError::stbMacInvalid() {
    return {QStringLiteral("MAC adresi geçersiz."), kMacRejected, std::nullopt, false, false};
}
SourceError SourceError::stbAccountBlocked() {
    return {QStringLiteral("Abonelik bitmiş ya da durdurulmuş."), QStringLiteral("sourceStbAccountBlocked"),
            std::nullopt, false, false};
}

}  // namespace oxlen
