/*
 * Feeds small handmade XMLTV guides to the parser and compares what it keeps with a text rendering
 * of the result. A test typically names the wanted id keys ("i:") and name keys ("n:") in a job
 * from windowJob, joins channel and programme elements into a document, and passes both to
 * parseBytes, or to parseXmltvFile where a real file matters. render then gives one line per key,
 * with programmes as title@start-end in minutes and a description in brackets. Jobs are built
 * inside the tests, so a limit changed in one does not reach another.
 */
#include "core/services/guide/xmltv_parser.h"

#include "core/services/guide/xmltv_keys.h"
#include "core/services/m3u/m3u_parser.h"

#include "xmltv_fixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::test;

namespace {

// A null QByteArray ({}) leaves the attribute out, while any other value, even an empty one, is
// written as it stands, so "garbage" reaches the parser as a start time. Nothing is escaped, so
// the arguments must already be valid inside XML.
QByteArray rawProgramme(const char* channel, const QByteArray& start, const QByteArray& stop, const char* title) {
    QByteArray attrs = "<programme channel=\"" + QByteArray(channel) + "\"";
    if (!start.isNull()) attrs += " start=\"" + start + "\"";
    if (!stop.isNull()) attrs += " stop=\"" + stop + "\"";
    return attrs + "><title>" + title + "</title></programme>\n";
}

// Covers the ways a channel can reach a wanted key. An id key works without a channel element, so
// "Early" counts although late.id is declared later. "UK: BBC Two HD" gives n:bbctwo only as its
// loose key, and x3 matches through its second display name. Ids compare without case, so the
// BBC1.UK programme joins the bbc1.uk list. The channel with an empty id is passed over even
// though its name is wanted.
TEST(XmltvParser, MatchesChannelsByIdNameAndLooseName) {
    const QByteArray body = programme("late.id", 0, 30, "Early") +  // before its channel element
                            channel("bbc1.uk", "BBC One") + channel("x1", "UK: BBC Two HD") + channel("x2", "Kanal D") +
                            "<channel id=\"x3\"><display-name>Foo</display-name>"
                            "<display-name>Star TV</display-name></channel>\n" +
                            channel("x4", "Unwanted") + channel("late.id", "Late") + channel("", "Kanal D") +
                            programme("bbc1.uk", 0, 30, "News") + programme("x1", 0, 60, "Two") +
                            programme("x2", 30, 90, "D") + programme("x3", 0, 30, "Star") +
                            programme("x4", 0, 30, "Nope") + programme("BBC1.UK", 30, 60, "Case") +
                            programme("", 0, 30, "No channel");
    const XmltvJob job =
        windowJob({u"i:bbc1.uk"_qs, u"i:late.id"_qs}, {u"n:bbctwo"_qs, u"n:kanald"_qs, u"n:startv"_qs});
    // The lines come in the order in which the keys got their first programme, not in the order of
    // the job: late.id leads because its programme opens the guide, although the job names bbc1.uk
    // first.
    EXPECT_EQ(render(parseBytes(job, document(body))).toStdString(),
              "i:late.id: Early@0-30\n"
              "i:bbc1.uk: News@0-30; Case@30-60\n"
              "n:bbctwo: Two@0-60\n"
              "n:kanald: D@30-90\n"
              "n:startv: Star@0-30");
}

// Runs the whole way from playlist to guide: the tvg-id becomes the item's id, xmltvLookupKeys
// turns id and name into keys, and those keys pick the guide's channel. The playlist name "X"
// differs from the guide's "Channel 1", so the match must come from the id.
TEST(XmltvParser, FeedIdsOfAPlaylistFindTheirChannel) {
    // "channel.country@feed" is how lists and guides name a feed; it is no login to mask.
    const MediaList items =
        parseM3uPlaylist(u"#EXTM3U\n#EXTINF:-1 tvg-id=\"Channel1.us@HD\",X\nhttp://h.example/1.m3u8\n"_qs).items;
    ASSERT_EQ(items.size(), 1u);
    // The id key comes first and the name keys follow, which is why first() and mid(1) can fill
    // the two lists of the job.
    const QStringList keys = xmltvLookupKeys(items[0]->id(), items[0]->name());
    const XmltvGuide guide =
        parseBytes(windowJob({keys.first()}, keys.mid(1)),
                   document(channel("Channel1.us@HD", "Channel 1") + programme("Channel1.us@HD", 0, 30, "News")));
    const std::vector<XmltvProgram>* found = nullptr;
    // Tries the keys in order and stops at the first one that has a list. The assignment inside
    // the condition is intended; found is null after the loop if no key matched.
    for (const QString& key : keys)
        if ((found = guide.find(key))) break;
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().title, u"News"_qs);
}

