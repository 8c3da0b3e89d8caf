// A guide cut into segments that other threads parse must give what one pass gives.
#include "core/services/guide/xmltv_parser.h"

#include "xmltv_fixture.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::test;

namespace {

// Keeps the segment count beside the rendering, since equal text alone would not show that the
// guide was cut at all.
struct Parsed {
    QString rendered;
    int segments = 0;
};

// Takes the job by value, so the limits set here do not reach the caller's copy. piece must be
// above zero or the loop would not advance, and the last piece is shortened because sliced() must
// stay within the bytes.
Parsed parseWith(XmltvJob job, const QByteArray& bytes, int segmentBytes, qsizetype piece) {
    job.limits.segmentBytes = segmentBytes;
    job.limits.segmentThreads = 3;
    XmltvReader reader(job);
    for (qsizetype i = 0; i < bytes.size(); i += piece)
        reader.feed(QByteArrayView(bytes).sliced(i, std::min(piece, bytes.size() - i)));
    Parsed out;
    out.rendered = render(reader.finish());
    out.segments = reader.segmentCount();
    return out;
}

// Titles start again at P0 on each call, while fromMinute moves the times: programmes("y", 20,
// 400) runs from P0@400-410 to P19@590-600.
QByteArray programmes(const char* channelId, int count, int fromMinute = 0) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += programme(channelId, fromMinute + i * 10, fromMinute + i * 10 + 10, "P" + QByteArray::number(i),
                         "<desc>Açıklama " + QByteArray::number(i) + "</desc>");
    return out;
}

