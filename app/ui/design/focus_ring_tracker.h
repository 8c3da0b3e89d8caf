#pragma once

// What the focus ring layer draws: the rectangle of the control that has the keyboard focus, in
// the layer's coordinates, and only while the user navigates with the keyboard (Tab or an arrow
// key turns that on, a mouse press or move turns it off). No ring for text fields, for controls
// inside an OwnFocusIndicator or a fully transparent parent, or for rectangles larger than 12 %
// of the layer or taller than 60 % of it. After each focus change the rectangle is followed for
// 600 ms, so a control that scrolls into view keeps its ring.

#include "ui/design/frame_ticker.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

#include <chrono>
#include <memory>
#include <optional>

class QQuickWindow;

namespace oxlen {

class FocusRingTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* layer READ layer WRITE setLayer NOTIFY layerChanged)
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)
    Q_PROPERTY(bool ringVisible READ ringVisible NOTIFY ringChanged)
    Q_PROPERTY(QRectF ringRect READ ringRect NOTIFY ringChanged)
public:
    static constexpr std::chrono::microseconds kFollow{600'000};
    static constexpr double kMaxAreaShare = 0.12;
    static constexpr double kMaxHeightShare = 0.60;

    explicit FocusRingTracker(QObject* parent = nullptr);
    FocusRingTracker(FrameTickers& tickers, QObject* parent = nullptr);
    ~FocusRingTracker() override;

    QQuickItem* layer() const { return layer_; }
    void setLayer(QQuickItem* layer);
    bool keyboardMode() const { return keyboardMode_; }
    bool ringVisible() const { return ring_.has_value(); }
    QRectF ringRect() const { return ring_.value_or(QRectF()); }
    bool isFollowing() const { return ticker_->isActive(); }

    // The keys that show the ring: Tab (either way) and the arrows.
    static bool isNavigationKey(int key);
    // The ring's rectangle for the window's focus now, or none.
    std::optional<QRectF> focusRect() const;

Q_SIGNALS:
    void layerChanged();
    void keyboardModeChanged();
    void ringChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachTo(QQuickWindow* window);
    void track();
    void updateRing();
    bool neverDrawn() const;
    void setKeyboardMode(bool on);

    QPointer<QQuickItem> layer_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    std::unique_ptr<FrameTicker> ticker_;
    bool keyboardMode_ = false;
    std::optional<QRectF> ring_;
};

}  // namespace oxlen
