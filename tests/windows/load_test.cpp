// The DLL as Windows loads it: LoadLibraryA, every entry point by name and by
// ordinal, nothing else exported, and the same rows for corpus files as the
// Linux build delivers (linux_rows.txt, written by qxgif_row_digest).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "loaded_plugin.h"
#include "row_digest.h"

namespace rowdigest {

// The case's name, not its bytes, in test listings (found by GoogleTest
// beside DigestCase).
void PrintTo(const DigestCase &c, std::ostream *out);
void PrintTo(const DigestCase &c, std::ostream *out) { *out << caseName(c); }

} // namespace rowdigest

namespace {

// Ordinal just past the last export.
constexpr WORD FIRST_UNUSED_ORDINAL = plugin::EXPORTS.size() + 1;

std::string loadFailure(const plugin::LoadedPlugin &p) {
    return std::string("LoadLibraryA(\"") + plugin::MODULE_FILE + "\") failed, error " + std::to_string(p.loadError);
}

HMODULE moduleOf(FARPROC address) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(address), &module)) return nullptr;
    return module;
}

TEST(LoadedPlugin, EachEntryPointIsFoundByNameAndByOrdinalAtTheSameAddressInTheModule) {
    const plugin::LoadedPlugin &p = plugin::loadedPlugin();
    ASSERT_NE(p.module, nullptr) << loadFailure(p);
    for (size_t i = 0; i < plugin::EXPORTS.size(); ++i) {
        const plugin::Export &e = plugin::EXPORTS[i];
        SCOPED_TRACE(e.name);
        EXPECT_NE(p.byName[i], nullptr);
        EXPECT_EQ(p.byOrdinal[i], p.byName[i]) << "ordinal " << e.ordinal;
        EXPECT_EQ(moduleOf(p.byName[i]), p.module);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(p.byName[i], p.byName[j]) << plugin::EXPORTS[j].name;
    }
}

TEST(LoadedPlugin, ExportsNothingElse) {
    const plugin::LoadedPlugin &p = plugin::loadedPlugin();
    ASSERT_NE(p.module, nullptr) << loadFailure(p);
    EXPECT_EQ(GetProcAddress(p.module, MAKEINTRESOURCEA(FIRST_UNUSED_ORDINAL)), nullptr);
    // The loader's entry, internal operations, and the entry points' names as
    // a compiler might decorate them.
    for (const char *name : {"DllMain", "DllMain@12", "_DllMain@12", "readGIFrow", "selectGIFframe", "_startSrcGIF",
                             "startSrcGIF@8", "_getGIFobject", "_shutDownGIFsrc"}) {
        EXPECT_EQ(GetProcAddress(p.module, name), nullptr) << name;
    }
}

std::string readText(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LoadedPluginRows : public ::testing::TestWithParam<rowdigest::DigestCase> {};

TEST_P(LoadedPluginRows, EqualWhatTheLinuxBuildDelivers) {
    const plugin::LoadedPlugin &p = plugin::loadedPlugin();
    ASSERT_NE(p.module, nullptr) << loadFailure(p);
    ASSERT_NE(p.entryPoints.start, nullptr);
    ASSERT_NE(p.entryPoints.getObject, nullptr);
    ASSERT_NE(p.entryPoints.shutDown, nullptr);

    const std::map<std::string, std::string> linuxRows = rowdigest::parseDigestFile(readText(QXGIF_LINUX_ROWS));
    const std::string name = rowdigest::caseName(GetParam());
    const auto expected = linuxRows.find(name);
    ASSERT_NE(expected, linuxRows.end()) << name << " is not in " << QXGIF_LINUX_ROWS;

    if (!std::ifstream(std::string(QXGIF_CORPUS_DIR) + "/README.md")) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    plugin::bindEntryPoints(p.entryPoints);
    EXPECT_EQ(rowdigest::digestCase(GetParam(), QXGIF_CORPUS_DIR), expected->second);
}

std::string testName(const ::testing::TestParamInfo<rowdigest::DigestCase> &info) {
    std::string name = rowdigest::caseName(info.param);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(CorpusFiles, LoadedPluginRows, ::testing::ValuesIn(rowdigest::digestCases()), testName);

// The comparison is only as good as the checksum: the standard check value.
TEST(RowDigest, Crc32OfTheCheckString) {
    const char *check = "123456789";
    EXPECT_EQ(rowdigest::crc32(reinterpret_cast<const uint8_t *>(check), std::strlen(check)), 0xCBF43926u);
}

} // namespace
