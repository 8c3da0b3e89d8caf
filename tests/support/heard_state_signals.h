/*
 * Listens to one AppState from construction on and appends a short name per emission, so a test
 * can compare the whole sequence at once.
 */
#pragma once

// Every domain signal of an AppState and its `changed`, by name, in the order they were heard.

#include "core/services/app/app_state.h"

#include <string>
#include <utility>
#include <vector>

namespace oxlen::test {

struct HeardStateSignals {
    explicit HeardStateSignals(const AppState& state) {
        const std::pair<const char*, void (AppState::*)()> signals[] = {
            {"source", &AppState::sourceChanged},
            {"catalog", &AppState::catalogChanged},
            {"watchState", &AppState::watchStateChanged},
            {"lists", &AppState::listsChanged},
            {"layout", &AppState::layoutChanged},
            {"downloads", &AppState::downloadsChanged},
            {"settings", &AppState::settingsChanged},
            {"operation", &AppState::operationChanged},
            {"changed", &AppState::changed},
        };
        // No context object is given, so the connections last as long as the state does: the
        // recorder must still exist whenever the state emits.
        for (const auto& [name, signal] : signals)
            QObject::connect(&state, signal, [this, name = std::string(name)] { names.push_back(name); });
    }
    // The connected lambdas hold this object's address, so a copy would never hear anything.
    HeardStateSignals(const HeardStateSignals&) = delete;
    HeardStateSignals& operator=(const HeardStateSignals&) = delete;

    std::vector<std::string> names;
};

}  // namespace oxlen::test
