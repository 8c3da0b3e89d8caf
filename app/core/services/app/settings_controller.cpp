/*
 * Holds the user's settings in memory and writes each change to the store a little later. A setter
 * changes the field and notifies at once, then the save runs in a continuation on context_; if it
 * throws, the field is restored, unless a newer change of the same setting exists, and the
 * returned future fails. Theme and language saves queue behind their own earlier ones and roll
 * back to the last stored value; the other settings go through optimistic, which rolls back to the
 * value before the change. Saves are also listed in pending_ for pendingSaves to wait on.
 */
#include "core/services/app/settings_controller.h"

#include "core/services/storage/local_store.h"
#include "core/util/async.h"

#include <cmath>

namespace oxlen {

QString themeModeText(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::system: return QStringLiteral("system");
        case ThemeMode::light: return QStringLiteral("light");
        case ThemeMode::dark: break;
    }
    return QStringLiteral("dark");
}

ThemeMode themeModeFromText(const QString& text) {
    if (text == u"light") return ThemeMode::light;
    if (text == u"system") return ThemeMode::system;
    return ThemeMode::dark;
}

SettingsController::SettingsController(LocalStore& store, SettingsCallbacks callbacks, QObject* context)
    : store_(store),
      callbacks_(std::move(callbacks)),
      context_(context),
      languageCode_(LocalStore::systemLanguageCode()) {
    // Each chain starts with a finished future, so its first save has something to follow.
    theme_.tail = doneFuture();
    language_.tail = theme_.tail;
}

QString SettingsController::normalizeResumePreference(const QString& preference) {
    return preference == u"always" || preference == u"never" ? preference : QStringLiteral("ask");
}

// Only 6, 12 and 24 are kept; 8 or a negative number becomes 0.
int SettingsController::normalizeAutoRefreshInterval(int hours) {
    return hours == 6 || hours == 12 || hours == 24 ? hours : 0;
}

double SettingsController::normalizeSubtitleFontSize(double size) {
    return LocalStore::normalizeSubtitleFontSize(PreferenceValue(size));
}

// Writes the fields only: nothing is saved, no callback runs and listeners are not notified.
void SettingsController::applyLoaded(const LoadedSettings& loaded) {
    autoNextEpisode_ = loaded.autoNextEpisode;
    autoRefreshInterval_ = loaded.autoRefreshInterval;
    backgroundAudio_ = loaded.backgroundAudio;
    crashReportingEnabled_ = loaded.crashReportingEnabled;
    languageCode_ = loaded.language;
    maxConcurrentDownloads_ = loaded.maxConcurrentDownloads;
    resumePreference_ = loaded.resumePreference;
    subtitleFontSize_ = loaded.subtitleFontSize;
    themeMode_ = themeModeFromText(loaded.theme);
    videoOutput_ = LocalStore::normalizeVideoOutput(PreferenceValue(loaded.videoOutput));
    wifiOnlyDownload_ = loaded.wifiOnlyDownload;
}

void SettingsController::notify() const {
    if (callbacks_.notify) callbacks_.notify();
}

QFuture<void> SettingsController::tracked(QFuture<void> save) {
    // Finished saves are dropped here so that the list does not grow with every change.
    std::erase_if(pending_, [](const QFuture<void>& f) { return f.isFinished(); });
    pending_.push_back(save);
    return save;
}

QFuture<void> SettingsController::pendingSaves() {
    std::erase_if(pending_, [](const QFuture<void>& f) { return f.isFinished(); });
    if (pending_.empty()) return doneFuture();
    // Waits for one save, then looks again, which also catches saves added meanwhile. The result
    // is not read, so a failed save does not end the wait.
    return thenOn(pending_.front(), context_, [this](QFuture<void>) { return pendingSaves(); });
}

// The save runs after a yield to the loop, not inside the setter's call, and an exception it
// throws ends up in the tracked future.
QFuture<void> SettingsController::saveLater(std::function<void()> save) {
    return tracked(thenOn(yieldToLoop(context_), context_, [save = std::move(save)](QFuture<void>) { save(); }));
}

template <class T>
QFuture<void> SettingsController::optimistic(T& field, T value, std::function<void()> save,
                                             std::function<void()> onSaved, int* counter) {
    const T previous = field;
    // The number identifies this change. Going from A to B to C with the counter at 0, a failed
    // save of B finds it at 2 while its own number is 1, and C stays.
    const int change = ++*counter;
    field = value;
    notify();
    return thenOn(saveLater(std::move(save)), context_,
                  [this, &field, previous, change, counter, onSaved = std::move(onSaved)](QFuture<void> done) {
                      try {
                          done.waitForFinished();
                      } catch (...) {
                          // A newer change of the same setting keeps its value.
                          if (*counter == change) {
                              field = previous;
                              notify();
                          }
                          throw;
                      }
                      // Runs after a successful save even when a newer change has already replaced
                      // the value.
                      if (onSaved) onSaved();
                  });
}

