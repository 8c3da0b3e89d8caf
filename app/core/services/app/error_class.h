#pragma once

// One reading of any failure, shared by the readable texts, the catalog error kinds and the retry
// policy, so that no call site repeats its own chain of catches.

#include <QString>

#include <exception>

namespace oxlen {

class SourceError;
class M3uLoadException;
class DownloadFailureException;

enum class ErrorFamily {
    timeout,   // a time-out of the HTTP layer (no response, or no body data, in time)
    socket,    // the connection failed: refused, reset, unreachable, TLS
    http,      // the HTTP layer's status and body failures
    format,    // stored or received data in the wrong form
    source,    // SourceError
    playlist,  // M3uLoadException
    download,  // DownloadFailureException
    other,
};

class ErrorClass {
public:
    explicit ErrorClass(std::exception_ptr error);

    ErrorFamily family() const { return family_; }
    // Set only for their own family.
    const SourceError* source() const { return source_; }
    const M3uLoadException* playlist() const { return playlist_; }
    const DownloadFailureException* download() const { return download_; }
    // A format failure's own message ("" when it has none).
    const QString& formatMessage() const { return formatMessage_; }
    // The error's text form (what()), "" for a non-exception value.
    const QString& text() const { return text_; }
    // A time-out of any kind: the HTTP layer's, a SourceError's or a playlist's flag.
    bool isTimeout() const;

private:
    std::exception_ptr error_;  // keeps the pointed-to exceptions alive
    ErrorFamily family_ = ErrorFamily::other;
    const SourceError* source_ = nullptr;
    const M3uLoadException* playlist_ = nullptr;
    const DownloadFailureException* download_ = nullptr;
    QString formatMessage_;
    QString text_;
};

}  // namespace oxlen
