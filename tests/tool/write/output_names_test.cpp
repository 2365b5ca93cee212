// Frame file names: the default's number at the frame count's width (3 at
// least), --name templates and what they may not be, and the key by which
// two files' names clash.
#include <gtest/gtest.h>

#include <string>

#include "output_names.h"

using qxtool::NameTemplate;

// A default-constructed NameTemplate is the default pattern. The zero padding follows the digits
// of the frame count, not those of the number itself, so every frame of one animation gets the
// same width.
TEST(OutputNames, TheDefaultPadsToTheFrameCountsWidth) {
    struct Case {
        int32_t number, frameCount;
        const char *name;
    };
    // 999 has three digits, so 7 becomes 007; 1000 has four, so it becomes 0007. A count of 1
    // still pads to three, and the largest int32_t pads to ten.
    const Case cases[] = {
        {1, 1, "a-001.png"},        {7, 999, "a-007.png"},          {7, 1000, "a-0007.png"},
        {12345, 99999, "a-12345.png"}, {3, 2147483647, "a-0000000003.png"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NameTemplate().name("a", c.number, c.frameCount), c.name) << c.number << " of " << c.frameCount;
    }
    // framePath puts the folder before the template's name; sheetPath takes no template, so --name
    // has no say in a sheet's name.
    EXPECT_EQ(qxtool::framePath("out", NameTemplate(), "b", 2, 3), "out/b-002.png");
    EXPECT_EQ(qxtool::sheetPath("out", "b"), "out/b-sheet.png");
}

TEST(OutputNames, TemplatesNameEachFrame) {
    struct Case {
        const char *text;
        int32_t number, frameCount;
        const char *name, *clashKey;
    };
    // In the clash key the stem is filled in but the number stays %d without its width: %04d and
    // %09d both become %d.
    const Case cases[] = {
        {"%s-%04d.png", 7, 10, "st-0007.png", "st-%d.png"},
        {"%d.png", 12, 5000, "12.png", "%d.png"},           // %d: no padding, whatever the count
        {"%09d-%s", 3, 3, "000000003-st", "%d-st"},
        {"100%%-%d", 2, 2, "100%-2", "100%%-%d"},          // a % in the text is kept apart from %d
        {"%s%s_%d", 1, 1, "stst_1", "stst_%d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        NameTemplate names;
        std::string why;
        // A failed parse ends the test here, as the checks below need the parsed template.
        ASSERT_TRUE(NameTemplate::parse(c.text, names, why)) << why;
        EXPECT_EQ(names.name("st", c.number, c.frameCount), c.name);
        EXPECT_EQ(names.clashKey("st"), c.clashKey);
    }
    // A % in a stem cannot make two stems' names clash when they do not.
    NameTemplate names;
    std::string why;
    ASSERT_TRUE(NameTemplate::parse("%s%d", names, why));
    // Frame 1 of these stems would be a%d1 and a%%d1, two different files. A key that folded %%
    // into % would take them for one.
    EXPECT_NE(names.clashKey("a%d"), names.clashKey("a%%d"));
}

TEST(OutputNames, WhatIsNoTemplateIsRefusedWithItsReason) {
    struct Case {
        const char *text, *why;
    };
    // %010d is refused though %09d passes above: the width is a single digit. An unknown
    // conversion is quoted up to its letter, as in %12x.
    const Case cases[] = {
        {"", "option --name needs a file name template, such as %s-%04d.png"},
        {"a/%d.png", "--name 'a/%d.png': a name may not hold '/': the frames go into --out DIR"},
        {"a\\%d.png", "--name 'a\\%d.png': a name may not hold '\\': the frames go into --out DIR"},
        {"a\t%d", "option --name: a name may not hold control characters"},
        {"%s.png", "--name '%s.png': no frame number in it: every frame would get the same name; use %s (the "
                   "file's stem), %d or %0Nd (the frame number, padded to N digits) and %% (a %)"},
        {"%d%d", "--name '%d%d': the frame number more than once; use %s (the file's stem), %d or %0Nd (the frame "
                 "number, padded to N digits) and %% (a %)"},
        {"%d%", "--name '%d%': a lone % at the end; use %s (the file's stem), %d or %0Nd (the frame number, padded "
                "to N digits) and %% (a %)"},
        {"%12x%d", "--name '%12x%d': unknown '%12x'; use %s (the file's stem), %d or %0Nd (the frame number, padded "
                   "to N digits) and %% (a %)"},
        {"%010d", "--name '%010d': unknown '%010d'; use %s (the file's stem), %d or %0Nd (the frame number, padded "
                  "to N digits) and %% (a %)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so the last check sees only what this parse did.
        NameTemplate names;
        std::string why;
        EXPECT_FALSE(NameTemplate::parse(c.text, names, why));
        // The whole message is compared, so a change of wording in the parser must be made here
        // too.
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(names.name("a", 1, 1), "a-001.png"); // left as it was
    }
}
