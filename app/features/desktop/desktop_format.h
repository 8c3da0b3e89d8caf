#pragma once

// The display formatting that the desktop's building blocks need before a view hands them its
// formatter: pure functions of their arguments, for QML.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace oxlen {

class DesktopFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // `text` in capitals as the language writes them (Turkish: i becomes İ).
    Q_INVOKABLE QString upperForLocale(const QString& text, const QString& language) const;
};

}  // namespace oxlen
