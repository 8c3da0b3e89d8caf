/*
 * Tests the user's own named lists, which are kept as one JSON text per source. A typical test
 * activates a source, syncs, waits for the load to finish on a later turn, and then awaits
 * operations whose futures carry either a result or an ExtraListError. Results are checked in
 * memory and also in the stored text, because a change has to reach both or neither. The later
 * tests cover what can come between a call and its write: a switch of source, a reset, a release
 * or a data move.
 */
#include "source_state_fixture.h"

#include "core/services/library/extra_lists.h"
#include "core/services/storage/preference_keys.h"
#include "support/items.h"

namespace oxlen {
namespace {

using test::await;
using test::item;
using test::waitFor;

// Lets a case spell out single UTF-16 units such as control characters and combining marks. The
// text ends at the first zero unit.
QString u16(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Counting starts at 0, so numbered("m", 999) ends with m998 and "m999" is the first id not in it.
QStringList numbered(const QString& prefix, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(prefix + QString::number(i));
    return out;
}

// The suite is named after the class it tests, which it hides here.
class ExtraListsTest : public test::SourceStateFixture {
protected:
    using Lists = oxlen::ExtraLists;

    // A virtual call in a constructor reaches the version of the class being constructed, so this
    // runs the rebuild below.
    ExtraListsTest() { rebuild(); }
    // The old object is destroyed before the new one is built, so two of them do not work on the
    // same session and store at once. The callbacks read the fixture's members when they are
    // called, so a test can flip handover on a living object.
    void rebuild() override {
        lists.reset();
        lists = std::make_unique<Lists>(
            session, *store, clock, [this] { ++notifies; }, [this] { return handover; });
    }

    // `id` active with its lists loaded.
    void start(const QString& id = "A") {
        // The wait uses knownIdsOf because it has no value until the load is done. An empty
        // lists() would not tell a pending load from a source without lists.
        activate(id);
        lists->sync();
        ASSERT_TRUE(test::waitUntil([&] { return lists->knownIdsOf(id, {}).has_value(); }));
    }
    // Writes straight to the store and bypasses the object under test, so the lists appear only
    // after a later load.
    void seed(const QString& id, const QList<SavedList>& saved) { store->saveExtraLists(id, Lists::encode(saved)); }

    // Success gives nullopt, so one comparison can ask for a certain error or for none.
    template <class T>
    std::optional<ExtraListError> errorOf(QFuture<T> future) {
        const auto e = test::errorAs<ExtraListException>(future);
        return e ? std::optional(e->error()) : std::nullopt;
    }
    QStringList names() {
        QStringList out;
        for (const SavedList& l : lists->lists()) out.append(l.name);
        return out;
    }
    // The marker text keeps a missing list from passing for an empty one.
    QStringList itemsOf(const QString& listId) {
        const std::optional<SavedList> l = lists->byId(listId);
        return l ? l->items : QStringList{"<no list>"};
    }
    // Reads through the store and not through lists, so it shows what was saved rather than what
    // is held in memory.
    std::optional<QString> stored(const QString& id = "A") { return store->loadExtraLists(id); }

    bool handover = false;
    std::unique_ptr<Lists> lists;
};

// ---- The stored text ----------------------------------------------------------------------

TEST_F(ExtraListsTest, EncodesKeysInTheirOrderAndDecodesWhatCountsOfAStoredText) {
    // The order of the keys is part of the format. A QJsonObject sorts its keys and would put
    // "lists" before "v" and "items" before "name".
    EXPECT_EQ(Lists::encode({{"l1", "Akşam", {"m1", "m2"}}, {"l2", "", {}}}),
              R"({"v":1,"lists":[{"id":"l1","name":"Akşam","items":["m1","m2"]},{"id":"l2","name":"","items":[]}]})");

    struct Case {
        const char* name;
        std::optional<QString> text;
        QList<SavedList> lists;
        bool readable;
    };
    // A text is unreadable only when its version is a number other than 1, so 1.5 is refused and
    // 1.0 is taken. Damaged text, a missing version or the version "2" as a string gives no lists
    // but stays readable, which later allows a write to replace it. Of the five elements that do
    // not all count, just the last has a usable id and name, and its items "x" become an empty
    // list.
    const Case cases[] = {
        {"no text", std::nullopt, {}, true},
        {"not JSON", "{v:1", {}, true},
        {"not an object", "[1]", {}, true},
        {"a newer format", R"({"v":2,"lists":[{"id":"a","name":"A","items":[]}]})", {}, false},
        {"a newer format as a real", R"({"v":1.5,"lists":[]})", {}, false},
        {"the first format as a real", R"({"v":1.0,"lists":[{"id":"a","name":"A"}]})", {{"a", "A", {}}}, true},
        {"a version text", R"({"v":"2","lists":[{"id":"a","name":"A"}]})", {}, true},
        {"lists not an array", R"({"v":1,"lists":"x"})", {}, true},
        {"no version", R"({"lists":[{"id":"a","name":"A"}]})", {}, true},
        {"elements that do not count",
         R"({"v":1,"lists":[1,{"id":"","name":"E"},{"id":"n","name":3},{"name":"N"},{"id":"a","name":"","items":"x"}]})",
         {{"a", "", {}}},
         true},
        {"a repeated id: the first counts, repeated items once",
         R"({"v":1,"lists":[{"id":"a","name":"A","items":["x",1,"y","x"]},{"id":"a","name":"B","items":["z"]}]})",
         {{"a", "A", {"x", "y"}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lists::Decoded decoded = Lists::decode(c.text);
        EXPECT_EQ(decoded.readable, c.readable);
        // This stops the test on a wrong size, so the loop below cannot index past the decoded
        // lists.
        ASSERT_EQ(decoded.lists.size(), c.lists.size());
        for (qsizetype i = 0; i < c.lists.size(); ++i) {
            EXPECT_EQ(decoded.lists[i].id, c.lists[i].id);
            EXPECT_EQ(decoded.lists[i].name, c.lists[i].name);
            EXPECT_EQ(decoded.lists[i].items, c.lists[i].items);
        }
    }
}

TEST_F(ExtraListsTest, NamesAreNormalisedAndCountedInUserPerceivedCharacters) {
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");  // one code point
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");  // joined
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7");   // two regional indicators
    const QString toned = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // with a skin tone
    // Each round adds four graphemes in 2 + 8 + 4 + 4 = 18 UTF-16 units. Ten rounds are 40
    // characters to a user but 180 units, so a limit on QString::size() would wrongly refuse the
    // name.
    QString forty;
    for (int i = 0; i < 10; ++i) forty += thumbs + family + flag + toned;
    // The accent is a separate code point, so this is 80 UTF-16 units that count as 40 characters.
    const QString accented = u16(u"e\u0301").repeated(40);

    struct Case {
        const char* name;
        QString input;
        std::optional<QString> normalised;  // nothing: invalidName
    };
    // The limit is 40 graphemes after cleaning. A pictograph with 40 flags makes 41 and is
    // refused. With 38 flags and flag.left(2), which is one regional indicator as a surrogate
    // pair, it makes 1 + 38 + 1 = 40 and passes.
    const Case cases[] = {
        {"control characters and runs of white space", u16(u"  Gece\t\n\u0001 film\u007F\u00A0 \u3000listesi "),
         QString("Gece film listesi")},
        {"40 emoji of one grapheme each", forty, forty},
        {"41 emoji", forty + thumbs, std::nullopt},
        {"a pictograph and 40 flags", thumbs + flag.repeated(40), std::nullopt},
        {"40 flags", flag.repeated(40), flag.repeated(40)},
        {"a pictograph, 38 flags and a lone indicator", thumbs + flag.repeated(38) + flag.left(2),
         thumbs + flag.repeated(38) + flag.left(2)},
        {"40 letters with a combining accent", accented, accented},
        {"41 characters", QString(41, u'a'), std::nullopt},
        {"control characters and spaces only", u16(u"\u0001 \t\u001F\u007F  "), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // normalizeName throws directly instead of returning a failed future, so both outcomes are
        // handled here. Reaching the first branch in a case without an expected name is a failure
        // too.
        try {
            const QString out = Lists::normalizeName(c.input);
            ASSERT_TRUE(c.normalised.has_value()) << out;
            EXPECT_EQ(out, *c.normalised);
        } catch (const ExtraListException& e) {
            EXPECT_FALSE(c.normalised.has_value());
            EXPECT_EQ(e.error(), ExtraListError::invalidName);
        }
    }
}

// ---- Creating, naming and limits ----------------------------------------------------------

TEST_F(ExtraListsTest, TheTwentiethListIsCreatedAndTheTwentyFirstRefused) {
    start();
    // Each create is awaited, so the limit is tested against lists that exist and not against
    // queued requests.
    for (int i = 1; i <= 20; ++i) await(lists->create(QString("Liste %1").arg(i)));
    EXPECT_EQ(lists->lists().size(), 20);
    EXPECT_EQ(errorOf(lists->create("Liste 21")), ExtraListError::limit);
    EXPECT_EQ(Lists::decode(storedOnDisk(prefs::extraListsKey("A"))).lists.size(), 20);
}

TEST_F(ExtraListsTest, ListIdsAreTheTimeInMicrosecondsAndAGrowingCounter) {
    start();
    // The clock stands still, so the time part is the same for both ids: 1710504000123 ms times
    // 1000 is 1710504000123000. Only the counter after the underscore keeps them apart.
    clock.set(1710504000123);
    const SavedList first = await(lists->create("Bir", QString("m1")));
    const SavedList second = await(lists->create("İki"));
    EXPECT_EQ(first.id, "l1710504000123000_1");
    EXPECT_EQ(second.id, "l1710504000123000_2");
    EXPECT_EQ(first.items, QStringList{"m1"});
    EXPECT_TRUE(second.items.isEmpty());
    EXPECT_EQ(names(), (QStringList{"Bir", "İki"}));
}

// A name is refused when its folded form equals that of an existing list or of a watchlist name in
// one of the languages below, whichever language is in use. The four forms of the letter i all
// meet in "i", so they clash with "izle".
TEST_F(ExtraListsTest, NamesFoldingEqualToReservedOrTakenNamesAreRefused) {
    start();
    await(lists->create("izle"));
    struct Case {
        const char* name;
        QString input;
        bool duplicate;
    };
    const Case cases[] = {
        {"the English watchlist name in capitals", "MY LIST", true},
        {"the Turkish watchlist name in small letters", "listem", true},
        {"the German watchlist name", "meine LISTE", true},
        {"the dotted capital I folds to i", u16(u"\u0130zle"), true},
        {"the dotless small i folds to i", u16(u"\u0131zle"), true},
        {"capital I", "IZLE", true},
        {"i with a combining dot above", u16(u"i\u0307zle"), true},
        {"another name", "izlenecek", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFuture<SavedList> made = lists->create(c.input);
        EXPECT_EQ(errorOf(made), c.duplicate ? std::optional(ExtraListError::duplicateName) : std::nullopt);
    }
    // The refused names left nothing behind: of the whole table only the last case added a list.
    EXPECT_EQ(names(), (QStringList{"izle", "izlenecek"}));
}

TEST_F(ExtraListsTest, RenamingChecksOtherNamesAndWritesNothingForTheSameText) {
    useMemory();
    start();
    const SavedList film = await(lists->create("Film"));
    await(lists->create("Dizi"));
    // "dizi" folds to the same text as the other list's "Dizi". A list is not compared with
    // itself, which is why "FİLM" is accepted for "Film" further down.
    EXPECT_EQ(errorOf(lists->rename(film.id, "dizi")), ExtraListError::duplicateName);
    EXPECT_EQ(errorOf(lists->rename(film.id, "My List")), ExtraListError::duplicateName);
    EXPECT_EQ(errorOf(lists->rename("nope", "Yeni")), ExtraListError::notFound);
    EXPECT_EQ(errorOf(lists->rename(film.id, " \t")), ExtraListError::invalidName);

    await(lists->rename(film.id, "FİLM"));  // its own name in other letters
    EXPECT_EQ(names(), (QStringList{"FİLM", "Dizi"}));
    EXPECT_EQ(lists->byId(film.id)->id, film.id);

    // The same text again is not written: a refused write would fail it.
    prefs.refuseWrites.insert(prefs::extraListsKey("A"));
    // "  FİLM " is normalised before the comparison, so it equals the current name. The version
    // must stay, as nothing changed for a reader of the lists.
    const qint64 version = lists->version();
    await(lists->rename(film.id, "  FİLM "));
    EXPECT_EQ(lists->version(), version);
}

// ---- Items and undo -----------------------------------------------------------------------

TEST_F(ExtraListsTest, AListTakesAThousandItemsAndARepeatIsNotWrittenEvenWhenFull) {
    useMemory();
    // The list starts with m0 to m998, one short of the limit of 1000, so m999 fits and m1000 does
    // not.
    seed("A", {{"full", "Dolu", numbered("m", 999)}});
    start();
    EXPECT_TRUE(await(lists->add("full", "m999")));
    EXPECT_EQ(itemsOf("full").size(), 1000);
    EXPECT_EQ(errorOf(lists->add("full", "m1000")), ExtraListError::full);
    EXPECT_EQ(errorOf(lists->add("missing", "m1")), ExtraListError::notFound);

    prefs.refuseWrites.insert(prefs::extraListsKey("A"));
    // The repeat is recognised before the size is checked. Otherwise this call would fail with
    // full instead of answering false.
    EXPECT_FALSE(await(lists->add("full", "m5")));
    EXPECT_EQ(itemsOf("full").size(), 1000);
}

TEST_F(ExtraListsTest, UndoPutsTheItemBackInPlaceOnceWhileTheSourceAndGenerationHold) {
    start();
    const SavedList l = await(lists->create("L"));
    for (const char* id : {"a", "b", "c", "d"}) await(lists->add(l.id, id));

    // Back where it was.
    ExtraListRemovalPtr b = await(lists->remove(l.id, "b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(itemsOf(l.id), (QStringList{"a", "c", "d"}));
    await(lists->undoRemoval(b));
    EXPECT_EQ(itemsOf(l.id), (QStringList{"a", "b", "c", "d"}));
    // Once only.
    EXPECT_EQ(errorOf(lists->undoRemoval(b)), ExtraListError::notFound);

    // After the list grew shorter: at the end.
    ExtraListRemovalPtr d = await(lists->remove(l.id, "d"));
    await(lists->remove(l.id, "a"));
    await(lists->remove(l.id, "b"));
    await(lists->undoRemoval(d));
    EXPECT_EQ(itemsOf(l.id), (QStringList{"c", "d"}));

    // An equal record is not the record.
    ExtraListRemovalPtr c = await(lists->remove(l.id, "c"));
    // The copy has the same contents at another address. Records are recognised by identity, and
    // the refused attempt does not use up the real one, which still works below.
    EXPECT_EQ(errorOf(lists->undoRemoval(std::make_shared<const ExtraListRemoval>(*c))), ExtraListError::notFound);
    EXPECT_EQ(itemsOf(l.id), QStringList{"d"});
    await(lists->undoRemoval(c));
    EXPECT_EQ(itemsOf(l.id), (QStringList{"c", "d"}));

    // Nothing to remove: no record.
    EXPECT_FALSE(await(lists->remove(l.id, "zzz")));
    EXPECT_EQ(errorOf(lists->remove("missing", "c")), ExtraListError::notFound);
}

TEST_F(ExtraListsTest, AnUndoIntoAListThatHasTheItemAgainOrIsFullChangesNothing) {
    useMemory();
    seed("A", {{"l", "L", numbered("m", 1000)}});
    start();
    // Removing m0 leaves 999 items and adding it again fills the list to 1000, with m0 now last.
    // The undo finds the item present and succeeds without a write, so that check comes before the
    // one for a full list.
    ExtraListRemovalPtr back = await(lists->remove("l", "m0"));
    await(lists->add("l", "m0"));
    prefs.refuseWrites.insert(prefs::extraListsKey("A"));  // nothing may be written
    await(lists->undoRemoval(back));
    prefs.refuseWrites.clear();
    EXPECT_EQ(itemsOf("l").count("m0"), 1);
    EXPECT_EQ(itemsOf("l").back(), "m0");

    // Here the free place is taken by another item, so m1 is absent and the list is full. This
    // time the undo has to fail.
    ExtraListRemovalPtr one = await(lists->remove("l", "m1"));
    await(lists->add("l", "new"));
    EXPECT_EQ(errorOf(lists->undoRemoval(one)), ExtraListError::full);
    EXPECT_FALSE(itemsOf("l").contains("m1"));
}

TEST_F(ExtraListsTest, AnUndoEndsWithASwitchANewGenerationOrAReset) {
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    // Each step ends the life of a removal record in its own way, though A is the active source
    // again, or still, when the undo is tried.
    const Case cases[] = {
        {"a switch to B and back",
         [this] {
             start("B");
             start("A");
         }},
        {"a new generation of the same source", [this] { session.bumpProfile(); }},
        {"a reset", [this] { lists->beginReset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with a new object and without stored lists, so nothing carries over
        // from the case before.
        rebuild();
        store->saveExtraLists("A", std::nullopt);
        start("A");
        const SavedList l = await(lists->create("L", QString("x")));
        ExtraListRemovalPtr removal = await(lists->remove(l.id, "x"));
        ASSERT_TRUE(removal);
        c.between();
        EXPECT_EQ(errorOf(lists->undoRemoval(removal)), ExtraListError::notFound);
        // The stored list is still empty, so the refused undo wrote nothing either.
        EXPECT_TRUE(Lists::decode(stored()).lists.value(0).items.isEmpty());
    }
}

TEST_F(ExtraListsTest, DeletingTheLastListRemovesTheKey) {
    start();
    const SavedList a = await(lists->create("A"));
    const SavedList b = await(lists->create("B"));
    await(lists->create("C"));
    await(lists->deleteList(b.id));
    EXPECT_EQ(names(), (QStringList{"A", "C"}));
    await(lists->deleteList(a.id));
    // Only C is left by now, and its id was not kept, so it is read from the list.
    await(lists->deleteList(lists->lists().value(0).id));
    EXPECT_TRUE(lists->lists().isEmpty());
    // With the last list gone the key itself is removed. No text with an empty array stays behind.
    EXPECT_FALSE(storedOnDisk(prefs::extraListsKey("A")).has_value());
    EXPECT_EQ(errorOf(lists->deleteList(a.id)), ExtraListError::notFound);
}

// ---- Stored formats -----------------------------------------------------------------------

TEST_F(ExtraListsTest, ANewerFormatShowsNoListsAndIsNeverWrittenOver) {
    const QString newer = R"({"v":2,"lists":[{"id":"a","name":"A","items":["x"]}]})";
    store->saveExtraLists("A", newer);
    start();
    EXPECT_TRUE(lists->lists().isEmpty());
    // The stored text does contain list a with item x, yet each operation fails with unreadable
    // and not with notFound. The format is judged before a list is looked for, which protects data
    // written in a form this code does not know.
    EXPECT_EQ(errorOf(lists->create("Yeni")), ExtraListError::unreadable);
    EXPECT_EQ(errorOf(lists->add("a", "y")), ExtraListError::unreadable);
    EXPECT_EQ(errorOf(lists->remove("a", "x")), ExtraListError::unreadable);
    EXPECT_EQ(errorOf(lists->rename("a", "B")), ExtraListError::unreadable);
    EXPECT_EQ(errorOf(lists->deleteList("a")), ExtraListError::unreadable);
    EXPECT_EQ(storedOnDisk(prefs::extraListsKey("A")), newer);
}

TEST_F(ExtraListsTest, AnotherShapeShowsNoListsAndTheNextWriteReplacesIt) {
    // The version is 1 but the lists are no array, so the text counts as readable with no lists.
    // Unlike a newer format it may be replaced.
    store->saveExtraLists("A", R"({"v":1,"lists":"x"})");
    start();
    EXPECT_TRUE(lists->lists().isEmpty());
    const SavedList made = await(lists->create("Yeni"));
    EXPECT_EQ(stored(), Lists::encode({made}));
}

// ---- Who may write ------------------------------------------------------------------------

TEST_F(ExtraListsTest, OperationsNeedAnActiveSourceThatIsNotHandedOverReleasedOrReset) {
    start();
    const SavedList l = await(lists->create("L"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        ExtraListError error;
    };
    // The hand-over has its own error, busy, while a reset and a missing source both give
    // noSource. Each case undoes its condition so that the next one begins from a working source.
    const Case cases[] = {
        {"the hand-over to an Xtream upgrade", [this] { handover = true; }, [this] { handover = false; },
         ExtraListError::busy},
        {"a reset running", [this] { session.enterReset(); }, [this] { session.exitReset(); },
         ExtraListError::noSource},
        {"no active source", [this] { session.setProfile(std::nullopt); }, [this] { activate("A"); },
         ExtraListError::noSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(errorOf(lists->create("Yeni")), c.error);
        EXPECT_EQ(errorOf(lists->add(l.id, "x")), c.error);
        EXPECT_EQ(errorOf(lists->remove(l.id, "x")), c.error);
        EXPECT_EQ(errorOf(lists->rename(l.id, "K")), c.error);
        EXPECT_EQ(errorOf(lists->deleteList(l.id)), c.error);
        c.undo();
    }
    // The last case removed the profile and activated A again, so the lists are synced before they
    // are used.
    lists->sync();
    await(lists->add(l.id, "x"));
    EXPECT_EQ(itemsOf(l.id), QStringList{"x"});

    // Released: refused for good, queued writes included.
    QFuture<bool> queued = lists->add(l.id, "y");
    await(lists->releaseProfile("A"));
    EXPECT_EQ(errorOf(queued), ExtraListError::noSource);
    EXPECT_EQ(errorOf(lists->add(l.id, "z")), ExtraListError::noSource);
    EXPECT_EQ(Lists::decode(stored()).lists.value(0).items, QStringList{"x"});
}

TEST_F(ExtraListsTest, AResetRefusesEveryWriteQueuedBeforeIt) {
    start();
    QFuture<SavedList> one = lists->create("Bir");
    QFuture<SavedList> two = lists->create("İki");
    // Neither create has been awaited when the reset begins, so both still wait for their write
    // and fail together.
    lists->beginReset();
    EXPECT_EQ(errorOf(one), ExtraListError::noSource);
    EXPECT_EQ(errorOf(two), ExtraListError::noSource);
    EXPECT_FALSE(stored().has_value());
    // Writes queued after it run.
    await(lists->create("Üç"));
    EXPECT_EQ(names(), QStringList{"Üç"});
    await(lists->drainWrites());
}

TEST_F(ExtraListsTest, ARefusedWriteFailsWithTheStoreErrorAndTheNextWriteStillRuns) {
    useMemory();
    start();
    const SavedList l = await(lists->create("L"));
    prefs.refuseWrites.insert(prefs::extraListsKey("A"));
    const qint64 version = lists->version();
    EXPECT_EQ(test::errorText(lists->add(l.id, "x")), "Listeler kaydedilemedi.");
    // A change becomes visible only after its write has succeeded, so a refused write leaves both
    // the version and the items alone and nothing has to be undone.
    EXPECT_EQ(lists->version(), version);
    EXPECT_TRUE(itemsOf(l.id).isEmpty());
    prefs.refuseWrites.clear();
    EXPECT_TRUE(await(lists->add(l.id, "z")));
    EXPECT_EQ(itemsOf(l.id), QStringList{"z"});
}

// ---- Loading ------------------------------------------------------------------------------

TEST_F(ExtraListsTest, EachSourceShowsItsOwnListsLoadedOnALaterTurn) {
    seed("A", {{"a1", "A listesi", {"x"}}});
    seed("B", {{"b1", "B listesi", {"y"}}});
    activate("A");
    lists->sync();
    EXPECT_TRUE(lists->lists().isEmpty());  // the load completes later, even from memory
    ASSERT_TRUE(test::waitUntil([&] { return !lists->lists().isEmpty(); }));
    EXPECT_EQ(names(), QStringList{"A listesi"});
    // One finished load gives one notification, and the sync itself gives none.
    EXPECT_EQ(notifies, 1);

    const qint64 version = lists->version();
    activate("B");
    EXPECT_TRUE(lists->lists().isEmpty());  // A's are not B's, even before the sync
    lists->sync();
    EXPECT_GT(lists->version(), version);
    ASSERT_TRUE(test::waitUntil([&] { return !lists->lists().isEmpty(); }));
    EXPECT_EQ(names(), QStringList{"B listesi"});

    activate("");
    // With an empty source id nothing is shown, and byId no longer finds the list of the source
    // before.
    lists->sync();
    EXPECT_TRUE(lists->lists().isEmpty());
    EXPECT_FALSE(lists->byId("b1").has_value());
}

TEST_F(ExtraListsTest, ALoadOvertakenByASwitchOrAWriteIsDropped) {
    useMemory();
    seed("A", {{"a1", "A listesi", {}}});
    seed("B", {{"b1", "B listesi", {}}});

    // A switch while A's load is pending.
    activate("A");
    lists->sync();
    activate("B");
    lists->sync();
    ASSERT_TRUE(test::waitUntil([&] { return !lists->lists().isEmpty(); }));
    // Gives A's overtaken load time to arrive. The names and the single notification below show
    // that it was dropped without a trace.
    turns();
    EXPECT_EQ(names(), QStringList{"B listesi"});
    EXPECT_EQ(notifies, 1);

    // A write that commits while B's next load is pending: the load read the text before it.
    activate("A");
    lists->sync();
    ASSERT_TRUE(test::waitUntil([&] { return !lists->lists().isEmpty(); }));
    activate("B");  // not synced yet
    bool synced = false;
    // The hook runs inside the write of B's key, before the new text is stored, so the load
    // started there reads the text without "Yeni". It returns false to let the write go on, and
    // the flag keeps it from starting a second load.
    prefs.refuseWrite = [&](const QString& key) {
        if (key == prefs::extraListsKey("B") && !synced) {
            synced = true;
            lists->sync();  // starts B's load, reading the text as it is now
        }
        return false;
    };
    await(lists->create("Yeni"));
    ASSERT_TRUE(synced);
    turns();
    // Had the older load been taken in after the write, "Yeni" would be missing here although it
    // is stored.
    EXPECT_EQ(names(), (QStringList{"B listesi", "Yeni"}));
}

TEST_F(ExtraListsTest, ListsSurviveARestart) {
    start();
    const SavedList l = await(lists->create("Kalıcı", QString("m1")));
    await(lists->add(l.id, "m2"));
    // A new store over the same file.
    LocalStore reopened([&, disk = std::shared_ptr<PreferencesStore>(SqlitePreferencesStore::open(dir.filePath(
                                SqlitePreferencesStore::fileName())))]() -> PreferencesStore& { return *disk; },
                        keyring, StoreFolders{dir.path(), dir.path()});
    // Both callbacks are empty functions here, so the class has to work without a listener and
    // without a hand-over check.
    Lists again(session, reopened, clock, {}, {});
    session.bumpProfile();
    again.sync();
    ASSERT_TRUE(test::waitUntil([&] { return !again.lists().isEmpty(); }));
    EXPECT_EQ(again.lists().value(0).name, "Kalıcı");
    EXPECT_EQ(again.lists().value(0).items, (QStringList{"m1", "m2"}));
}

TEST_F(ExtraListsTest, KnownIdsAreMoviesAndChannelsOfLoadedListsOnly) {
    const QHash<QString, MediaItemPtr> catalog{{"m", item("m", MediaKind::movie)},
                                               {"c", item("c", MediaKind::live)},
                                               {"s", item("s", MediaKind::series)},
                                               {"e", item("e", MediaKind::episode)}};
    // An id the catalog lacks gives a null pointer, which is how "gone" drops out.
    const auto lookup = [&](const QString& id) { return catalog.value(id); };
    seed("A", {{"1", "Bir", {"m", "s", "gone"}}, {"2", "İki", {"c", "e", "m"}}});
    activate("A");
    lists->sync();
    EXPECT_FALSE(lists->knownIdsOf("A", lookup).has_value());  // still loading
    ASSERT_TRUE(test::waitUntil([&] { return lists->knownIdsOf("A", lookup).has_value(); }));
    // From m, s, gone, c, e and m again only the movie and the channel remain, with m once. No
    // value means the ids are not known, as for B or during a move, and is not the same as an
    // empty set.
    EXPECT_EQ(*lists->knownIdsOf("A", lookup), (QSet<QString>{"m", "c"}));
    EXPECT_FALSE(lists->knownIdsOf("B", lookup).has_value());
    lists->beginProfileDataMove("A");
    EXPECT_FALSE(lists->knownIdsOf("A", lookup).has_value());
    lists->endProfileDataMove("A");
}

// ---- Moving a source's data ---------------------------------------------------------------

TEST_F(ExtraListsTest, PreparingAMoveCopiesTheListsWithMappedIds) {
    seed("old", {{"1", "Bir", {"a", "b", "c"}}, {"2", "İki", {}}});
    start("old");
    // a and c both map to x, so a, b, c becomes x, b, x and the repeat is dropped. Ids without a
    // mapping stay as they are, and so do the ids and names of the lists.
    await(lists->prepareProfileDataMove("old", "new", {{"a", "x"}, {"c", "x"}}));
    const Lists::Decoded moved = Lists::decode(store->loadExtraLists("new"));
    ASSERT_EQ(moved.lists.size(), 2);
    EXPECT_EQ(moved.lists[0].id, "1");
    EXPECT_EQ(moved.lists[0].name, "Bir");
    EXPECT_EQ(moved.lists[0].items, (QStringList{"x", "b"}));
    EXPECT_EQ(moved.lists[1].name, "İki");
    EXPECT_EQ(Lists::decode(stored("old")).lists.value(0).items, (QStringList{"a", "b", "c"}));

    // Nothing to copy: nothing written.
    store->saveExtraLists("old", R"({"v":3})");
    store->saveExtraLists("none", std::nullopt);
    await(lists->prepareProfileDataMove("old", "none", {}));
    EXPECT_FALSE(store->loadExtraLists("none").has_value());
    // A released target is refused.
    await(lists->releaseProfile("gone"));
    EXPECT_EQ(errorOf(lists->prepareProfileDataMove("new", "gone", {})), ExtraListError::noSource);
}

TEST_F(ExtraListsTest, DuringADataMoveWritesWaitAndTheListsReloadAfterIt) {
    seed("A", {{"1", "Eski", {}}});
    start("A");
    lists->beginProfileDataMove("A");
    lists->beginProfileDataMove("other");  // ignored while one runs
    // The add is accepted but held back, so it is neither refused nor applied to the old lists.
    QFuture<bool> held = lists->add("1", "x");
    turns();
    EXPECT_FALSE(held.isFinished());
    lists->endProfileDataMove("other");  // not the moving id
    turns();
    EXPECT_FALSE(held.isFinished());
    // Draining waits for the write now running, not for those held back.
    await(lists->drainWrites());
    EXPECT_FALSE(held.isFinished());

    // The move put other lists under A's key.
    seed("A", {{"1", "Taşınan", {}}});
    lists->endProfileDataMove("A");
    // The end of the move discards the lists in memory, and the reload comes on a later turn.
    EXPECT_TRUE(lists->lists().isEmpty());
    // The held write runs on the text the move left behind. Applied to the earlier lists it would
    // have brought back the name "Eski".
    EXPECT_TRUE(await(held));
    EXPECT_EQ(names(), QStringList{"Taşınan"});
    EXPECT_EQ(itemsOf("1"), QStringList{"x"});
}

}  // namespace
}  // namespace oxlen
