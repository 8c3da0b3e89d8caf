#pragma once

// Which section of the desktop settings page is selected: the navigation entry clicked last, or
// the section that the scrolling content shows. A click selects its section at once and starts a
// scroll to its card; while that scroll runs (and until the next scroll after it) the scroll-spy
// keeps still, so a short last section that cannot reach the top stays selected. Only the latest
// click's scroll ends the pause. The view measures and animates; this decides. UI thread only.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace oxlen {

class DesktopSettingsNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The sections' ids in display order.
    Q_PROPERTY(QStringList sectionIds READ sectionIds WRITE setSectionIds NOTIFY sectionIdsChanged)
    // The id chosen last (by a click or by scrolling); empty at the start.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY currentChanged)
    // The selected id while it names a section, else the first section's, else empty.
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool jumping READ jumping NOTIFY jumpingChanged)
public:
    // A card whose top is at most this far below the viewport's top counts as reached.
    static constexpr double kReachedDistance = 24;

    explicit DesktopSettingsNavigation(QObject* parent = nullptr);

    QStringList sectionIds() const { return sectionIds_; }
    void setSectionIds(const QStringList& ids);
    QString selectedId() const { return selectedId_; }
    QString current() const;
    bool jumping() const { return jumping_; }

    // A click on the entry of `id`: selects it at once. When its card is built, a scroll to it
    // begins: the answer is that scroll's serial (above 0), to hand to jumpEnded; 0 otherwise.
    Q_INVOKABLE int goTo(const QString& id, bool cardBuilt);
    // The scroll of a click has ended or failed: the scroll-spy resumes, unless a later click
    // started a scroll of its own.
    Q_INVOKABLE void jumpEnded(int serial);
    // The scroll-spy, on every change of the content's offset. `cardTops` gives, per section in
    // order, the distance from the viewport's top to its card's top (NaN for a card not laid out);
    // `offset` and `maxOffset` are the content's scroll position and range. Selects the last card
    // whose top has reached the area 24 px below the viewport's top, the last section at the end
    // of a content that scrolls, else the first; asks for the new entry to be revealed when the
    // selection changes.
    Q_INVOKABLE void sync(const QList<double>& cardTops, double offset, double maxOffset);

Q_SIGNALS:
    void sectionIdsChanged();
    void currentChanged();
    void jumpingChanged();
    // The scroll-spy selected `id`: its navigation entry should come into view.
    void revealRequested(const QString& id);

private:
    void select(const QString& id);
    void setJumping(bool jumping);

    QStringList sectionIds_;
    QString selectedId_;
    bool jumping_ = false;
    int jumpSerial_ = 0;
};

}  // namespace oxlen
