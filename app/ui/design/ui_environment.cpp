/*
 * Hands out the timers, frame tickers, settings and image cache in use: an installed pointer if
 * there is one, else the process-wide instance. Each getter looks this up per call, so a reference
 * taken earlier does not follow a later Override. An Override saves and restores the whole set but
 * owns none of it, so installed parts must outlive their use.
 */
#include "ui/design/ui_environment.h"

#include "core/services/storage/image_cache_service.h"
#include "core/util/timers.h"
#include "ui/design/frame_ticker.h"
#include "ui/design/ui_settings.h"

namespace oxlen {

UiEnvironment& UiEnvironment::current() {
    static UiEnvironment environment;
    return environment;
}

Timers& UiEnvironment::timers() const {
    return timers_ ? *timers_ : QtTimers::instance();
}

FrameTickers& UiEnvironment::frameTickers() const {
    return tickers_ ? *tickers_ : AnimationFrameTickers::instance();
}

FrameTickers& UiEnvironment::pacedTickers() const {
    return pacedTickers_ ? *pacedTickers_ : PacedFrameTickers::instance();
}

UiSettings& UiEnvironment::settings() const {
    return settings_ ? *settings_ : UiSettings::instance();
}

ImageCacheService& UiEnvironment::imageCache() const {
    return imageCache_ ? *imageCache_ : ImageCacheService::instance();
}

UiEnvironment::Override::Override(Timers* timers, FrameTickers* tickers, UiSettings* settings,
                                  ImageCacheService* imageCache, FrameTickers* pacedTickers) {
    UiEnvironment& e = current();
    timers_ = e.timers_;
    tickers_ = e.tickers_;
    settings_ = e.settings_;
    imageCache_ = e.imageCache_;
    pacedTickers_ = e.pacedTickers_;
    if (timers) e.timers_ = timers;
    if (tickers) e.tickers_ = tickers;
    if (settings) e.settings_ = settings;
    if (imageCache) e.imageCache_ = imageCache;
    if (pacedTickers) e.pacedTickers_ = pacedTickers;
}

// Nested overrides must end in reverse order: if the outer one ended first, the inner one would
// then put the outer's parts back.
UiEnvironment::Override::~Override() {
    UiEnvironment& e = current();
    e.timers_ = timers_;
    e.tickers_ = tickers_;
    e.settings_ = settings_;
    e.imageCache_ = imageCache_;
    e.pacedTickers_ = pacedTickers_;
}

}  // namespace oxlen
