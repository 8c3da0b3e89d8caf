#include "core/services/guide/xmltv_keys.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(XmltvKeys, IdKeyCutsClashSuffixes) {
    const struct {
        const char16_t* id;
        const char16_t* key;
    } cases[] = {
        {u"bbc1.uk", u"i:bbc1.uk"},
        {u"BBC1.uk#1a2b3c4d-2", u"i:bbc1.uk"},
        {u"bbc1.uk~9f8e7d6c-1", u"i:bbc1.uk"},
        {u"a~b#c", u"i:a"},  // the earlier of the two marks
        {u"a#b~c", u"i:a"},
        {u"#lead~x", u"i:#lead"},  // a leading "#" does not count, the "~" does
        {u"#only", u"i:#only"},
        {u"~x", u"i:~x"},
        {u"", u"i:"},
        {u"Kanal.TR", u"i:kanal.tr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmltvIdKey(c.id), QString::fromUtf16(c.key)) << QString::fromUtf16(c.id).toStdString();
    // Channel ids of the guide itself are never cut.
    EXPECT_EQ(xmltvChannelIdKey(u"BBC1.uk#2"), u"i:bbc1.uk#2");
}

TEST(XmltvKeys, NameAndLooseNameKeys) {
    const struct {
        const char16_t* name;
        const char16_t* nameKey;   // nullptr: none
        const char16_t* looseKey;  // nullptr: none
    } cases[] = {
        {u"UK: BBC One HD", u"n:ukbbconehd", u"n:bbcone"},
        {u"[DE] RTL", u"n:dertl", u"n:rtl"},
        {u"TR - TRT 1 FULL HD", u"n:trtrt1fullhd", u"n:trt1"},
        {u"ESPN", u"n:espn", nullptr},
        {u"Full HD", u"n:fullhd", u"n:full"},
        {u"ABCD: News", u"n:abcdnews", nullptr},    // four capitals are no tag
        {u"A: News", u"n:anews", nullptr},          // nor is one
        {u"USA - News", u"n:usanews", nullptr},     // a dash only after exactly two capitals
        {u"TR – Haber", u"n:trhaber", u"n:haber"},  // en dash
        {u"DE — Sport", u"n:desport", u"n:sport"},  // em dash
        {u"(UK) | BBC Two", u"n:ukbbctwo", u"n:bbctwo"},
        {u"|TR| TR: Star TV", u"n:trtrstartv", u"n:startv"},  // two tags
        {u"UK: DE: FR: Film", u"n:ukdefrfilm", u"n:frfilm"},  // at most two tags
        {u"UK:", u"n:uk", nullptr},                           // nothing after the tag: the text stays
        {u"UK: HD", u"n:ukhd", u"n:hd"},                      // one part stays even when it is a quality word
        {u"Kanal 7 HEVC 1080p", u"n:kanal7hevc1080p", u"n:kanal7"},
        {u"  Show TV  ", u"n:showtv", nullptr},
        {u"TRT Çocuk HD", u"n:trtçocukhd", u"n:trtçocuk"},
        {u"İZ TV", u"n:iztv", nullptr},
        {u"Ελληνικά 24", u"n:ελληνικά24", nullptr},
        {u"Sky Sport ① 4K", u"n:skysport①4k", u"n:skysport①"},  // other digits (No) are digits
        {u"---", nullptr, nullptr},
        {u"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const auto nameKey = xmltvNameKey(name);
        const auto looseKey = xmltvLooseNameKey(name);
        if (c.nameKey) {
            EXPECT_EQ(nameKey, std::optional<QString>(QString::fromUtf16(c.nameKey))) << name.toStdString();
        } else {
            EXPECT_FALSE(nameKey) << name.toStdString();
        }
        if (c.looseKey) {
            EXPECT_EQ(looseKey, std::optional<QString>(QString::fromUtf16(c.looseKey))) << name.toStdString();
        } else {
            EXPECT_FALSE(looseKey) << name.toStdString() << " -> " << looseKey.value_or(QString()).toStdString();
        }
    }
}

TEST(XmltvKeys, LookupKeysInOrder) {
    EXPECT_EQ(xmltvLookupKeys(u"ch1.uk#ab", u"UK: BBC One HD"),
              (QStringList{u"i:ch1.uk"_qs, u"n:ukbbconehd"_qs, u"n:bbcone"_qs}));
    EXPECT_EQ(xmltvLookupKeys(u"espn", u"ESPN"), (QStringList{u"i:espn"_qs, u"n:espn"_qs}));
    EXPECT_EQ(xmltvLookupKeys(u"x", u"!!"), (QStringList{u"i:x"_qs}));
}

}  // namespace