// Traces the ownership of n:sport. "UK: Sport" gives it only as a loose key, so a holds it until b
// arrives with the exact name; then A1 is thrown away and a loses its mapping, which is why A2 is
// missing too. An exact owner is not replaced: c has the same exact name and adds to the list,
// while d, a loose match, gets nothing.
TEST(XmltvParser, LooseOwnerLosesItsKeyToALaterExactName) {
    const QByteArray body = channel("a", "UK: Sport") + programme("a", 0, 30, "A1") +  // loose owner
                            channel("z", "Zed") + programme("z", 0, 30, "Z1") + channel("b", "Sport") +
                            programme("b", 30, 60, "B1") +                               // exact: takes over
                            channel("c", "Sport") + programme("c", 60, 90, "C1") +       // same exact name: feeds too
                            programme("a", 90, 120, "A2") +                              // a is no longer mapped
                            channel("d", "DE: Sport") + programme("d", 120, 150, "D1");  // key owned already
    const XmltvJob job = windowJob({u"i:z"_qs}, {u"n:sport"_qs});
    // The discarded list is made anew, after the lists made meanwhile.
    EXPECT_EQ(render(parseBytes(job, document(body))).toStdString(),
              "i:z: Z1@0-30\n"
              "n:sport: B1@30-60; C1@60-90");
}

// The expected line is sorted by start, although P9 is listed before P8 and P13 comes last. A
// programme counts if it overlaps the window, so P3 stays for its one minute past -120 and P5
// stays although it ends after 1440. A missing stop is filled from the next start in time order:
// P14 at 600 runs until P15 at 720. P13 runs until 300 and not 100, so the empty P6 does not serve
// as a next start. P11 has no later start to end it and is dropped.
TEST(XmltvParser, KeepsProgrammesOfTheWindowAndCompletesMissingEnds) {
    const QByteArray body = rawProgramme("c", at(-200), at(-130), "P1") +  // ends before the window
                            rawProgramme("c", at(-150), at(-120), "P2") +  // ends at its start
                            rawProgramme("c", at(-150), at(-119), "P3") +
                            rawProgramme("c", at(24 * 60), at(24 * 60 + 30), "P4") +  // starts at its end
                            rawProgramme("c", at(100), at(100), "P6") +               // no duration
                            rawProgramme("c", "garbage", at(130), "P7") +             // unreadable start
                            rawProgramme("c", {}, at(130), "P7b") +                   // no start
                            rawProgramme("c", at(400), at(430), "P9") +               // listed before P8
                            rawProgramme("c", at(300), {}, "P8") +                    // no stop: until P9
                            rawProgramme("c", at(500), {}, "P10") +
                            rawProgramme("c", at(600), "bad", "P14") +  // unreadable stop counts as none
                            rawProgramme("c", at(900, " +0300"), at(960, " +0300"), "P15") +  // 12:00 to 13:00 UTC
                            rawProgramme("c", at(1380), at(1500), "P5") +
                            rawProgramme("c", at(1400), {}, "P11") +  // the last one without a stop
                            rawProgramme("c", at(-300), {}, "P12") +  // the next start is before the window
                            rawProgramme("c", at(-125), {}, "P13");
    EXPECT_EQ(render(parseBytes(windowJob({u"i:c"_qs}), document(body))).toStdString(),
              "i:c: P3@-150--119; P13@-125-300; P8@300-400; P9@400-430; P10@500-600; P14@600-720; "
              "P15@720-780; P5@1380-1500");
}

