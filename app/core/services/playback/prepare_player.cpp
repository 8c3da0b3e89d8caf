#include "core/services/playback/prepare_player.h"

#include "core/util/async.h"

namespace oxlen {

namespace {

class InactiveBrightness final : public ScreenBrightness {
public:
    QFuture<void> setAutoReset(bool) override { return doneFuture(); }
};

ReportHandled& reporter() {
    static ReportHandled value = [](const QString&, const QString&) { return doneFuture(); };
    return value;
}

}  // namespace

ScreenBrightness& ScreenBrightness::inactive() {
    static InactiveBrightness brightness;
    return brightness;
}

void preparePlayer(ReportHandled reportHandled, ScreenBrightness& brightness) {
    if (reportHandled) reporter() = std::move(reportHandled);
    // A failure, now or later, changes nothing for playback.
    guarded([&] { (void)brightness.setAutoReset(false); });
}

const ReportHandled& playbackErrorReporter() {
    return reporter();
}

}  // namespace oxlen
