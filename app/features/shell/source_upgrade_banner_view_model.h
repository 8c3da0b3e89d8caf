#pragma once

// The strip that reports the background upgrade of a playlist to its Xtream account: hidden while
// there is no status, a spinner while the account is tried (no close button then), a check mark
// once the source was switched, an information mark when the playlist stays M3U. Closing clears
// the status unless it is being checked. Told only when the status changes. UI thread only.

#include "core/models/source_types.h"
#include "core/util/selected.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace oxlen {

class AppLocalizations;
class AppState;
class AppTexts;
class SourceOperations;

// The banner's text of a status.
QString sourceUpgradeMessage(const AppLocalizations& l10n, SourceUpgradeStatus status);

class SourceUpgradeBannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the source operations")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY statusChanged)
    Q_PROPERTY(bool closable READ closable NOTIFY statusChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The close button's tooltip.
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY textChanged)
public:
    enum class Status { None, Checking, Upgraded, KeptM3u };
    Q_ENUM(Status)

    // Everything given must outlive this.
    SourceUpgradeBannerViewModel(const AppState& state, SourceOperations& sources, const AppTexts& texts,
                                 QObject* parent = nullptr);
    ~SourceUpgradeBannerViewModel() override;

    Status status() const;
    bool shown() const { return status() != Status::None; }
    bool closable() const { return status() == Status::Upgraded || status() == Status::KeptM3u; }
    QString text() const;
    QString closeLabel() const;

    // The close button.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void statusChanged();
    void textChanged();

private:
    SourceOperations& sources_;
    const AppTexts& texts_;
    std::unique_ptr<Selected<std::optional<SourceUpgradeStatus>>> selected_;
};

}  // namespace oxlen
