#pragma once

// The anonymous summary of a failed open that goes to the handled-error reporter: the failure's
// kind, its short type name and the scheme, never an address, a name or a credential.

#include "core/services/app/crash_reporting.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <exception>

namespace oxlen {

class PlaybackOpenFailure : public std::exception, public HandledErrorDetail {
public:
    explicit PlaybackOpenFailure(QString detail);
    const QString& detail() const { return detail_; }
    QString reportDetail() const override { return detail_; }
    // "PlaybackOpenFailure(<detail>)".
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString detail_;
    QByteArray text_;
};

// Sends "playback_open_failed"; nothing without a reporter. Never fails.
QFuture<void> reportPlaybackOpenFailed(CrashReporting* reporting, const std::exception_ptr& error,
                                       const QString& scheme = QStringLiteral("other"), bool videoSurface = false);

}  // namespace oxlen
