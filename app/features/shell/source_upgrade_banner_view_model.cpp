/*
 * Turns the upgrade status held by the source operations into a banner state and its text. The
 * selection reads that status again when the operation domain changes, and status() and text()
 * both work from the value it holds, so they agree with each other. Dismissing goes the other way,
 * into the operations.
 */
#include "features/shell/source_upgrade_banner_view_model.h"

#include "core/services/app/app_state.h"
#include "core/services/app/source_operations.h"
#include "core/util/guarded.h"
#include "l10n/app_texts.h"

namespace oxlen {

QString sourceUpgradeMessage(const AppLocalizations& l10n, SourceUpgradeStatus status) {
    switch (status) {
        case SourceUpgradeStatus::checking: return l10n.sourceUpgradeChecking();
        case SourceUpgradeStatus::upgraded: return l10n.sourceUpgradeUpgraded();
        case SourceUpgradeStatus::keptM3u: break;
    }
    return l10n.sourceUpgradeKeptM3u();
}

SourceUpgradeBannerViewModel::SourceUpgradeBannerViewModel(const AppState& state, SourceOperations& sources,
                                                           const AppTexts& texts, QObject* parent)
    : QObject(parent), sources_(sources), texts_(texts) {
    // The status is part of what runs: it changes with the operation domain only.
    selected_ = std::make_unique<Selected<std::optional<SourceUpgradeStatus>>>(
        &state, &AppState::operationChanged, [this] { return sources_.sourceUpgradeStatus(); },
        [this] {
            // shown and closable are computed from status(), so this one signal covers all three
            // properties.
            Q_EMIT statusChanged();
            Q_EMIT textChanged();
        });
    // The status does not depend on the language; textChanged also refreshes the close button's
    // label.
    connect(&texts_, &AppTexts::languageChanged, this, &SourceUpgradeBannerViewModel::textChanged);
}

SourceUpgradeBannerViewModel::~SourceUpgradeBannerViewModel() = default;

SourceUpgradeBannerViewModel::Status SourceUpgradeBannerViewModel::status() const {
    const std::optional<std::optional<SourceUpgradeStatus>>& value = selected_->value();
    // Two levels can be empty: the outer optional when the selection holds no value, the inner one
    // when there is no upgrade status. Both are tested before the double dereference.
    if (!value || !*value) return Status::None;
    switch (**value) {
        case SourceUpgradeStatus::checking: return Status::Checking;
        case SourceUpgradeStatus::upgraded: return Status::Upgraded;
        case SourceUpgradeStatus::keptM3u: break;
    }
    return Status::KeptM3u;
}

QString SourceUpgradeBannerViewModel::text() const {
    const std::optional<std::optional<SourceUpgradeStatus>>& value = selected_->value();
    if (!value || !*value) return {};
    return sourceUpgradeMessage(texts_.localizations(), **value);
}

QString SourceUpgradeBannerViewModel::closeLabel() const {
    return texts_.localizations().actionClose();
}

void SourceUpgradeBannerViewModel::dismiss() {
    // Nothing is changed here: the banner follows once the operations' status reads differently
    // after an operation change.
    guarded([this] { sources_.dismissSourceUpgradeStatus(); });
}

}  // namespace oxlen

#include "moc_source_upgrade_banner_view_model.cpp"
