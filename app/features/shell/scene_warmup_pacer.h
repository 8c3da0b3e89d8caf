#pragma once

// Paces a warm-up drawn under the boot screen: `step` counts the frames on the screen since the
// pacer's first frame, one at a time, so that what each step shows is drawn in a frame of its
// own. The first step is made, and its frame synchronised, as soon as the pacer's first frame has
// been synchronised: that frame is then drawn while the event loop goes on (the turn that follows
// the boot screen's first frame is a long one). Once `step` has passed `steps` the pacer reports
// `done`.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include <atomic>
#include <memory>

namespace oxlen {

class SceneWarmupPacer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)
    Q_PROPERTY(bool done READ done NOTIFY stepChanged)
public:
    explicit SceneWarmupPacer(QQuickItem* parent = nullptr);
    ~SceneWarmupPacer() override;

    int step() const { return step_; }
    int steps() const { return steps_; }
    void setSteps(int steps);
    bool done() const { return step_ > steps_; }

Q_SIGNALS:
    void stepChanged();
    void stepsChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);
    void begin();
    void frameSwapped();

    QMetaObject::Connection swapped_;
    QMetaObject::Connection drawn_;
    int step_ = 0;
    int steps_ = 1;
    bool begun_ = false;
    // Render thread: the step of the frame last synchronised (the event loop waiting), then of the
    // frame last swapped (read on the event loop). Shared with the window's connection, which may
    // outlive the pacer by a frame.
    struct Frames {
        std::atomic<int> synced = 0;
        std::atomic<int> swapped = 0;
    };
    std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
};

}  // namespace oxlen
