/*
 * Turns the menu's stored properties and typed query into the rows QML shows. The setters store a
 * value and signal entriesChanged, and no rows are cached: each read of entries() packs the
 * properties through input(), runs categoryMenuEntries() on them and converts the result to maps.
 * The filtering itself depends only on its two arguments, so it can be run without a model object.
 */
#include "features/catalog/category_menu_model.h"

#include "core/services/catalog/search_text.h"
#include "core/util/guarded.h"

namespace oxlen {

std::vector<CategoryMenuEntry> categoryMenuEntries(const CategoryMenuInput& input, const QString& query) {
    const QString q = normalizeForSearch(query);
    auto entry = [&](const std::optional<QString>& group, const QString& label) {
        CategoryMenuEntry made;
        made.group = group;
        made.label = label;
        // Two empty optionals compare equal, so All is marked when nothing is selected. A selected
        // empty string is a value of its own and does not mark All.
        made.selected = group == input.selected;
        made.keySuffix = group.value_or(QStringLiteral("*"));
        // A group missing from the map gets 0, not an absent count. All takes totalCount as given,
        // not the sum of the map.
        if (input.counts) made.count = group ? input.counts->value(*group, 0) : input.totalCount;
        made.accessibleLabel = made.count ? label + QStringLiteral(", ") + QString::number(*made.count) : label;
        return made;
    };
    std::vector<CategoryMenuEntry> out;
    // The normalised query decides, so a text that normalises to nothing still lists everything.
    if (q.isEmpty() && input.includeAll) out.push_back(entry(std::nullopt, input.allLabel));
    for (qsizetype i = 0; i < input.groups.size(); ++i) {
        const QString& group = input.groups[i];
        // The labels may be fewer than the groups or hold empty ones; the group name then stands
        // in. Groups a, b with the single label X give X and b.
        const QString label = i < input.labels.size() && !input.labels[i].isEmpty() ? input.labels[i] : group;
        if (!q.isEmpty() && !normalizeForSearch(label).contains(q)) continue;
        out.push_back(entry(group, label));
    }
    return out;
}

CategoryMenuModel::CategoryMenuModel(QObject* parent) : QObject(parent) {}

void CategoryMenuModel::setGroups(const QStringList& groups) {
    groups_ = groups;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setLabels(const QStringList& labels) {
    labels_ = labels;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setSelected(const QVariant& selected) {
    selected_ = selected;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setTotalCount(int count) {
    totalCount_ = count;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setCounts(const QVariant& counts) {
    counts_ = counts;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setIncludeAll(bool include) {
    includeAll_ = include;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setAllLabel(const QString& label) {
    allLabel_ = label;
    Q_EMIT entriesChanged();
}
void CategoryMenuModel::setQuery(const QString& query) {
    // Setting the same query again signals nothing, so bound views do not read the entries anew.
    if (query == query_) return;
    query_ = query;
    Q_EMIT entriesChanged();
}

CategoryMenuInput CategoryMenuModel::input() const {
    CategoryMenuInput in;
    in.groups = groups_;
    in.labels = labels_;
    // Null and undefined must leave the optional empty: toString() would make them an empty
    // string, and All would lose its mark.
    if (selected_.isValid() && !selected_.isNull()) in.selected = selected_.toString();
    in.totalCount = totalCount_;
    // An empty map still counts as counts and shows 0 for the groups; only null or undefined turns
    // them off.
    if (counts_.isValid() && !counts_.isNull()) {
        QHash<QString, int> counts;
        const QVariantMap map = counts_.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) counts.insert(it.key(), it.value().toInt());
        in.counts = std::move(counts);
    }
    in.includeAll = includeAll_;
    in.allLabel = allLabel_;
    return in;
}

QVariantList CategoryMenuModel::entries() const {
    QVariantList out;
    guarded([&] {
        for (const CategoryMenuEntry& e : categoryMenuEntries(input(), query_))
            out.append(QVariantMap{{QStringLiteral("group"), e.group ? QVariant(*e.group) : QVariant()},
                                   {QStringLiteral("label"), e.label},
                                   {QStringLiteral("count"), e.count ? QString::number(*e.count) : QString()},
                                   {QStringLiteral("selected"), e.selected},
                                   {QStringLiteral("key"), e.keySuffix},
                                   {QStringLiteral("accessibleLabel"), e.accessibleLabel}});
    });
    return out;
}

}  // namespace oxlen