// An empty element and a blank one differ. <title/> holds no text and is passed over, so "Real" is
// taken, but a title of three spaces counts as the first one and drops the programme instead of
// falling back to "Ignored". A programme with no title at all is dropped as well.
TEST(XmltvParser, TakesTheFirstTitleAndDescription) {
    const QByteArray longTitle = QByteArray("ç").repeated(600);  // 1200 bytes
    const QByteArray body =
        programme("c", 0, 10, "  First  ", "<title>Second</title><desc>D1</desc><desc>D2</desc>") +
        "<programme start=\"" + at(10) + "\" stop=\"" + at(20) +
        "\" channel=\"c\"><title/><title>Real</title>"
        "<desc/><desc>Later</desc></programme>\n" +
        programme("c", 20, 30, "Tom &amp; Jerry <b>bold</b> <![CDATA[<raw>]]>") +
        programme("c", 30, 40, "   ", "<title>Ignored</title>") +  // a blank first title drops it
        "<programme start=\"" + at(40) + "\" stop=\"" + at(50) + "\" channel=\"c\"><desc>x</desc></programme>\n" +
        programme("c", 50, 60, "Ca\xC3\xA7", "<desc>\n  multi\n  line  \n</desc>") +
        programme("c", 60, 70, "\xEF\xBB\xBF") +  // a byte-order mark is white space to the trim
        programme("c", 70, 80, "\xEF\xBB\xBFNews\xEF\xBB\xBF", "<desc>\xEF\xBB\xBF d \xEF\xBB\xBF</desc>") +
        programme("d", 0, 10, "Pair",
                  "<desc>" + QByteArray(299, 'a') + "\xF0\x9F\x98\x80" + QByteArray(50, 'b') + "</desc>") +
        programme("d", 10, 20, "Long", "<desc>" + QByteArray(2000, 'x') + "</desc>") +
        programme("d", 20, 30, "Gap", "<desc> abc" + QByteArray(2000, ' ') + "def</desc>") +
        programme("d", 30, 40, "Tail", "<desc>abc" + QByteArray(2000, ' ') + "</desc>") +
        programme("d", 40, 50, longTitle);
    const XmltvGuide guide = parseBytes(windowJob({u"i:c"_qs, u"i:d"_qs}), document(body));
    ASSERT_EQ(guide.channels().size(), 2u);
    // Copies one channel into a fresh guide so that render shows it alone; the long texts of the
    // other channel are checked one by one below.
    XmltvGuide c;
    ASSERT_TRUE(guide.find(u"i:c"_qs));
    c.add(u"i:c"_qs, *guide.find(u"i:c"_qs));
    EXPECT_EQ(render(c).toStdString(),
              "i:c: First@0-10[D1]; Real@10-20[Later]; Tom & Jerry bold <raw>@20-30; Caç@50-60[multi\n  line]; "
              "News@70-80[d]");
    const auto* d = guide.find(u"i:d"_qs);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 5u);
    // The emoji takes two UTF-16 units, so the text has 299 + 2 + 50 units and a cut at 300 would
    // fall between its halves. The cut moves back to 299.
    EXPECT_EQ((*d)[0].description, QString(299, u'a'));  // the cut does not split a surrogate pair
    EXPECT_EQ((*d)[1].description, QString(300, u'x'));
    // White space is trimmed by where the whole text ends, not by where the cut falls. Here "def"
    // follows the gap, so the 297 spaces up to the limit stay; in the next entry nothing follows,
    // and they all go.
    EXPECT_EQ((*d)[2].description, u"abc"_qs + QString(297, u' '));
    EXPECT_EQ((*d)[3].description, u"abc"_qs);
    EXPECT_EQ((*d)[4].title, QString(512, u'ç'));  // a title is bounded, cut on a character
}

