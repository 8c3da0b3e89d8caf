#include "features/shell/scene_warmup_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QSGNode>

namespace oxlen {

SceneWarmupPacer::SceneWarmupPacer(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    // Made under an item already on a window: the scene change came before this class's own.
    if (window()) watch(window());
}

SceneWarmupPacer::~SceneWarmupPacer() {
    disconnect(swapped_);
    disconnect(drawn_);
}

void SceneWarmupPacer::setSteps(int steps) {
    if (steps == steps_) return;
    steps_ = steps;
    Q_EMIT stepsChanged();
    Q_EMIT stepChanged();
}

QSGNode* SceneWarmupPacer::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    // Render thread, the event loop waiting: the frame being made shows the current step.
    frames_->synced = step_;
    if (!begun_) QMetaObject::invokeMethod(this, &SceneWarmupPacer::begin, Qt::QueuedConnection);
    // A node that changes with each step: a frame that only synchronises a new step is drawn (and
    // swapped) even when the step shows nothing new.
    if (!node) return new QSGNode;
    node->markDirty(QSGNode::DirtyForceUpdate);
    return node;
}

void SceneWarmupPacer::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) watch(value.window);
}

void SceneWarmupPacer::watch(QQuickWindow* window) {
    disconnect(swapped_);
    disconnect(drawn_);
    if (!window) return;
    drawn_ = connect(
        window, &QQuickWindow::frameSwapped, window, [frames = frames_] { frames->swapped = frames->synced.load(); },
        Qt::DirectConnection);
    // Emitted on the render thread; taken on the event loop, after the frame is out.
    swapped_ =
        connect(window, &QQuickWindow::frameSwapped, this, &SceneWarmupPacer::frameSwapped, Qt::QueuedConnection);
}

void SceneWarmupPacer::begin() {
    if (begun_) return;
    begun_ = true;
    step_ = 1;
    Q_EMIT stepChanged();
    update();
    // Synchronised now: its frame is drawn while the turns that follow run.
    if (QQuickWindow* window = this->window(); window && window->isVisible()) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window, &request);
    }
}

void SceneWarmupPacer::frameSwapped() {
    if (!begun_ || done() || frames_->swapped < step_) return;
    ++step_;
    Q_EMIT stepChanged();
    if (done()) {
        disconnect(swapped_);
        disconnect(drawn_);
        return;
    }
    update();
}

}  // namespace oxlen

#include "moc_scene_warmup_pacer.cpp"
