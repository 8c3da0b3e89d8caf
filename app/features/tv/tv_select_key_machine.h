#pragma once

// The press machine of a TV-style control for QML: fed every key event of the control, it answers
// whether the event is consumed and which action runs.

#include "core/services/tv/tv_select_keys.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace oxlen {

class TvSelectKeyMachine : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Action { None, Select, LongPress, Ignored };
    Q_ENUM(Action)

    using QObject::QObject;

    // `press` false for a release; X11 marks both halves of a held key's pairs `autoRepeat`.
    // Ignored: the event is not consumed; else it is, and the action (if any) runs.
    Q_INVOKABLE int feed(int key, bool press, bool autoRepeat, bool hasSelect, bool hasLongPress);
    Q_INVOKABLE void focusLost() { keys_.focusLost(); }

private:
    TvSelectKeys keys_;
};

}  // namespace oxlen
