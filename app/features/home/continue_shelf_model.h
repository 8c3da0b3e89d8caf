#pragma once

// The continue-watching cards of the home: a list model over the shelf's entries (the first six of
// the controller's row), each with its title, artwork, bar and time-left label. A movie without a
// usable duration asks the source's details once and its card is drawn again when they arrive.
// The rows reset only when the entries change; positions and language refresh the roles.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

class AppTexts;
class LibraryFacade;

class ContinueShelfModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the home's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ImageRole,
        ProgressRole,
        LabelRole,
        AccessibleRole,
        ItemRole,
    };

    ContinueShelfModel(LibraryFacade& library, const AppTexts& texts, QObject* parent = nullptr);

    int count() const { return int(items_.size()); }
    const MediaList& items() const { return items_; }
    // Resets when the entries differ from the ones held, else refreshes the roles. `source` names
    // the active source: the details asked for another one are forgotten.
    void setItems(MediaList items, const QString& source = QString());
    // The duration the card reckons with: the item's, else the details' once they came.
    double durationOf(const MediaItem& item) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void askDetails();
    void refreshRoles();

    LibraryFacade& library_;
    const AppTexts& texts_;
    MediaList items_;
    QHash<QString, double> detailDurations_;
    QSet<QString> asked_;
    QString source_;
};

}  // namespace oxlen
