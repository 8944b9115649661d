/*
 * Checks that fallbackPath puts a name under "../bin/", and that loadWithFallback calls a loader
 * first with the name and, only when that gives a false or null result, once more with the
 * fallback path, returning what the last call gave.
 */
#include "engine/io/fallbackPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FallbackPathTest, FallbackIsTheNameUnderTheGamesBinFolder) {
    EXPECT_EQ(Engine::IO::fallbackPath("data/shader/image"), "../bin/data/shader/image");
}

// The loader succeeds only for the paths in `present`; the calls show what was tried.
TEST(FallbackPathTest, RetriesOnceUnderTheFallbackFolderOnlyWhenTheNameGivesNothing) {
    // Each case records the paths tried, so a second attempt after a success, or a missing one
    // after a failure, shows up as a wrong tried list.
    struct Case {
        const char* name;
        std::vector<std::string> present;
        bool expected;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {"found under its own name", {"a.ogg", "../bin/a.ogg"}, true, {"a.ogg"}},
        {"found only under the fallback", {"../bin/a.ogg"}, true, {"a.ogg", "../bin/a.ogg"}},
        {"found nowhere", {}, false, {"a.ogg", "../bin/a.ogg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tried;
        auto load = [&](const std::string& path) {
            tried.push_back(path);
            for (const std::string& p : c.present)
                if (p == path)
                    return true;
            return false;
        };
        EXPECT_EQ(Engine::IO::loadWithFallback("a.ogg", load), c.expected);
        EXPECT_EQ(tried, c.tried);
    }
}

// The loader gives a pointer only for "../bin/x", so a non-null result proves the fallback's value
// is returned as it came, not turned into a bool.
TEST(FallbackPathTest, PointerResultsComeBackFromTheAttemptThatGaveThem) {
    static int fromFallback = 0;
    auto load = [](const std::string& path) -> int* { return path == "../bin/x" ? &fromFallback : nullptr; };
    EXPECT_EQ(Engine::IO::loadWithFallback("x", load), &fromFallback);
}
