#pragma once

// Runs the load of a past-programme list for a view that may go before the load ends: the loader
// gets a signal that completes when the result is no longer wanted, and only the result of the
// latest open is kept.

#include "core/services/tv/tv_track_option.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class TvPastPrograms : public QObject {
    Q_OBJECT
public:
    using Options = QList<TvTrackOption>;
    // Takes the cancel signal (completes when the load is no longer wanted).
    using Loader = std::function<QFuture<Options>(QFuture<void> cancelled)>;

    explicit TvPastPrograms(std::function<void()> onChanged, QObject* parent = nullptr);
    ~TvPastPrograms() override;

    // Starts a load; a failing loader gives an empty list.
    void open(const Loader& loader);
    // Abandons the load in progress and forgets the list; tells nothing.
    void close();
    // None while loading or closed.
    const std::optional<Options>& options() const { return options_; }

private:
    std::function<void()> onChanged_;
    qint64 generation_ = 0;
    std::shared_ptr<QPromise<void>> cancel_;
    std::optional<Options> options_;
};

}  // namespace oxlen
