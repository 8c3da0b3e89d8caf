#pragma once

// What the views' process-wide objects (the QML singletons, the shared shimmer, the toasts) take
// their time and flags from. The program leaves the defaults (real timers and frames, the
// process's settings, the process's artwork cache); a test installs its own before it makes a
// QML engine and restores the previous one after (Override).

namespace oxlen {

class FrameTickers;
class ImageCacheService;
class Timers;
class UiSettings;

class UiEnvironment {
public:
    static UiEnvironment& current();

    Timers& timers() const;
    FrameTickers& frameTickers() const;
    // For what loops while it shows (spinners, the shimmer): a few steps a second, not every frame.
    FrameTickers& pacedTickers() const;
    UiSettings& settings() const;
    ImageCacheService& imageCache() const;

    // Installs the given parts (null: keep what is installed) for its lifetime.
    class Override {
    public:
        Override(Timers* timers, FrameTickers* tickers, UiSettings* settings, ImageCacheService* imageCache,
                 FrameTickers* pacedTickers = nullptr);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Timers* timers_;
        FrameTickers* tickers_;
        UiSettings* settings_;
        ImageCacheService* imageCache_;
        FrameTickers* pacedTickers_;
    };

private:
    Timers* timers_ = nullptr;
    FrameTickers* tickers_ = nullptr;
    UiSettings* settings_ = nullptr;
    ImageCacheService* imageCache_ = nullptr;
    FrameTickers* pacedTickers_ = nullptr;
};

}  // namespace oxlen
