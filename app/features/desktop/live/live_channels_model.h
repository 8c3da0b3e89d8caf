#pragma once

// The channel grid of the live tab over the shown list: reset only for a new list; a move of the
// selection changes two rows.

#include "core/models/media.h"
#include "features/desktop/desktop_page_stack.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <functional>

namespace oxlen {

class AppTexts;

class LiveChannelsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the live tab's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        LogoRole,
        InfoRole,
        SelectedRole,
        InMyListRole,
        NumberRole,
        ItemRole
    };

    struct Lookups {
        std::function<int(const QString& id)> number;
        std::function<bool(const QString& id)> inMyList;
    };

    LiveChannelsModel(const AppTexts& texts, Lookups lookups, QObject* parent = nullptr);

    int count() const { return int(items_.size()); }
    const MediaList& items() const { return items_; }
    // Resets when `items` is another list than the one shown.
    void setItems(const std::shared_ptr<const MediaList>& items);
    void setSelectedId(const std::optional<QString>& id);
    // The My list marks or the numbers may have changed.
    void refreshMarks();
    int indexOf(const std::optional<QString>& id) const;

    // The card's second line: the quality tag, or the number when at least 1, then the group.
    static QString infoLine(const AppTexts& texts, const MediaItem& item, int number);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const AppTexts& texts_;
    Lookups lookups_;
    std::shared_ptr<const MediaList> list_;
    MediaList items_;
    std::optional<QString> selectedId_;
};

}  // namespace oxlen
