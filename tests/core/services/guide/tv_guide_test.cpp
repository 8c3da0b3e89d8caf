/*
 * Checks the guide's value types and the pure helpers, with no service running and no clock to
 * move: at() counts minutes from the fixed moment kT0. Normalizing puts programmes in order and
 * drops those that cannot stand in one schedule, clipping cuts a list to a window, and the
 * remaining tests pin equality, hashing, text forms and the guide without programmes.
 */
#include "core/services/guide/tv_guide.h"
#include "core/services/guide/tv_guide_service.h"

#include "guide_fixture.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::test;

namespace {

QDateTime at(int minute) {
    return QDateTime::fromMSecsSinceEpoch(kT0 + minute * kMinute);
}

TvProgram program(const char* title, int from, int to) {
    return {QString::fromUtf8(title), at(from), at(to), {}};
}

QStringList titlesOf(const TvPrograms& programs) {
    QStringList out;
    for (const TvProgram& p : programs) out << p.title;
    return out;
}

TEST(TvGuide, NormalizeKeepsOrderedProgrammesWithoutOverlaps) {
    // Programmes are ordered by start, then by end, and one is kept only if it starts no earlier
    // than the last kept one ends. In the fifth row b (30 to 120) overlaps a (0 to 60) and is
    // dropped; the end stays at 60, so c (60 to 90) is kept.
    const struct {
        const char* what;
        TvPrograms in;
        QStringList kept;
    } cases[] = {
        {"no duration", {program("empty", 60, 60), program("backwards", 90, 80), program("ok", 0, 10)}, {u"ok"_qs}},
        {"overlap", {program("b", 30, 90), program("a", 0, 60)}, {u"a"_qs}},
        {"touching", {program("b", 60, 90), program("a", 0, 60)}, {u"a"_qs, u"b"_qs}},
        {"same start, shorter first",
         {program("long", 0, 60), program("short", 0, 30), program("next", 30, 60)},
         {u"short"_qs, u"next"_qs}},
        {"an overlap does not move the end",
         {program("a", 0, 60), program("b", 30, 120), program("c", 60, 90)},
         {u"a"_qs, u"c"_qs}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(titlesOf(normalizeTvPrograms(c.in)), c.kept) << c.what;
}

TEST(TvGuide, ClipKeepsWhatOverlapsTheWindow) {
    const TvPrograms programs = {program("before", 0, 60), program("across", 60, 120), program("inside", 120, 150),
                                 program("at end", 180, 200)};
    // Both window edges are exclusive for touching programmes: "before" ends exactly at minute 60
    // and "at end" starts exactly at 180, so neither overlaps.
    EXPECT_EQ(titlesOf(TvGuideService::clip(programs, at(60), at(180))), (QStringList{u"across"_qs, u"inside"_qs}));
}

TEST(TvGuide, EqualityHashAndTextForms) {
    const TvProgram a{u"Haber"_qs, at(0), at(30), u"x"_qs};
    TvProgram b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.description = u"y"_qs;
    EXPECT_NE(a, b);
    // The same moment in another time zone is the same programme.
    TvProgram c = a;
    c.start = a.start.toUTC();
    EXPECT_EQ(a, c);
    // Equal programmes must hash alike, so the hash has to depend on the moment and not on its
    // time zone.
    EXPECT_EQ(qHash(a), qHash(c));

    const TvGuideSource source{u"p1"_qs,
                               3,
                               TvGuideSourceKind::xtream,
                               u"http://user:pw@panel.example"_qs,
                               u"user"_qs,
                               u"pw"_qs,
                               u"http://panel.example/get.php?username=u&password=pw"_qs};
    // The text form shows the kind and nothing else, although address, user and password are all
    // filled in; this keeps them out of logs that print a source.
    EXPECT_EQ(source.toText(), u"TvGuideSource(xtream)"_qs);
    EXPECT_EQ(source.key(), u"p1:3"_qs);
    const TvGuideSourceRef ref{u"p1"_qs, 3, TvGuideSourceKind::m3u};
    EXPECT_EQ(ref.key(), u"p1:3"_qs);
    EXPECT_EQ(ref.toText(), u"TvGuideSourceRef(m3u)"_qs);
    EXPECT_EQ(tvGuideSourceKindName(TvGuideSourceKind::none), u"none"_qs);
}

TEST(TvGuide, EmptyGuideAnswersEmptyLists) {
    const auto answer = EmptyTvGuide::instance().programsFor(liveItem(u"live-1"_qs), at(0), at(60));
    // The future is finished on return, so result() below does not block.
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result(), TvAnswer(TvPrograms{}));
}

}  // namespace
