#pragma once

// The "More categories" menu: its entries for the search text typed into it. A category stays
// when the search form of its label (normalizeForSearch) contains the search's; "All" leads the
// list only while nothing is typed. Made by its view, one per open menu. UI thread only.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace oxlen {

struct CategoryMenuInput {
    QStringList groups;
    // The label of each group, in the groups' order (the view's labelOf, or the shown group name).
    QStringList labels;
    std::optional<QString> selected;  // none: All
    int totalCount = 0;
    std::optional<QHash<QString, int>> counts;  // none: no counts shown
    bool includeAll = false;
    QString allLabel;
};

struct CategoryMenuEntry {
    std::optional<QString> group;  // none: All
    QString label;
    std::optional<int> count;
    bool selected = false;
    // Put on the entry's key: the group, "*" for All.
    QString keySuffix;
    // The label, then ", <count>" when counts are shown.
    QString accessibleLabel;
    bool operator==(const CategoryMenuEntry&) const = default;
};

std::vector<CategoryMenuEntry> categoryMenuEntries(const CategoryMenuInput& input, const QString& query);

class CategoryMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList groups MEMBER groups_ WRITE setGroups NOTIFY entriesChanged)
    Q_PROPERTY(QStringList labels MEMBER labels_ WRITE setLabels NOTIFY entriesChanged)
    // null or undefined: All.
    Q_PROPERTY(QVariant selected MEMBER selected_ WRITE setSelected NOTIFY entriesChanged)
    Q_PROPERTY(int totalCount MEMBER totalCount_ WRITE setTotalCount NOTIFY entriesChanged)
    // A map from group to count, or null: no counts.
    Q_PROPERTY(QVariant counts MEMBER counts_ WRITE setCounts NOTIFY entriesChanged)
    Q_PROPERTY(bool includeAll MEMBER includeAll_ WRITE setIncludeAll NOTIFY entriesChanged)
    Q_PROPERTY(QString allLabel MEMBER allLabel_ WRITE setAllLabel NOTIFY entriesChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY entriesChanged)
    // { group (null for All), label, count (text, empty without counts), selected, key, accessibleLabel } each.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
public:
    explicit CategoryMenuModel(QObject* parent = nullptr);

    void setGroups(const QStringList& groups);
    void setLabels(const QStringList& labels);
    void setSelected(const QVariant& selected);
    void setTotalCount(int count);
    void setCounts(const QVariant& counts);
    void setIncludeAll(bool include);
    void setAllLabel(const QString& label);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    QVariantList entries() const;

Q_SIGNALS:
    void entriesChanged();

private:
    CategoryMenuInput input() const;

    QStringList groups_;
    QStringList labels_;
    QVariant selected_;
    int totalCount_ = 0;
    QVariant counts_;
    bool includeAll_ = false;
    QString allLabel_;
    QString query_;
};

}  // namespace oxlen
