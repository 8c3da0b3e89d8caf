#pragma once

#include "l10n/app_texts.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

namespace oxlen {

class Clock;

// The display formatting functions for QML, in the language of an AppTexts object. Numbers come
// as JavaScript numbers (reals); one that no 64-bit integer holds reads as 0. A binding follows the
// language by also reading `language`.
class DisplayFormat final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    // `texts` may go first (the texts are English then); `clock` must outlive this object.
    DisplayFormat(const AppTexts& texts, const Clock& clock, QObject* parent = nullptr);

    QString language() const;

    Q_INVOKABLE QString formatDurationShort(double seconds) const;
    Q_INVOKABLE double parseDurationSeconds(const QString& text) const;
    // Relative to the clock's now.
    Q_INVOKABLE QString formatRelative(const QDateTime& moment) const;
    Q_INVOKABLE QString formatBytes(double bytes) const;
    Q_INVOKABLE QString formatStorage(double bytes) const;
    Q_INVOKABLE QString formatPercent(double fraction) const;
    Q_INVOKABLE QString formatPlaybackRate(double rate) const;
    Q_INVOKABLE QString displayName(const QString& name) const;
    Q_INVOKABLE QString displayGroup(const QString& group) const;
    Q_INVOKABLE QString displayGroupUpper(const QString& group) const;
    Q_INVOKABLE QString displaySeason(const QString& label) const;
    Q_INVOKABLE QString upperForLocale(const QString& text) const;
    Q_INVOKABLE QString upperBrand(const QString& text) const;
    Q_INVOKABLE QString desktopCleanTitle(const QString& title) const;
    Q_INVOKABLE QString desktopInitial(const QString& title) const;
    // The two colours of desktopToneFor.
    Q_INVOKABLE QColor desktopToneLight(const QString& text) const;
    Q_INVOKABLE QColor desktopToneDark(const QString& text) const;

Q_SIGNALS:
    void languageChanged();

private:
    const AppLocalizations& l10n() const;

    QPointer<const AppTexts> texts_;
    const Clock& clock_;
};

}  // namespace oxlen
