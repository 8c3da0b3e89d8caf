#pragma once

// The user settings in memory for the whole run. A change is applied at once and told to the
// listeners, then saved; a refused save puts the earlier value back (unless a later change of the
// same setting was made meanwhile), tells the listeners again and fails the caller with the save's
// error. Saves run on a later turn of the event loop, so quick changes overlap as they would with
// any pending write. UI thread only.

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace oxlen {

class LocalStore;

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark"; and back, any other text giving dark.
QString themeModeText(ThemeMode mode);
ThemeMode themeModeFromText(const QString& text);

struct SettingsCallbacks {
    std::function<void()> notify;
    std::function<void(int hours)> onAutoRefreshInterval;
    std::function<void(bool wifiOnly)> onWifiOnlyDownload;
    std::function<void(bool enabled)> onCrashReporting;
};

// The stored values as start-up reads them.
struct LoadedSettings {
    bool autoNextEpisode = false;
    int autoRefreshInterval = 0;
    bool backgroundAudio = false;
    bool crashReportingEnabled = true;
    QString language;
    int maxConcurrentDownloads = 2;
    double playbackRate = 1.0;  // not kept
    QString resumePreference = QStringLiteral("ask");
    double subtitleFontSize = 40.0;
    QString theme = QStringLiteral("dark");
    QString videoOutput = QStringLiteral("auto");
    bool wifiOnlyDownload = false;
};

class SettingsController {
public:
    SettingsController(LocalStore& store, SettingsCallbacks callbacks, QObject* context);

    // Sets every value at once, without saving or notifying.
    void applyLoaded(const LoadedSettings& loaded);

    // Completes when every save queued so far, and any queued while it waits, has ended (failed or
    // not): the quit waits for it.
    QFuture<void> pendingSaves();

    QFuture<void> setTheme(ThemeMode mode);
    QFuture<void> setLanguage(const QString& code);
    QFuture<void> setResumePreference(const QString& preference);
    QFuture<void> setAutoNextEpisode(bool on);
    QFuture<void> setWifiOnlyDownload(bool on);
    QFuture<void> setAutoRefreshInterval(int hours);
    QFuture<void> setSubtitleFontSize(double size);
    QFuture<void> setCrashReportingEnabled(bool on);

    ThemeMode themeMode() const { return themeMode_; }
    const QString& languageCode() const { return languageCode_; }
    const QString& resumePreference() const { return resumePreference_; }
    bool autoNextEpisode() const { return autoNextEpisode_; }
    bool wifiOnlyDownload() const { return wifiOnlyDownload_; }
    int autoRefreshInterval() const { return autoRefreshInterval_; }
    double subtitleFontSize() const { return subtitleFontSize_; }
    bool crashReportingEnabled() const { return crashReportingEnabled_; }
    int maxConcurrentDownloads() const { return maxConcurrentDownloads_; }
    const QString& videoOutput() const { return videoOutput_; }
    bool backgroundAudio() const { return backgroundAudio_; }

    static QString normalizeResumePreference(const QString& preference);
    static int normalizeAutoRefreshInterval(int hours);
    static double normalizeSubtitleFontSize(double size);

private:
    // A setting saved in order after every earlier save of it, with what is really stored.
    struct Chain {
        int changes = 0;
        std::optional<QString> lastStored;
        QFuture<void> tail;
    };

    void notify() const;
    QFuture<void> tracked(QFuture<void> save);
    // Runs `save` on a later turn of the loop; its exception fails the result.
    QFuture<void> saveLater(std::function<void()> save);
    QFuture<void> chained(Chain& chain, std::function<void()> save, QString stored, std::function<void()> rollBack);
    template <class T>
    QFuture<void> optimistic(T& field, T value, std::function<void()> save, std::function<void()> onSaved,
                             int* counter);

    LocalStore& store_;
    SettingsCallbacks callbacks_;
    QObject* context_;

    ThemeMode themeMode_ = ThemeMode::dark;
    QString languageCode_;
    QString resumePreference_ = QStringLiteral("ask");
    bool autoNextEpisode_ = false;
    bool wifiOnlyDownload_ = false;
    int autoRefreshInterval_ = 0;
    double subtitleFontSize_ = 40.0;
    bool crashReportingEnabled_ = true;
    int maxConcurrentDownloads_ = 2;
    QString videoOutput_ = QStringLiteral("auto");
    bool backgroundAudio_ = false;

    Chain theme_;
    Chain language_;
    std::vector<QFuture<void>> pending_;
    int subtitleChanges_ = 0;
    int crashChanges_ = 0;
    int resumeChanges_ = 0;
    int autoNextChanges_ = 0;
    int wifiChanges_ = 0;
    int intervalChanges_ = 0;
};

}  // namespace oxlen
