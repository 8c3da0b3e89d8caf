/*
 * Checks how host arguments become byte arrays: argumentToUtf8 passes well-formed UTF-8 through
 * unchanged and turns the rest into an empty array, and EntryPointArguments applies that to argv
 * without the program name.
 */
#include "host/platform/entry_point_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxlen::host {
namespace {

TEST(HostProgramArguments, WellFormedUtf8PassesAndAnythingElseIsEmpty) {
    struct Case {
        const char* argument;
        QByteArray expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"\xc3\xbc\xc3\xa7 \xe2\x82\xac \xf0\x9f\x8e\xac", "\xc3\xbc\xc3\xa7 \xe2\x82\xac \xf0\x9f\x8e\xac"},
        {"bad\xff", ""},
        {"\xc0\x80", ""},          // an overlong NUL
        {"\xed\xa0\x80", ""},      // an encoded (unpaired) surrogate
        {"cut\xe2\x82", ""},       // a sequence cut short
        {"\xf4\x90\x80\x80", ""},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(argumentToUtf8(c.argument), c.expected) << c.argument;
    // A null pointer gives the same empty array as a malformed text.
    EXPECT_EQ(argumentToUtf8(nullptr), QByteArray());
}

TEST(HostProgramArguments, AtMost32767BytesOfOneArgument) {
    const std::string longer(40000, 'a');
    EXPECT_EQ(argumentToUtf8(longer.c_str()).size(), 32767);
}

TEST(HostProgramArguments, TheProgramNameIsLeftOutAndABadArgumentStaysInPlace) {
    std::vector<std::string> texts = {"/usr/bin/oxlen", "one", "t\xff", "three"};
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    // The closing null pointer matches what main receives, but the count passed below covers the
    // four texts alone.
    argv.push_back(nullptr);
    EXPECT_EQ(EntryPointArguments(int(texts.size()), argv.data()), (QByteArrayList{"one", "", "three"}));
    // With a count of 1 just the program name is in range, so the list is empty although argv
    // holds more.
    EXPECT_TRUE(EntryPointArguments(1, argv.data()).isEmpty());
}

}  // namespace
}  // namespace oxlen::host
