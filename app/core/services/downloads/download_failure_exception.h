#pragma once

// The two ways a download ends without its file: cancelled by the user or the queue, or failed
// with a stable code ("downloadHttpStatus:416", "downloadOutOfSpace", ...) and a built-in Turkish
// message that screens never show.

#include <QByteArray>
#include <QString>

#include <exception>

namespace oxlen {

class DownloadFailureException : public std::exception {
public:
    DownloadFailureException(QString code, QString message)
        : code_(std::move(code)), message_(std::move(message)), what_(code_.toUtf8()) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    // The code: the message stays out of generic error paths.
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    QString message_;
    QByteArray what_;
};

class DownloadCancelledException : public std::exception {
public:
    const char* what() const noexcept override { return "downloadCancelled"; }
};

}  // namespace oxlen
