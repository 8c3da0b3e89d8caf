/*
 * Runs an add as a chain: first with the duplicate check on, then, if an equal source is reported,
 * a question whose answer leads to a second add, a switch or a stop. Failures travel on through
 * the returned future, because a continuation that reads a failed result rethrows it.
 */
#include "features/onboarding/source_duplicate_resolution.h"

#include "core/util/async.h"
#include "l10n/app_localizations.h"

namespace oxlen {

std::optional<QString> sourceSwitchRefusal(const AppLocalizations& l10n, SourceSwitchResult result) {
    switch (result) {
        case SourceSwitchResult::switched:
        case SourceSwitchResult::alreadyActive: return std::nullopt;
        case SourceSwitchResult::downloadsActive: return l10n.sourceSwitchDownloadsActive();
        case SourceSwitchResult::busy: return l10n.sourceOperationBusy();
        case SourceSwitchResult::failed:
        // Both share the general sentence after the switch.
        case SourceSwitchResult::notFound: break;
    }
    return l10n.operationFailed();
}

QFuture<bool> addSourceResolvingDuplicate(QObject* context, SourceAddAction action, DuplicateResolution how) {
    // False keeps the check on, which is what can raise the duplicate exception.
    QFuture<void> first = attempt([&] { return action(false); });
    return thenOn(first, context, [context, action, how](QFuture<void> done) -> QFuture<bool> {
        DuplicateSource duplicate;
        try {
            // Rethrows the add's failure. Only the duplicate is caught here; the rest ends up in
            // the returned future.
            done.waitForFinished();
            return readyFuture(true);
        } catch (const SourceAlreadyAddedException& e) {
            duplicate = e;
        }
        // With the view gone there is nobody to ask, so nothing is added.
        if (!how.mounted()) return readyFuture(false);
        const QString savedId = duplicate->profileId();
        QFuture<SourceDuplicateChoice> asked = attempt([&] { return how.ask(duplicate->passwordDiffers()); });
        return thenOn(asked, context, [context, action, how, savedId](QFuture<SourceDuplicateChoice> answer) {
            switch (answer.result()) {
                case SourceDuplicateChoice::cancel: return readyFuture(false);
                case SourceDuplicateChoice::addAnyway:
                    // The same action runs a second time, so it must be repeatable.
                    return thenOn(attempt([&] { return action(true); }), context, [](QFuture<void> added) {
                        added.waitForFinished();
                        return true;
                    });
                case SourceDuplicateChoice::switchTo: break;
            }
            QFuture<SourceSwitchResult> switched = attempt([&] { return how.switchTo(savedId); });
            return thenOn(switched, context, [how](QFuture<SourceSwitchResult> result) {
                const std::optional<QString> refusal = sourceSwitchRefusal(*how.l10n, result.result());
                if (!refusal) return true;
                // A refusal gives false even when no view is left to show it.
                if (how.mounted()) how.showError(*refusal);
                return false;
            });
        });
    });
}

}  // namespace oxlen
