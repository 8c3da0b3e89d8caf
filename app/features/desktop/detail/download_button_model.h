#pragma once

// The state one download button shows for its item (hidden, download, downloading with its
// progress, resume, queued, waiting for Wi-Fi, downloaded) and its one action. It follows the
// downloads' notifications and their byte progress, the latter at most every 250 ms.

#include "core/models/media.h"
#include "features/desktop/detail/run_download_action.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>

#include <memory>

namespace oxlen {

class AppState;
class OneShotTimer;
class Timers;

class DownloadButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool canDownload READ canDownload CONSTANT)
    // 0..1; below 0 while the total is not known.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
    enum class State { Hidden, Idle, Downloading, Paused, Queued, WaitingForWifi, Downloaded };
    Q_ENUM(State)

    static constexpr int kProgressIntervalMs = 250;

    DownloadButtonModel(const AppState& state, DownloadActionParts parts, Timers& timers, MediaItemPtr item,
                        QObject* parent = nullptr);
    ~DownloadButtonModel() override;

    State state() const { return state_; }
    bool canDownload() const { return state_ != State::Hidden; }
    double progress() const { return progress_; }

    Q_INVOKABLE void activate();

Q_SIGNALS:
    void stateChanged();
    void progressChanged();

private:
    void reread();
    void progressTick();

    DownloadActionParts parts_;
    MediaItemPtr item_;
    std::unique_ptr<OneShotTimer> throttle_;
    bool tickPending_ = false;
    State state_ = State::Hidden;
    double progress_ = -1;
};

}  // namespace oxlen
