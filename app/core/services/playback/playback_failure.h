#pragma once

// What kind of failure a playback met, read from any error: the kind decides the message, which
// recovery steps may run and what the diagnosis is told. Engine texts are judged with their
// addresses blanked, so nothing in a host or path (digits, words) decides the kind.

#include <QString>

#include <exception>

namespace oxlen {

enum class PlaybackErrorCategory { network, auth, credentialsMissing, unavailable, unsupported, generic };

// The member's name ("network", "credentialsMissing", ...).
QString playbackErrorCategoryName(PlaybackErrorCategory category);

// Every address in `text` replaced by one blank, then the whole text lower-cased.
QString normalizedPlaybackErrorText(const QString& text);
// An engine error text that means the stream cannot be opened at all.
bool isDecisivePlaybackError(const QString& message);
PlaybackErrorCategory classifyPlaybackError(const std::exception_ptr& error);
// "http" or "https" (lower case), else "other" (also for a text that is not an address).
QString playbackUrlScheme(const QString& url);

// An error text of the engine raised as an error (its type has the name of a plain text).
class PlaybackEngineError : public std::exception {
public:
    explicit PlaybackEngineError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// The detail of an open failure's report: the category (or "video_surface"), the short type name
// of the error when it is one of letters, digits and underscores of at most 40, and the scheme.
// Carries no address, host, name or credential.
QString playbackOpenFailureDetail(const std::exception_ptr& error, const QString& scheme, bool videoSurface);
// The error's type name without its namespaces ("" when there is none).
QString shortErrorTypeName(const std::exception_ptr& error);

}  // namespace oxlen
