#pragma once

#include "core/services/app/demo_source.h"

namespace oxlen::test {

// Sets the demo playlist's host for one test and puts the build's own back afterwards.
class ScopedDemoHost {
public:
    explicit ScopedDemoHost(const QString& host = QStringLiteral("demo.oxlen.test")) : previous_(demoSourceHost()) {
        setDemoSourceHost(host);
    }
    ~ScopedDemoHost() { setDemoSourceHost(previous_); }
    ScopedDemoHost(const ScopedDemoHost&) = delete;
    ScopedDemoHost& operator=(const ScopedDemoHost&) = delete;

private:
    QString previous_;
};

}  // namespace oxlen::test