// Traces both caps. Channel a keeps 5 of its 7, b brings the total to 7 and c0 makes it 8, which
// switches to lean mode while c0 still keeps its description. From then on a key takes no more
// once it has 3, so b gets b2 but not b3, and d stops at d2 without descriptions. Channel a keeps
// its 5: the lower cap does not shorten lists that are already longer.
TEST(XmltvParser, CapsPerKeyAndTurnsLean) {
    XmltvJob job = windowJob({u"i:a"_qs, u"i:b"_qs, u"i:c"_qs, u"i:d"_qs});
    job.limits.maxPerKey = 5;
    job.limits.leanFrom = 8;
    job.limits.maxPerKeyLean = 3;
    QByteArray body;
    for (int i = 0; i < 7; ++i) body += programme("a", i * 10, i * 10 + 10, "a" + QByteArray::number(i));
    body += programme("b", 0, 10, "b0") + programme("b", 10, 20, "b1");
    body += programme("c", 0, 10, "c0", "<desc>x</desc>");  // the 8th stored: lean from here on
    body += programme("a", 200, 210, "late");
    body += programme("b", 20, 30, "b2") + programme("b", 30, 40, "b3");
    for (int i = 0; i < 4; ++i)
        body += programme("d", i * 10, i * 10 + 10, "d" + QByteArray::number(i), "<desc>dropped</desc>");
    EXPECT_EQ(render(parseBytes(job, document(body))).toStdString(),
              "i:a: a0@0-10; a1@10-20; a2@20-30; a3@30-40; a4@40-50\n"
              "i:b: b0@0-10; b1@10-20; b2@20-30\n"
              "i:c: c0@0-10[x]\n"
              "i:d: d0@0-10; d1@10-20; d2@20-30");
}

// Alternates between a channel found by id (even numbers) and one found by name (odd numbers).
// Programmes last 10 minutes and follow each other, so 120 of them end at minute 1200, still
// inside the window. The text is full of multi-byte characters so that cuts in the byte stream are
// likely to hit one.
QByteArray sampleGuide(int programmes) {
    QByteArray body = channel("c", "Kanal Çay") + channel("n", "Haber Türk");
    for (int i = 0; i < programmes; ++i) {
        const char* ch = i % 2 ? "n" : "c";
        body += programme(ch, i * 10, i * 10 + 10, "Başlık " + QByteArray::number(i) + " – Über",
                          "<desc>Açıklama " + QByteArray::number(i) + " Straße \xE2\x82\xAC</desc>");
    }
    return document(body);
}

TEST(XmltvParser, GzipGivesTheSameGuideAndATruncatedOneItsBeginning) {
    QTemporaryDir dir;
    const XmltvJob base = windowJob({u"i:c"_qs}, {u"n:habertürk"_qs});
    const QByteArray plain = sampleGuide(120);
    const QByteArray packed = gzip(plain);

    XmltvJob job = base;
    job.path = writeFile(dir, u"plain.xml"_qs, plain);
    const QString expected = render(parseXmltvFile(job));
    // Each rendered programme holds one "@", so this counts programmes. It also guards the
    // comparisons below, which would pass with two empty results.
    ASSERT_EQ(expected.count(u'@'), 120) << expected.toStdString();

    job.path = writeFile(dir, u"guide.xml.gz"_qs, packed);
    EXPECT_EQ(render(parseXmltvFile(job)), expected);
    // Two gzip members one after the other are one stream.
    const qsizetype half = plain.size() / 2;
    // The split is made by bytes, in the middle of the markup, so the parser has to carry its
    // state from one member into the next.
    job.path = writeFile(dir, u"members.gz"_qs, gzip(plain.left(half)) + gzip(plain.mid(half)));
    EXPECT_EQ(render(parseXmltvFile(job)), expected);

    // Half of the packed bytes is a download that broke off. What could be unpacked must still be
    // used instead of being thrown away with the error.
    job.path = writeFile(dir, u"cut.gz"_qs, packed.left(packed.size() / 2));
    const XmltvGuide cut = parseXmltvFile(job);
    XmltvJob plainJob = base;
    plainJob.path = dir.filePath(u"plain.xml"_qs);
    const XmltvGuide full = parseXmltvFile(plainJob);
    ASSERT_EQ(cut.channels().size(), 2u);
    qsizetype kept = 0;
    for (const XmltvChannel& ch : cut.channels()) {
        const auto* all = full.find(ch.key);
        ASSERT_TRUE(all);
        // Both lists must be shorter than the full ones and equal to their beginning, entry by
        // entry. The lower bound on kept then rules out a parser that gives up almost at once.
        ASSERT_LT(ch.programmes.size(), all->size());
        for (size_t i = 0; i < ch.programmes.size(); ++i) EXPECT_EQ(ch.programmes[i], (*all)[i]);
        kept += static_cast<qsizetype>(ch.programmes.size());
    }
    EXPECT_GT(kept, 20);
}

