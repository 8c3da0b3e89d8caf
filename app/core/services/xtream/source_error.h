#pragma once

// The one failure of every source and network operation: a stable code that screens map to a
// localized sentence, a built-in Turkish message that is never shown, and the flags that the retry
// policy and the error classification read. Messages are fixed texts: no server text, address or
// credential ever goes into one.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace oxlen {

enum class SourceErrorDetail {
    offline,               // the device has no network
    connectFailed,         // the connection to the server failed while the device may be online
    throttled,             // HTTP 403 or 429 from a portal
    panelRejected,         // the server answered but did not accept the account
    serverHasCredentials,  // the server address holds a user name or password
    stbSecretsMissing,     // a saved portal source lacks its portal address or MAC address
};

class SourceError : public std::exception {
public:
    SourceError(QString message, QString code, std::optional<int> statusCode, bool retryable, bool timedOut,
                std::optional<SourceErrorDetail> detail = std::nullopt,
                std::optional<QDateTime> expiresAt = std::nullopt);

    const QString& message() const { return message_; }
    const QString& code() const { return code_; }
    std::optional<int> statusCode() const { return statusCode_; }
    bool retryable() const { return retryable_; }
    bool timedOut() const { return timedOut_; }
    std::optional<SourceErrorDetail> detail() const { return detail_; }
    const std::optional<QDateTime>& expiresAt() const { return expiresAt_; }

    const char* what() const noexcept override { return what_.constData(); }

    // All fields equal (dates by instant).
    bool operator==(const SourceError& other) const;

    // Every variant the system raises, by the row of the code table it belongs to.
    static SourceError invalidServer();         // empty or unparsable server address
    static SourceError invalidServerScheme();   // a scheme other than http or https
    static SourceError serverHasCredentials();  // user name or password inside the server address
    static SourceError invalidPortal();
    static SourceError portalHasCredentials();
    static SourceError authFailed();     // reply without an authentication answer
    static SourceError panelRejected();  // the panel refused the account
    static SourceError accountExpired(std::optional<QDateTime> expiresAt);
    static SourceError accountDisabled();
    static SourceError serverUnreachable();
    static SourceError offline();
    static SourceError connectFailed();
    static SourceError httpStatus(int status);
    static SourceError throttled(int status);
    static SourceError timeout();
    static SourceError undecodableReply();
    static SourceError replyTooLarge();
    static SourceError unexpectedReply();
    static SourceError sourceNoLongerAvailable();
    static SourceError streamSourceUnavailable();
    static SourceError streamCannotOpen();
    static SourceError invalidSourceAddress();
    static SourceError credentialsMissing();
    static SourceError stbSecretsMissing();
    static SourceError localFileHasCredentials();
    static SourceError stbPortalNotFound();
    static SourceError stbMacRejected();
    static SourceError stbMacInvalid();
    static SourceError stbAccountBlocked();

private:
    QString message_;
    QString code_;
    std::optional<int> statusCode_;
    bool retryable_;
    bool timedOut_;
    std::optional<SourceErrorDetail> detail_;
    std::optional<QDateTime> expiresAt_;
    QByteArray what_;
};

}  // namespace oxlen
