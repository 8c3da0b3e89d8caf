#pragma once

// The channel tile's texts and colours for QML: pure functions of their arguments.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace oxlen {

class TvFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString monogramInitials(const QString& label, const QString& language) const;
    Q_INVOKABLE QColor monogramTopLeft(const QString& label) const;
    Q_INVOKABLE QColor monogramBottomRight(const QString& label) const;
    // round((width - 6) x pixel ratio): the logo's decode width.
    Q_INVOKABLE int logoDecodeWidth(double width, double pixelRatio) const;
    // The category bar's split: how many of `groups` (display labels) fit after `fixed`, each chip
    // measured in `font` (the chip's, medium 12 px) plus its 22 px of padding, lazily.
    Q_INVOKABLE int categorySplit(const QStringList& fixed, const QStringList& groups, double available,
                                  const QFont& font) const;
};

}  // namespace oxlen
