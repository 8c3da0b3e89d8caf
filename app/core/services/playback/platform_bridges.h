#pragma once

// Bridges to platform facilities the desktop build does not use (picture-in-picture, the system
// media session, a native video surface). The player creates, calls and disposes them; they stay
// inactive and send nothing.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

inline const QString kPipChannel = QStringLiteral("oxlen/pip");
inline const QString kMediaSessionChannel = QStringLiteral("oxlen/media_session");

// An observable flag.
class ObservableFlag : public QObject {
    Q_OBJECT
public:
    explicit ObservableFlag(bool value = false, QObject* parent = nullptr) : QObject(parent), value_(value) {}
    bool value() const { return value_; }
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        Q_EMIT changed(value);
    }
Q_SIGNALS:
    void changed(bool value);

private:
    bool value_;
};

class PipBridge {
public:
    const QString& channel() const { return kPipChannel; }
    ObservableFlag* inPip() { return inPip_.get(); }
    // Made on first use.
    ObservableFlag* manualPip();
    bool enterNow() { return false; }
    void updatePlaying(bool) {}
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    std::unique_ptr<ObservableFlag> inPip_ = std::make_unique<ObservableFlag>(false);
    std::unique_ptr<ObservableFlag> manualPip_;
    bool disposed_ = false;
};

class PlayerMediaSession {
public:
    using EventCallback = std::function<void(const QString& event)>;
    explicit PlayerMediaSession(EventCallback onEvent);

    static constexpr bool kEnabled = false;
    const QString& channel() const { return kMediaSessionChannel; }
    std::optional<int> sessionId() const { return sessionId_; }
    // Not enabled here: nothing to bind, nothing sent.
    void bind() {}
    void dispose() { disposed_ = true; }
    bool isDisposed() const { return disposed_; }
    // Sessions numbered so far (at activation).
    static int sessionsMade();
    static PlayerMediaSession* active() { return nullptr; }

private:
    EventCallback onEvent_;
    std::optional<int> sessionId_;
    bool disposed_ = false;
};

// The attempt of a pause an audio interruption caused; nothing sets it on the desktop.
class InterruptionPause {
public:
    void mark(quint64 attempt) { attempt_ = attempt; }
    // True when the remembered attempt is `attempt`; the mark is cleared either way.
    bool end(quint64 attempt) {
        const bool same = attempt_ == attempt;
        attempt_.reset();
        return same;
    }

private:
    std::optional<quint64> attempt_;
};

// Made with each player screen; nothing reads it on the desktop.
struct BackgroundVideoGate {};

// A native video surface behind the player: never set up on the desktop.
struct SurfaceVideo {
    // False with a live hand-over or when neither surface switch is on.
    static bool setUp(bool liveHandover, bool surfaceVideo, bool surfaceVideoNoAspect) {
        return !liveHandover && (surfaceVideo || surfaceVideoNoAspect);
    }
    // The player's background, ARGB: black unless a native surface shows through.
    static quint32 playerBackground(bool surfaceVideo) { return surfaceVideo ? 0x00000000u : 0xFF000000u; }
    static int sinkCount() { return 0; }
};

enum class ScreenOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

// The orientations a player opens with: no preference on the desktop (an empty list); other
// platforms are not served here (none).
std::optional<std::vector<ScreenOrientation>> playerOpeningOrientations(bool desktop, bool keepOrientation);

}  // namespace oxlen
