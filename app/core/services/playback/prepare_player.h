#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace oxlen {

// The crash-report hook's handled-error function: a category and the error's text form.
using ReportHandled = std::function<QFuture<void>(const QString& category, const QString& detail)>;

// The screen-brightness facility. Inactive on the desktop: every request succeeds and does nothing.
class ScreenBrightness {
public:
    virtual ~ScreenBrightness() = default;
    virtual QFuture<void> setAutoReset(bool autoReset) = 0;
    static ScreenBrightness& inactive();
};

// Start-up hook, once per process before the application runs: keeps `reportHandled` for the
// playback open failures and asks the brightness facility not to restore the brightness on its own.
void preparePlayer(ReportHandled reportHandled, ScreenBrightness& brightness = ScreenBrightness::inactive());

// What preparePlayer kept; a no-op reporter before it ran.
const ReportHandled& playbackErrorReporter();

}  // namespace oxlen
