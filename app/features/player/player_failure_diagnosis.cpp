/*
 * Supplies a failure card's first text and, where a diagnosis is possible, starts one and later
 * replaces that text. cardOpened() raises the generation and run() carries that number into the
 * continuation, which compares it with the current one. The generation and callbacks live in a
 * shared State that the continuation holds weakly, so neither a newer card nor the end of this
 * object needs to cancel anything.
 */
#include "features/player/player_failure_diagnosis.h"

#include "core/services/app/playback_urls.h"
#include "core/services/playback/player_http_headers.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "features/player/playback_diagnosis_message.h"
#include "features/player/player_session.h"
#include "l10n/app_texts.h"

namespace oxlen {

namespace {

net::HttpHeaders probeHeaders(const MediaHeaders& headers) {
    net::HttpHeaders sent;
    // Headers that isSendableHeader() refuses are left out of the probe instead of failing it.
    for (const auto& [name, value] : headers)
        if (isSendableHeader(name, value)) sent.append({name.toUtf8(), value.toUtf8()});
    return sent;
}

}  // namespace

PlaybackFailureHint playbackFailureHint(PlaybackErrorCategory category) {
    switch (category) {
        case PlaybackErrorCategory::unavailable: return PlaybackFailureHint::unavailable;
        case PlaybackErrorCategory::unsupported: return PlaybackFailureHint::unsupported;
        default: return PlaybackFailureHint::other;
    }
}

PlayerFailureDiagnosis::PlayerFailureDiagnosis(MediaItemPtr diagnosedItem, PlaybackUrls* playback,
                                               const AppTexts& texts, Callbacks callbacks, QObject* context)
    : item_(std::move(diagnosedItem)),
      playback_(playback),
      texts_(texts),
      context_(context),
      state_(std::make_shared<State>(State{0, std::move(callbacks)})) {}

QString PlayerFailureDiagnosis::cardOpened(PlaybackErrorCategory category, bool diagnose, bool playsDownload) {
    // Must come before run(), which captures the raised generation as the one belonging to this
    // card.
    cardShown();
    // With no diagnosis to wait for, the category's message is final and is returned directly.
    if (!diagnose || playsDownload || !playback_ || !item_ || !context_)
        return playbackErrorMessage(category, texts_.localizations());
    run(state_->generation, category);
    return texts_.localizations().playerDiagnosing();
}

void PlayerFailureDiagnosis::run(int generation, PlaybackErrorCategory category) {
    QFuture<PlaybackDiagnosis> diagnosed;
    try {
        diagnosed = playback_->diagnosePlayback(item_, playbackFailureHint(category),
                                                probeHeaders(playerHttpHeaders(item_->httpHeaders())));
    } catch (...) {
        // A call that throws is turned into a finished result, so it takes the same path as a
        // diagnosis that fails later.
        diagnosed = readyFuture(PlaybackDiagnosis{PlaybackIssue::unknown});
    }
    // Always a later turn: the card's first text is in place before any result.
    const AppTexts& texts = texts_;
    thenOn(diagnosed, context_.data(),
           [weak = std::weak_ptr<State>(state_), &texts, generation, category](QFuture<PlaybackDiagnosis> done) {
               guarded([&] {
                   const std::shared_ptr<State> state = weak.lock();
                   if (!state) return;
                   PlaybackDiagnosis diagnosis;
                   try {
                       diagnosis = done.result();
                   } catch (...) {
                       diagnosis = PlaybackDiagnosis{PlaybackIssue::unknown};
                   }
                   // This reference stays valid even if a callback destroys the owner, because the
                   // local `state` keeps the structure alive.
                   const Callbacks& callbacks = state->callbacks;
                   // A diagnosis started for generation 3 is dropped once another card has made it
                   // 4. A missing canShowResult counts as a refusal.
                   if (generation != state->generation || !callbacks.canShowResult || !callbacks.canShowResult())
                       return;
                   qCInfo(logPlayback).noquote() << "playback diagnosed:" << playbackIssueName(diagnosis.issue);
                   if (callbacks.showResult)
                       callbacks.showResult(playbackDiagnosisMessage(diagnosis, category, texts.localizations()));
               });
           });
}

}  // namespace oxlen