// Pieces of one byte split the gzip header, the tags and each multi-byte character, so unpacking,
// decoding and parsing must all keep unfinished input between calls.
TEST(XmltvParser, PiecesOfAnySizeGiveTheSameGuide) {
    const XmltvJob job = windowJob({u"i:c"_qs}, {u"n:habertürk"_qs});
    QByteArray plain = sampleGuide(30);
    // The space after the 7 keeps the replacement to that one programme, as "17 " and "27 " do not
    // contain "Başlık 7 ". \xFF and the lone \xC3 become one U+FFFD each, and the cut-off pair
    // \xE2\x82 becomes a single one.
    plain.replace("Başlık 7 ", "Ba\xFF\xC3l\xE2\x82k 7 ");  // malformed bytes in the middle
    const QString expected = render(parseBytes(job, plain));
    ASSERT_EQ(expected.count(u'@'), 30);
    ASSERT_TRUE(expected.contains(u"Ba\uFFFD\uFFFDl\uFFFDk 7"_qs)) << expected.toStdString();
    const QByteArray packed = gzip(plain);
    for (qsizetype piece : {1, 2, 3, 5, 7, 64, 4096}) {
        EXPECT_EQ(render(parseBytes(job, plain, piece)), expected) << "plain, pieces of " << piece;
        EXPECT_EQ(render(parseBytes(job, packed, piece)), expected) << "gzip, pieces of " << piece;
    }
}

// Only a programme whose end tag was read is kept, so the open element adds nothing, and after a
// fatal error tail is not reached. Malformed UTF-8 is no such error: \xC0\xAF gives two
// replacement characters, \xE2\x82 one and \xED\xA0\x80 three, and "Three" still follows.
TEST(XmltvParser, BrokenInputEndsWithWhatWasRead) {
    const XmltvJob job = windowJob({u"i:c"_qs});
    const QByteArray head = "<tv>" + programme("c", 0, 10, "One") + programme("c", 10, 20, "T\xC3\xBC");
    const QByteArray tail = programme("c", 20, 30, "Three") + "</tv>";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"broken markup", head + "<programme <<" + tail, "i:c: One@0-10; Tü@10-20"},
        {"open element at the end", head + "<programme channel=\"c\" start=\"" + at(20) + "\"><title>Open",
         "i:c: One@0-10; Tü@10-20"},
        {"undefined entity", head + programme("c", 20, 30, "&nbsp;") + tail, "i:c: One@0-10; Tü@10-20"},
        {"malformed UTF-8 is replaced",
         head +
             programme("c", 20, 30,
                       "Ov\xC0\xAF"
                       "er \xE2\x82"
                       "x \xED\xA0\x80") +
             tail,
         "i:c: One@0-10; Tü@10-20; Ov\xEF\xBF\xBD\xEF\xBF\xBD"
         "er \xEF\xBF\xBDx \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD@20-30; "
         "Three@20-30"},
        {"text after the root", head + tail + programme("c", 40, 50, "After"), "i:c: One@0-10; Tü@10-20; Three@20-30"},
        {"empty", "", ""},
        {"one byte", "<", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(render(parseBytes(job, c.bytes)).toStdString(), c.expected) << c.what;
}

