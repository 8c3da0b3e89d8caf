#pragma once

#include "core/services/playback/platform_bridges.h"

#include <QPointer>
#include <QWidget>

namespace oxlen {

// Keeps its child offstage while the flag is set (the mini window's layers): not drawn, no
// pointer events, no key focus; shown as usual otherwise.
class PipInteractionGate : public QWidget {
    Q_OBJECT
public:
    PipInteractionGate(ObservableFlag& hidden, QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    void apply(bool hidden);

    QPointer<QWidget> child_;
};

}  // namespace oxlen
