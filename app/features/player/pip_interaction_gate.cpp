#include "features/player/pip_interaction_gate.h"

#include <QVBoxLayout>

namespace oxlen {

PipInteractionGate::PipInteractionGate(ObservableFlag& hidden, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    connect(&hidden, &ObservableFlag::changed, this, [this](bool value) { apply(value); });
    apply(hidden.value());
}

void PipInteractionGate::apply(bool hidden) {
    if (!child_) return;
    // A hidden widget keeps its state but is not drawn and takes neither pointer nor focus.
    child_->setVisible(!hidden);
}

}  // namespace oxlen

#include "moc_pip_interaction_gate.cpp"
