// The corpus' expected outputs, shared by the tests that compare with them.
#ifndef QXGIF_TEST_EXPECTED_OUTPUTS_H
#define QXGIF_TEST_EXPECTED_OUTPUTS_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace expected_outputs {

// QXGIF_CORPUS_DIR has to come from the build as something a path can be made from, or files
// including this header do not compile.
inline const std::filesystem::path CORPUS = QXGIF_CORPUS_DIR;
// Built from CORPUS, so it has to stay below it: the two are initialised in the order they are
// defined.
inline const std::filesystem::path EXPECTED = CORPUS / "expected";

// A file that cannot be opened gives an empty string, just as an empty file does, so callers
// cannot tell the two apart.
inline std::string textOf(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace expected_outputs

// Without the corpus these tests skip with a message.
#define SKIP_WITHOUT_CORPUS()                                                                                          \
    do {                                                                                                               \
        std::error_code ec;                                                                                            \
        if (!std::filesystem::is_directory(expected_outputs::EXPECTED, ec))                                           \
            GTEST_SKIP() << "no expected outputs at " << expected_outputs::EXPECTED;                                   \
    } while (0)

#endif
