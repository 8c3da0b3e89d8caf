#pragma once

// The screen orientations the application asks the platform for: portrait-up only while the
// layout is compact (the shorter side of the window below 600), every orientation otherwise. The
// policy asks again only when the window's size crosses that line, and not at all while a player
// screen is open (the player applies the orientations itself when it closes). On the desktop
// nothing turns: the platform only notes the request. UI thread only.

#include "core/services/playback/platform_bridges.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QSizeF>

#include <optional>
#include <vector>

namespace oxlen {

class AppState;

// Where the preferred orientations go; an empty list means every orientation.
class OrientationPlatform {
public:
    virtual ~OrientationPlatform() = default;
    virtual QFuture<void> setPreferredOrientations(const std::vector<ScreenOrientation>& orientations) = 0;
};

// The desktop's: nothing turns, the request is logged.
class DesktopOrientations final : public OrientationPlatform {
public:
    QFuture<void> setPreferredOrientations(const std::vector<ScreenOrientation>& orientations) override;
    static DesktopOrientations& instance();
};

// The shorter side is below 600 logical pixels.
bool isCompactPlayerLayout(QSizeF size);
// Portrait-up only when compact; otherwise none (every orientation).
std::vector<ScreenOrientation> appOrientationsFor(QSizeF size);
QFuture<void> applyAppOrientations(QSizeF size, OrientationPlatform& platform);

class OrientationPolicy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root item")
    // The window's size, bound by the view.
    Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
public:
    // Both must outlive this.
    OrientationPolicy(const AppState& state, OrientationPlatform& platform, QObject* parent = nullptr);

    QSizeF windowSize() const { return size_; }
    void setWindowSize(QSizeF size);
    // The compact flag last seen; none before a size with both sides above 0.
    std::optional<bool> lastCompact() const { return compact_; }

Q_SIGNALS:
    void windowSizeChanged();

private:
    const AppState& state_;
    OrientationPlatform& platform_;
    QSizeF size_;
    std::optional<bool> compact_;
};

}  // namespace oxlen