// The bound applies to a single token, not to text between tags: 20,000 bytes of text pass, while
// the same length in an attribute, a comment or a tag name stops the reading. An attribute of 3000
// bytes keeps its tag below 4096 and passes.
TEST(XmltvParser, StopsAtAnOverlongToken) {
    // expat scans an unfinished token again on every feed: one huge tag or comment would make
    // the parse quadratic, so the reading ends there with what came before it.
    XmltvJob job = windowJob({u"i:c"_qs});
    job.limits.maxTokenBytes = 4096;
    // Zero turns segments off, so one parser sees the whole input.
    job.limits.segmentBytes = 0;
    const QByteArray head = "<tv>" + programme("c", 0, 10, "One");
    const QByteArray tail = programme("c", 20, 30, "Three") + "</tv>";
    const QByteArray huge(20'000, 'a');
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"an attribute",
         head + "<programme channel=\"c\" x=\"" + huge + "\" start=\"" + at(10) + "\" stop=\"" + at(20) +
             "\"><title>Two</title></programme>" + tail,
         "i:c: One@0-10"},
        {"a comment", head + "<!--" + huge + "-->" + tail, "i:c: One@0-10"},
        {"a tag name", head + "<" + huge + "/>" + tail, "i:c: One@0-10"},
        {"a text, which is no token", head + programme("c", 10, 20, "Two", "<credits>" + huge + "</credits>") + tail,
         "i:c: One@0-10; Two@10-20; Three@20-30"},
        {"an attribute within the bound",
         head + "<programme channel=\"c\" x=\"" + QByteArray(3000, 'a') + "\" start=\"" + at(10) + "\" stop=\"" +
             at(20) + "\"><title>Two</title></programme>" + tail,
         "i:c: One@0-10; Two@10-20; Three@20-30"},
    };
    for (const auto& c : cases)
        for (qsizetype piece : {1000, 4096})
            EXPECT_EQ(render(parseBytes(job, c.bytes, piece)).toStdString(), c.expected)
                << c.what << ", pieces of " << piece;
}

// The body is UTF-8 each time and only the declared name changes. Obeying ISO-8859-1 would turn
// the two bytes of "ü" into two characters, and an unknown name would make expat fail.
TEST(XmltvParser, ReadsUtf8WhateverTheDeclarationSays) {
    const XmltvJob job = windowJob({u"i:c"_qs});
    const QByteArray body = "<tv>" +
                            programme("c", 0, 10,
                                      "T\xC3\xBCrk\xC3\xA7"
                                      "e \xC4\xB0zmir") +
                            "</tv>";
    for (const char* encoding : {"ISO-8859-1", "windows-1254", "UTF-16", "no-such-encoding", "UTF-8"}) {
        const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>\n" + body;
        EXPECT_EQ(render(parseBytes(job, bytes)), u"i:c: Türkçe İzmir@0-10"_qs) << encoding;
    }
}

TEST(XmltvParser, StopsAtTheCharacterCap) {
    XmltvJob job = windowJob({u"i:c"_qs});
    const QByteArray first = "<tv>" + programme("c", 0, 10, "Çay 😀");
    const QByteArray second = programme("c", 10, 20, "Two");
    const QByteArray bytes = first + second + programme("c", 20, 30, "Three") + "</tv>";
    // Counts UTF-16 units, as the cap does: the emoji is 2 units but 4 bytes in UTF-8, so a byte
    // count would give other limits.
    const auto units = [](const QByteArray& b) { return static_cast<std::int64_t>(QString::fromUtf8(b).size()); };
    // With a cap of exactly units(first) the first programme is complete, so the character at the
    // cap is still read. A cap of 0 means that nothing is read, not that there is no limit.
    const struct {
        std::int64_t maxChars;
        const char* expected;
    } cases[] = {
        {units(first), "i:c: Çay 😀@0-10"},
        {units(first + second) - 2, "i:c: Çay 😀@0-10"},  // "</programme" without its ">"
        {units(first + second), "i:c: Çay 😀@0-10; Two@10-20"},
        {units(bytes), "i:c: Çay 😀@0-10; Two@10-20; Three@20-30"},
        {0, ""},
    };
    for (const auto& c : cases) {
        job.maxChars = c.maxChars;
        for (qsizetype piece : {0, 3})
            EXPECT_EQ(render(parseBytes(job, bytes, piece)).toStdString(), c.expected) << c.maxChars << "/" << piece;
    }
}

