#pragma once

// The process's local time zone for the life of the object (TZ and tzset); the previous one comes
// back afterwards.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace oxlen::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray old_;
    bool had_;
};

}  // namespace oxlen::test
