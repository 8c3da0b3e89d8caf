#pragma once

// The cards of one section of the My list page (the channel cards or the posters): each card's
// title, its second line, its artwork, what a screen reader reads and whether its remove control
// is live (not while the item's removal runs). Resets only when the shown items change; a removal
// starting or ending changes that one role of that card.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QSet>
#include <QString>

namespace oxlen {

class AppTexts;

class WatchlistCardsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the My list page's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, LineRole, ImageRole, LabelRole, ItemRole, RemovableRole };
    enum class Cards { channels, posters };

    WatchlistCardsModel(const AppTexts& texts, Cards cards, QObject* parent = nullptr);

    int count() const { return int(items_.size()); }
    const MediaList& items() const { return items_; }
    void setItems(MediaList items);
    // The ids whose removal runs.
    void setRemoving(const QSet<QString>& ids);
    // The texts changed language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const AppTexts& texts_;
    Cards cards_;
    MediaList items_;
    QSet<QString> removing_;
};

}  // namespace oxlen