TEST(XmltvSegments, CutGuidesGiveWhatOnePassGives) {
    const QByteArray regular =
        "<meta/>\n<channel id=\"c\"><display-name>Kanal Çay</display-name><icon src=\"c\"/>"
        "</channel>\n" +
        channel("x", "UK: Sport HD") + programmes("c", 30) + programmes("x", 30) + channel("y", "Sport") +
        programmes("y", 20, 400) + programmes("x", 10, 700);
    // The ">" and "]" inside comments, instructions and quoted values must not be taken for the
    // end of the document type or of the root tag. The later programme uses &ch; and leaves out
    // its channel, which the ATTLIST default supplies, so it can only be read with these
    // declarations.
    const QByteArray subset =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<!DOCTYPE tv [\n<!ENTITY ch \"Kanal\">\n<!-- a > ] and a \" in a comment -->\n<?pi > ] ?>\n"
        "<!ATTLIST programme channel CDATA \"c\">\n<!ENTITY q \"it's > &#38; ]\">\n]>\n"
        "<tv source=\"a>b\" other='c\"d'>\n" +
        programmes("c", 10) + "<programme start=\"" + at(200) + "\" stop=\"" + at(210) +
        "\"><title>&ch; &q;</title></programme>\n" + programmes("c", 10, 300) + "</tv>\n";
    // Hides complete programme elements in comments, CDATA sections and instructions, where a
    // search for "<programme" would find false places to cut. The last items put a ">" inside an
    // attribute and a programme one level deeper.
    const QByteArray markup =
        programmes("c", 5) +
        QByteArray("<!-- a > b <programme channel=\"c\" start=\"" + at(100) +
                   "\"><title>Hidden</title></programme> -->\n")
            .repeated(3) +
        QByteArray("<![CDATA[ a > b " + programme("c", 110, 120, "InCdata") + "]]>\n").repeated(3) +
        QByteArray("<?pi a > b " + programme("c", 120, 130, "InPi") + "?>\n").repeated(3) + programmes("c", 5, 200) +
        "<programme title=\"a > b\" channel=\"c\" start=\"" + at(400) + "\" stop=\"" + at(410) +
        "\"><title>Gt</title></programme>\n" + "<x><programme channel=\"c\" start=\"" + at(420) + "\" stop=\"" +
        at(430) + "\"><title>Nested</title></programme></x>\n" + programmes("c", 5, 500);
    // Channel z gets its name inside a programme element, and its own programmes follow. A segment
    // boundary must not lose that mapping, nor may the inner programme be taken for one at the top
    // level.
    const QByteArray irregular =
        programmes("c", 5) + "<programme channel=\"z\" start=\"" + at(100) + "\" stop=\"" + at(110) +
        "\"><channel id=\"z\"><display-name>Sport</display-name></channel><title>Inside</title></programme>\n" +
        programmes("z", 10, 200) + "<programme channel=\"c\" start=\"" + at(600) + "\" stop=\"" + at(610) +
        "\"><programme channel=\"c\" start=\"" + at(620) + "\" stop=\"" + at(630) +
        "\"><title>Inner</title></programme><title>Outer</title></programme>\n" + programmes("c", 5, 700);
    // The title alone is 35 times the largest segment size tried below.
    const QByteArray longText = programmes("c", 5) + programme("c", 100, 110, QByteArray(70'000, 'L')) + "<!--" +
                                QByteArray(70'000, '-') + " -->" + programmes("c", 5, 200);
    // a holds n:sport loosely for 20 programmes until b takes it over. With small segments the two
    // lie in different ones, so the takeover must also discard what earlier segments delivered.
    const QByteArray looseAcross =
        channel("a", "UK: Sport") + programmes("a", 20) + channel("b", "Sport") + programmes("b", 20, 300);

    XmltvJob job = windowJob({u"i:c"_qs, u"i:x"_qs}, {u"n:sport"_qs});
    // Lean mode depends on the total stored so far, which no segment knows by itself: c fills its
    // 20, and the fifth programme of x is the 25th and switches it on.
    XmltvJob lean = job;
    lean.limits.leanFrom = 25;
    lean.limits.maxPerKey = 20;
    lean.limits.maxPerKeyLean = 4;

    const struct {
        const char* what;
        QByteArray bytes;
        XmltvJob job;
        // False where the root does not allow cutting; the reader must then fall back to a single
        // pass and report no segments.
        bool cuts;
    } cases[] = {
        {"regular", document(regular), job, true},
        {"gzip", gzip(document(regular)), job, true},
        {"document type", subset, job, true},
        {"comments, sections and instructions", document(markup), job, true},
        {"channel inside a programme", document(irregular), job, true},
        {"a text longer than a segment may be", document(longText), job, true},
        {"loose owner replaced in a later segment", document(looseAcross), job, true},
        {"lean mode", document(regular), lean, true},
        {"broken in the middle", document(regular.left(regular.size() / 2) + "<programme <<" + regular), job, true},
        {"open at the end", document(regular).left(document(regular).size() * 2 / 3), job, true},
        {"junk after the root", document(regular) + programmes("c", 3, 900), job, true},
        {"root element named like an item", "<programme>" + regular + "</programme>", job, false},
        {"empty root", "<tv/>" + regular, job, false},
    };
    for (const auto& c : cases) {
        // The reference result: segments off and all bytes in one call.
        const Parsed whole = parseWith(c.job, c.bytes, 0, c.bytes.size());
        EXPECT_EQ(whole.segments, 0);
        for (int segmentBytes : {1, 40, 300, 2000}) {
            // Pieces of 3 bytes end almost every call inside a token, where newer expat may hold
            // tokens back for a later call.
            for (qsizetype piece : {qsizetype(3), qsizetype(97), c.bytes.size()}) {
                const Parsed cut = parseWith(c.job, c.bytes, segmentBytes, piece);
                EXPECT_EQ(cut.rendered.toStdString(), whole.rendered.toStdString())
                    << c.what << ", segments of " << segmentBytes << ", pieces of " << piece;
                // More than one segment is demanded only at small sizes, since larger ones may
                // leave a short guide in few pieces.
                if (c.cuts && segmentBytes <= 40) {
                    EXPECT_GT(cut.segments, 1) << c.what << ", segments of " << segmentBytes;
                }
                if (!c.cuts) {
                    EXPECT_EQ(cut.segments, 0) << c.what;
                }
            }
        }
    }
}

}  // namespace
