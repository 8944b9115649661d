// The main of every test binary: the tests run in the build's run folder,
// whose data/ is the game's data, wherever the binary is started from.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::error_code failed;
    std::filesystem::current_path(TestSupport::runDir(), failed);
    if (failed) {
        std::fprintf(stderr, "cannot enter the tests' run folder %s: %s\n", TestSupport::runDir(),
                     failed.message().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
