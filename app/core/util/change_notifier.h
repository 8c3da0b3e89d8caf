#pragma once

#include <QObject>

namespace oxlen {

// A change notifier: listeners connect to `changed` and ask again for what they show.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

}  // namespace oxlen
