#pragma once

// What the artwork fallback of the desktop tiles draws from a title: its two tone colours, its
// letter and its cleaned caption. Pure functions, for QML.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace oxlen {

class DesktopArtFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor toneLight(const QString& title) const;
    Q_INVOKABLE QColor toneDark(const QString& title) const;
    Q_INVOKABLE QString initial(const QString& title) const;
    Q_INVOKABLE QString cleanTitle(const QString& title) const;
};

}  // namespace oxlen
