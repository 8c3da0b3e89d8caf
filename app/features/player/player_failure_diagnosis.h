#pragma once

// The player's side of one failure card: the card's first text (the category's message, or
// "Checking why…" while a diagnosis runs) and the diagnosis that replaces it. Each card shown
// raises the generation; a result is shown only for the card it was started for and only while
// the page may show it, so the late result of an abandoned card ("Try again", a new failure, an
// episode switched in place) is dropped. A diagnosis is never cancelled: it ends within 8 s.

#include "core/models/media.h"
#include "core/services/playback/playback_diagnoser.h"
#include "core/services/playback/playback_failure.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace oxlen {

class AppTexts;
class PlaybackUrls;

class PlayerFailureDiagnosis {
public:
    struct Callbacks {
        // The page is shown, not retrying, not leaving and shows a failure card.
        std::function<bool()> canShowResult;
        // Replaces the card's text.
        std::function<void(const QString& text)> showResult;
    };

    // `playback` may be null (no diagnosis then); `context` carries the continuations.
    PlayerFailureDiagnosis(MediaItemPtr diagnosedItem, PlaybackUrls* playback, const AppTexts& texts,
                           Callbacks callbacks, QObject* context);

    // A failure card is shown for `category`: its first text. With `diagnose` set, outside a
    // downloaded file, the diagnosis starts and the text says it is checking.
    QString cardOpened(PlaybackErrorCategory category, bool diagnose, bool playsDownload);
    // Another card or an in-place switch: every running diagnosis is stale.
    void cardShown() { ++state_->generation; }

    const MediaItemPtr& diagnosedItem() const { return item_; }
    int generation() const { return state_->generation; }

private:
    // Held weakly by the running diagnoses: a result that comes after this object went is dropped.
    struct State {
        int generation = 0;
        Callbacks callbacks;
    };
    void run(int generation, PlaybackErrorCategory category);

    MediaItemPtr item_;
    PlaybackUrls* playback_;
    const AppTexts& texts_;
    QPointer<QObject> context_;
    std::shared_ptr<State> state_;
};

// The failure's category as the diagnosis takes it.
PlaybackFailureHint playbackFailureHint(PlaybackErrorCategory category);

}  // namespace oxlen
