#pragma once

// The cards of the home's recent channels or series shelf: a list model over the list the home
// derived (held, never copied), with each card's lines. It resets only for a new list and tells
// every row again when the language changes.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <memory>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

class AppTexts;

class HomeShelfModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the home's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Cards { channels, series };
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SecondLineRole,  // channels: group and quality
        KickerRole,      // series
        MetaRole,        // series
        LabelRole,
        ImageRole,
        ItemRole
    };

    HomeShelfModel(const AppTexts& texts, Cards cards, QObject* parent = nullptr);

    int count() const { return items_ ? int(items_->size()) : 0; }
    const SharedMediaList& items() const { return items_; }
    // Resets when `items` is another list than the one held.
    void setItems(const SharedMediaList& items);
    void textsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const AppTexts& texts_;
    Cards cards_;
    SharedMediaList items_;
};

}  // namespace oxlen
