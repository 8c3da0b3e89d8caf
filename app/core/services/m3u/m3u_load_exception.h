#pragma once

// The one failure of loading and parsing an M3U playlist: a stable code that screens map to a
// localized sentence, a built-in Turkish message, and a masked technical text.

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace oxlen {

class M3uLoadException : public std::exception {
public:
    M3uLoadException(QString code, QString message, std::optional<int> statusCode = std::nullopt,
                     QString debugText = QString(), bool isTimeout = false, bool isNetworkError = false);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    // Only with the code "playlistHttpStatus".
    std::optional<int> statusCode() const { return statusCode_; }
    // The technical text with every secret masked; "" when there is none.
    const QString& debugText() const { return debugText_; }
    bool isTimeout() const { return isTimeout_; }
    bool isNetworkError() const { return isNetworkError_; }
    // The code: the message and the technical text stay out of generic error paths.
    const char* what() const noexcept override { return what_.constData(); }

    // The failures without a variable part.
    static const M3uLoadException& tooLarge();          // "playlistTooLarge"
    static const M3uLoadException& noPlayableStream();  // "noPlayableStream"
    static const M3uLoadException& cancelled();         // "playlistCancelled"
    static const M3uLoadException& maskedUrl();         // "playlistInvalidUrl": the address holds markers
    static const M3uLoadException& invalidUrl();        // "playlistInvalidUrl": no http(s) address with a host
    static const M3uLoadException& bodyTimeout();       // "playlistDownloadFailed", isTimeout
    static const M3uLoadException& incompleteBody();    // "playlistDownloadFailed": fewer bytes than declared

    static M3uLoadException downloadFailed(QString debugText, bool isTimeout, bool isNetworkError);
    static M3uLoadException httpStatus(int status, QString debugText);
    static M3uLoadException parseFailed(QString debugText);
    static M3uLoadException empty(QString debugText);

private:
    QString code_;
    QString message_;
    std::optional<int> statusCode_;
    QString debugText_;
    bool isTimeout_;
    bool isNetworkError_;
    QByteArray what_;
};

}  // namespace oxlen