// If an outside file were loaded, the title would read "SECRETx". Instead the reference vanishes
// and "x" stays. The unknown &t; does not end the parse here, unlike &nbsp; in the test of broken
// input, because a document type with unread outside parts may have declared it. Entities declared
// inside the document still work.
TEST(XmltvParser, LoadsNothingFromOutsideTheDocument) {
    QTemporaryDir dir;
    const QString secret = writeFile(dir, u"secret.txt"_qs, "SECRET");
    const QString dtd = writeFile(dir, u"evil.dtd"_qs, "<!ENTITY t \"SECRET\">");
    const QByteArray secretUrl = QUrl::fromLocalFile(secret).toEncoded();
    const QByteArray dtdUrl = QUrl::fromLocalFile(dtd).toEncoded();
    const XmltvJob job = windowJob({u"i:c"_qs});
    const QByteArray item = programme("c", 0, 10, "&ext;x");
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"external entity", "<!DOCTYPE tv [<!ENTITY ext SYSTEM \"" + secretUrl + "\">]><tv>" + item + "</tv>",
         "i:c: x@0-10"},
        {"external DTD", "<!DOCTYPE tv SYSTEM \"" + dtdUrl + "\"><tv>" + programme("c", 0, 10, "&t;x") + "</tv>",
         "i:c: x@0-10"},
        {"parameter entity",
         "<!DOCTYPE tv [<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]><tv>" + programme("c", 0, 10, "&t;x") + "</tv>",
         "i:c: x@0-10"},
        {"internal entity", "<!DOCTYPE tv [<!ENTITY ch \"Kanal\">]><tv>" + programme("c", 0, 10, "&ch; 1") + "</tv>",
         "i:c: Kanal 1@0-10"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(parseBytes(job, c.bytes)).toStdString(), c.expected) << c.what;

    // Nested entities that would expand to gigabytes end the parse early.
    QByteArray laughs = "<!DOCTYPE tv [<!ENTITY l0 \"lol\">";
    // Each level names the one below ten times, so l9 stands for 3 × 10^9 characters built from
    // the three of "lol".
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><tv>" + programme("c", 0, 10, "&l9;") + programme("c", 10, 20, "After") + "</tv>";
    QElapsedTimer timer;
    timer.start();
    // "After" must be missing as well, which shows that the parse ended and did not just skip the
    // entity. The time limit is in milliseconds.
    EXPECT_TRUE(parseBytes(job, laughs).isEmpty());
    EXPECT_LT(timer.elapsed(), 20000);
}

// A file that cannot be opened throws, but one that opens and holds too little gives an empty
// guide. "\x1F" is the first byte of the gzip mark alone, so telling the format apart must cope
// with a single byte.
TEST(XmltvParser, FileThatCannotBeReadFails) {
    QTemporaryDir dir;
    XmltvJob job = windowJob({u"i:c"_qs});
    job.path = dir.filePath(u"missing.xml"_qs);
    EXPECT_THROW(parseXmltvFile(job), XmltvFileError);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("<"), QByteArray("\x1F")}) {
        job.path = writeFile(dir, u"short.xml"_qs, bytes);
        EXPECT_TRUE(parseXmltvFile(job).isEmpty());
    }
}

}  // namespace
