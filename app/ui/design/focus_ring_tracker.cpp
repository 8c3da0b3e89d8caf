/*
 * Watches a window's input and focus to decide whether a ring is shown and where. Input events set
 * or clear keyboard mode; key events and focus changes call track(), which computes the rectangle
 * at once and keeps recomputing it on a frame ticker for a limited time. Each path ends in
 * updateRing(), which stores the result of focusRect() and signals only differences. The layer
 * supplies both the window to watch and the coordinate system.
 */
#include "ui/design/focus_ring_tracker.h"

#include "core/util/async.h"
#include "ui/design/own_focus_indicator.h"
#include "ui/design/ui_environment.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace oxlen {

namespace {

// Some ancestor (or the item) is an editable text holding the focus.
bool isTextField(const QQuickItem* item) {
    // Matches by class name because Qt's text item classes are private. The walk upwards also
    // covers focus on a child inside the editor.
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if ((i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit")) && i->hasActiveFocus()) return true;
    }
    return false;
}

bool underOwnIndicator(const QQuickItem* item) {
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (qobject_cast<const OwnFocusIndicator*>(i)) return true;
    }
    return false;
}

// Hidden or at opacity 0 somewhere between the item and the layer.
bool isTransparent(const QQuickItem* item, const QQuickItem* layer) {
    // Opacity is stored per item and not inherited, so each ancestor has to be asked. The layer
    // itself is not tested.
    for (const QQuickItem* i = item; i && i != layer; i = i->parentItem()) {
        if (i->opacity() == 0.0 || !i->isVisible()) return true;
    }
    return false;
}

}  // namespace

FocusRingTracker::FocusRingTracker(QObject* parent)
    : FocusRingTracker(UiEnvironment::current().frameTickers(), parent) {}

FocusRingTracker::FocusRingTracker(FrameTickers& tickers, QObject* parent) : QObject(parent), ticker_(tickers.make()) {}

FocusRingTracker::~FocusRingTracker() {
    // window_ is a QPointer, so it is null here if the window went first.
    if (window_) window_->removeEventFilter(this);
}

void FocusRingTracker::setLayer(QQuickItem* layer) {
    if (layer_ == layer) return;
    // Drops the old layer's connections, so its resizes and window changes no longer reach this
    // tracker.
    if (layer_) disconnect(layer_, nullptr, this, nullptr);
    layer_ = layer;
    if (layer_) {
        connect(layer_, &QQuickItem::windowChanged, this, [this](QQuickWindow* w) { attachTo(w); });
        connect(layer_, &QQuickItem::widthChanged, this, [this] { updateRing(); });
        connect(layer_, &QQuickItem::heightChanged, this, [this] { updateRing(); });
    }
    attachTo(layer_ ? layer_->window() : nullptr);
    Q_EMIT layerChanged();
}

void FocusRingTracker::attachTo(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) {
        window_->removeEventFilter(this);
        // The focus connection is kept by handle, so only this one is cut when the window changes.
        disconnect(focusConnection_);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        focusConnection_ =
            connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] { guarded([&] { track(); }); });
    }
    // Runs for a null window too, which clears a ring left from the previous one.
    track();
}

bool FocusRingTracker::isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: return true;
        default: return false;
    }
}

bool FocusRingTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    guarded([&] {
        switch (event->type()) {
            // The filter runs before the window handles the key, so focus may still be on the old
            // control; activeFocusItemChanged starts another track() once it moves. The mode is
            // set first because track() reads it.
            case QEvent::KeyPress:
                // Key down and repeat; the event goes on to the window either way.
                if (isNavigationKey(static_cast<QKeyEvent*>(event)->key())) setKeyboardMode(true);
                track();
                break;
            case QEvent::KeyRelease: track(); break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::HoverMove:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
                // Moves arrive in great numbers, so nothing is done unless the mode was on. A
                // follow still running finds no rectangle and ends on its own.
                if (keyboardMode_) {
                    setKeyboardMode(false);
                    updateRing();
                }
                break;
            default: break;
        }
    });
    // Returning false lets the window process every event as usual.
    return false;
}

void FocusRingTracker::setKeyboardMode(bool on) {
    if (keyboardMode_ == on) return;
    keyboardMode_ = on;
    Q_EMIT keyboardModeChanged();
}

// Tests only what movement or fading does not alter, so that track() can skip the ticker. Size and
// transparency are left to focusRect(), since they may change during the follow, as when a control
// fades in.
bool FocusRingTracker::neverDrawn() const {
    if (!keyboardMode_ || !window_) return true;
    QQuickItem* focus = window_->activeFocusItem();
    if (!focus || focus == window_->contentItem() || focus->isFocusScope()) return true;
    return underOwnIndicator(focus) || isTextField(focus);
}

void FocusRingTracker::track() {
    // Ends a follow in progress so that the new one runs its full 600 ms.
    ticker_->stop();
    if (!neverDrawn()) {
        ticker_->start([this](std::chrono::microseconds elapsed) {
            updateRing();
            if (elapsed >= kFollow) ticker_->stop();
        });
    }
    // Updates right away instead of waiting for the first tick, and hides the ring when no ticker
    // was started.
    updateRing();
}

std::optional<QRectF> FocusRingTracker::focusRect() const {
    if (!keyboardMode_ || !window_ || !layer_) return std::nullopt;
    QQuickItem* focus = window_->activeFocusItem();
    if (!focus || focus == window_->contentItem() || focus->isFocusScope()) return std::nullopt;
    // An empty layer has no area to measure the limits against.
    if (layer_->width() <= 0 || layer_->height() <= 0) return std::nullopt;
    if (underOwnIndicator(focus) || isTextField(focus) || isTransparent(focus, layer_)) return std::nullopt;
    const QRectF rect = focus->mapRectToItem(layer_, QRectF(0, 0, focus->width(), focus->height()));
    // Written as negated comparisons so that NaN edges are rejected along with empty rectangles.
    if (!(rect.left() < rect.right()) || !(rect.top() < rect.bottom())) return std::nullopt;
    const double layerArea = layer_->width() * layer_->height();
    // In a layer of 1000 by 500 the limit is 60000: a control of 200 by 100 passes, one of 400 by
    // 200 does not.
    if (rect.width() * rect.height() > kMaxAreaShare * layerArea) return std::nullopt;
    // Catches tall, narrow controls that pass the area test: in that layer 100 by 350 covers only
    // 35000 but exceeds the height limit of 300.
    if (rect.height() > kMaxHeightShare * layer_->height()) return std::nullopt;
    return rect;
}

void FocusRingTracker::updateRing() {
    std::optional<QRectF> rect;
    guarded([&] { rect = focusRect(); });
    // During a follow this runs on each tick, so an unchanged rectangle must not signal.
    if (rect == ring_) return;
    ring_ = rect;
    Q_EMIT ringChanged();
}

}  // namespace oxlen

#include "moc_focus_ring_tracker.cpp"