QFuture<void> SettingsController::chained(Chain& chain, std::function<void()> save, QString stored,
                                          std::function<void()> rollBack) {
    // The setter has already raised the count, so this is the number of its own change.
    const int change = chain.changes;
    // After every earlier save of this setting, failed or not.
    QFuture<void> step = tracked(thenOn(chain.tail, context_, [&chain, save = std::move(save), stored](QFuture<void>) {
        save();
        // Reached only when the save did not throw, so a rollback returns to a value that was
        // really stored.
        chain.lastStored = stored;
    }));
    chain.tail = step;
    return thenOn(step, context_, [this, &chain, change, rollBack = std::move(rollBack)](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            // With dark stored, light and then system are chosen: if light fails nothing is undone
            // here, and if system fails too the theme returns to dark. Had light been saved, it
            // would return to light.
            if (chain.changes == change) {
                rollBack();
                notify();
            }
            throw;
        }
    });
}

QFuture<void> SettingsController::setTheme(ThemeMode mode) {
    ++theme_.changes;
    // Must come before the field changes: the first call records the value in effect until then as
    // the stored one.
    if (!theme_.lastStored) theme_.lastStored = themeModeText(themeMode_);
    themeMode_ = mode;
    notify();
    const QString text = themeModeText(mode);
    return chained(
        theme_, [this, text] { store_.saveTheme(text); }, text,
        [this] { themeMode_ = themeModeFromText(theme_.lastStored.value_or(QString())); });
}

QFuture<void> SettingsController::setLanguage(const QString& code) {
    ++language_.changes;
    if (!language_.lastStored) language_.lastStored = languageCode_;
    languageCode_ = code;
    notify();
    return chained(
        language_, [this, code] { store_.saveLanguage(code); }, code,
        [this] { languageCode_ = language_.lastStored.value_or(QString()); });
}

QFuture<void> SettingsController::setResumePreference(const QString& preference) {
    const QString value = normalizeResumePreference(preference);
    return optimistic(
        resumePreference_, value, [this, value] { store_.saveResumePreference(value); }, {}, &resumeChanges_);
}

QFuture<void> SettingsController::setAutoNextEpisode(bool on) {
    return optimistic(
        autoNextEpisode_, on, [this, on] { store_.saveAutoNextEpisode(on); }, {}, &autoNextChanges_);
}

QFuture<void> SettingsController::setWifiOnlyDownload(bool on) {
    return optimistic(
        wifiOnlyDownload_, on, [this, on] { store_.saveWifiOnlyDownload(on); },
        [this, on] {
            if (callbacks_.onWifiOnlyDownload) callbacks_.onWifiOnlyDownload(on);
        },
        &wifiChanges_);
}

QFuture<void> SettingsController::setAutoRefreshInterval(int hours) {
    const int value = normalizeAutoRefreshInterval(hours);
    return optimistic(
        autoRefreshInterval_, value, [this, value] { store_.saveAutoRefreshInterval(value); },
        [this, value] {
            if (callbacks_.onAutoRefreshInterval) callbacks_.onAutoRefreshInterval(value);
            notify();
        },
        &intervalChanges_);
}

QFuture<void> SettingsController::setSubtitleFontSize(double size) {
    const double value = normalizeSubtitleFontSize(size);
    return optimistic(
        subtitleFontSize_, value, [this, value] { store_.saveSubtitleFontSize(value); }, {}, &subtitleChanges_);
}

QFuture<void> SettingsController::setCrashReportingEnabled(bool on) {
    // Reads the field when it runs, not the requested value, so after a failed save it reports the
    // restored one.
    auto tell = [this] {
        if (callbacks_.onCrashReporting) callbacks_.onCrashReporting(crashReportingEnabled_);
    };
    QFuture<void> saved = optimistic(
        crashReportingEnabled_, on, [this, on] { store_.saveCrashReportingEnabled(on); }, tell, &crashChanges_);
    // On failure too, with the value in effect after the rollback.
    return thenOn(saved, context_, [tell](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            tell();
            throw;
        }
    });
}

}  // namespace oxlen
