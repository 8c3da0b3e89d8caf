#pragma once

// The reset of all data: back to a first start, with no source, catalog, watch state, lists,
// downloads or artwork, and everything stored cleared except the settings. While it runs every
// store refuses the commits of older work. Every step runs whatever failed before; the first
// failure is the result, after the final notification. UI thread only.

#include <QFuture>
#include <QObject>

namespace oxlen {

class AppCore;

class DataReset {
public:
    // `core` must outlive this.
    explicit DataReset(AppCore& core);
    DataReset(const DataReset&) = delete;
    DataReset& operator=(const DataReset&) = delete;

    QFuture<void> reset();

private:
    AppCore& c_;
    QObject context_;
};

}  // namespace oxlen
