// The filter dialog's model: what each chip does to the filter handed to the catalog, the
// sections offered, and "Reset".
#include "features/catalog/catalog_filter_sheet_model.h"

#include "l10n/app_texts.h"

#include "support/qstring_printer.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// Puts a CatalogFilterSheetModel through its choices and compares what it offers, what it holds
// and what it reports. Sheet starts the model from the empty filter with a given set of genres and
// decades, and keeps the filters passed to the callback in told, in order. The first test runs a
// table of choices on one sheet, so a step starts from the filter the earlier steps left, then
// adds the downloaded-only switch and resets. The second gives no genres and no decades and looks
// at the sections that remain.
struct Sheet {
    explicit Sheet(std::vector<GenreChoice> genres = {{"drama", "Drama"}, {"action", "Action"}},
                   std::vector<int> decades = {2010, 1990})
        : model(CatalogFilter::empty(), std::move(genres), std::move(decades), texts,
                [this](const CatalogFilterPtr& f) { told.push_back(f); }) {}

    // The labels of a section's selected chips.
    QStringList selected(const QString& key) const {
        QStringList out;
        for (const QVariant& s : model.sections()) {
            const QVariantMap section = s.toMap();
            // A key that no section has gives an empty list, the same as a section without a
            // selected chip.
            if (section.value("key").toString() != key) continue;
            for (const QVariant& c : section.value("choices").toList())
                if (c.toMap().value("selected").toBool()) out << c.toMap().value("label").toString();
        }
        return out;
    }
    QStringList keys() const {
        QStringList out;
        for (const QVariant& s : model.sections()) out << s.toMap().value("key").toString();
        return out;
    }

    // The order matters: the constructor passes texts to the model, and the callback writes to
    // told. Both exist before the model is built and outlive it.
    AppTexts texts;
    std::vector<CatalogFilterPtr> told;
    CatalogFilterSheetModel model;
};

TEST(CatalogFilterSheet, EachChoiceSetsItsCriterionAndReachesTheCatalogAtOnce) {
    Sheet sheet;
    EXPECT_EQ(sheet.keys(), (QStringList{"watch", "rating", "year", "genre"}));
    EXPECT_FALSE(sheet.model.canReset());

    // The order of the rows matters, as they share one filter. Index 0 is "All" in the rating row,
    // so 3 is "7+". With two genres at 1 and 2, index 3 is the first one past the end.
    const struct {
        const char* what;
        QString key;
        int index;
        QString section;
        QStringList selected;
    } steps[] = {
        {"Watched", "watch", 1, "watch", {"Watched"}},
        {"7+", "rating", 3, "rating", {"7+"}},
        {"7+ again keeps 7 (no toggle)", "rating", 3, "rating", {"7+"}},
        {"the newest decade", "year", 1, "year", {"2010–2019"}},
        {"a genre shows its label", "genre", 1, "genre", {"Drama"}},
        {"All clears the rating", "rating", 0, "rating", {"All"}},
        {"out of range changes nothing", "genre", 3, "genre", {"Drama"}},
    };
    size_t told = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        sheet.model.choose(s.key, s.index);
        EXPECT_EQ(sheet.selected(s.section), s.selected);
        if (QString(s.what).startsWith("out of range")) {
            EXPECT_EQ(sheet.told.size(), told);
            continue;
        }
        // One report per valid choice, also for the second "7+", which leaves the selection as it
        // was. The assertion stops the test before back() could read an empty vector.
        ASSERT_EQ(sheet.told.size(), ++told);
        // Pointers are compared: the callback gets the very filter object the model holds, not an
        // equal copy.
        EXPECT_EQ(sheet.told.back().get(), sheet.model.filter().get());
    }
    const CatalogFilter& f = *sheet.model.filter();
    EXPECT_EQ(f.watch(), WatchFilter::watched);
    EXPECT_FALSE(f.minRating());
    EXPECT_EQ(f.decade(), 2010);
    EXPECT_EQ(f.genre(), QString("drama")) << "the lower-case key is stored";

    sheet.model.setDownloadedOnly(true);
    EXPECT_TRUE(sheet.model.downloadedOnly());
    // The four are watched, the 2010s, drama and downloaded only. The rating does not count, since
    // "All" cleared it.
    EXPECT_EQ(sheet.model.filter()->activeCount(), 4);
    ASSERT_TRUE(sheet.model.canReset());
    sheet.model.reset();
    EXPECT_EQ(sheet.model.filter().get(), CatalogFilter::empty().get()) << "all five cleared in one step";
    EXPECT_EQ(sheet.told.back().get(), CatalogFilter::empty().get());
    const size_t afterReset = sheet.told.size();
    sheet.model.reset();
    EXPECT_EQ(sheet.told.size(), afterReset) << "Reset does nothing on an empty filter";
}

TEST(CatalogFilterSheet, ACatalogWithoutYearsOrGenresOffersNeitherSection) {
    Sheet sheet({}, {});
    EXPECT_EQ(sheet.keys(), (QStringList{"watch", "rating"}));
    EXPECT_EQ(sheet.selected("watch"), QStringList{"All"});
    EXPECT_EQ(sheet.selected("rating"), QStringList{"All"});
}

}  // namespace
}  // namespace oxlen
