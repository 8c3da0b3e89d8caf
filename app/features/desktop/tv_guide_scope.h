#pragma once

// The guide of the views below an item: a marker in the visual tree holding one guide service
// that it does not own (the desktop shell owns the one it makes). A scope without a service
// stands for none: the lookup goes on above it. `TvGuideScope.of(item)` answers the nearest
// scope's service, or the empty guide when there is none; `maybeOf` the service or null. QML
// views read the attached `TvGuideScope.service` (null: no guide), which tells a change when the
// item is placed elsewhere or the scope it found is given another service. UI thread only.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace oxlen {

class TvGuide;
class TvGuideScope;
class TvGuideService;

class TvGuideScopeLookup : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* service READ service NOTIFY serviceChanged)
public:
    explicit TvGuideScopeLookup(QObject* attachee);

    QObject* service();

Q_SIGNALS:
    void serviceChanged();

private:
    void follow(QList<TvGuideScope*> scopes);

    QList<QPointer<TvGuideScope>> followed_;
    QList<QMetaObject::Connection> followedChanges_;
};

class TvGuideScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(oxlen::TvGuideScopeLookup)
    // A TvGuideService, or null.
    Q_PROPERTY(QObject* service READ service WRITE setService NOTIFY serviceChanged)
public:
    explicit TvGuideScope(QQuickItem* parent = nullptr) : QQuickItem(parent) {}

    QObject* service() const;
    void setService(QObject* service);
    TvGuideService* guideService() const;

    // The nearest scope holding a service that encloses `item` (the item itself counts), up the
    // visual tree or, for an item not placed yet, through the objects that made it; or null.
    static TvGuideScope* enclosing(const QObject* item);
    static TvGuideService* maybeOf(const QObject* item);
    // That scope's service, or the empty guide.
    static TvGuide& of(const QObject* item);

    static TvGuideScopeLookup* qmlAttachedProperties(QObject* attachee) { return new TvGuideScopeLookup(attachee); }

Q_SIGNALS:
    void serviceChanged();

private:
    QPointer<QObject> service_;  // a TvGuideService
};

}  // namespace oxlen
