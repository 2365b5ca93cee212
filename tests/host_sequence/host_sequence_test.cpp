// The fuzz target's host sequence as an ordinary test, built by every
// preset's compiler: start, every object, every row of every image, a
// selection, shut-down, with every rule the reader promises the host checked
// on the way. It runs over every seed of the fuzzer, every corpus file
// (plain and padded) and every input kept in fuzz/crashers/, each a named
// case; a crasher dropped there is a regression test from the next run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_input.h"
#include "host.h"
#include "host_sequence.h"
#include "seed_inputs.h"
#include "short_codes_check.h"

namespace {

namespace fs = std::filesystem;

struct SequenceCase {
    std::string name;
    std::vector<uint8_t> input; // option bytes, then the GIF
};

void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

std::vector<SequenceCase> seedCases() {
    std::vector<SequenceCase> out;
    for (fuzz::Seed &seed : fuzz::seedInputs(QXGIF_CORPUS_DIR)) out.push_back({seed.name, std::move(seed.input)});
    return out;
}

// Whole files, which the seeds cut to the fuzzer's input length, without
// and with the pad flag.
std::vector<SequenceCase> corpusCases() {
    std::vector<SequenceCase> out;
    for (const fuzz::CorpusFile &file : fuzz::corpusGifs(QXGIF_CORPUS_DIR)) {
        const std::vector<uint8_t> gif = host::readFile(file.path);
        for (int32_t pad : {0, 1}) {
            fuzz::HostChoices choices;
            choices.padFlag = pad;
            out.push_back({file.folder + "-" + fs::path(file.path).filename().string() + "-pad" + std::to_string(pad),
                           fuzz::encodeFuzzInput(choices, gif.data(), gif.size())});
        }
    }
    return out;
}

// Every file libFuzzer left there (crash-, timeout-, oom-, leak- and any
// other), as the fuzzer reads it.
std::vector<SequenceCase> crasherCases() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(QXGIF_CRASHERS_DIR, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<SequenceCase> out;
    for (const fs::path &file : files) out.push_back({file.filename().string(), host::readFile(file.string())});
    return out;
}

// GoogleTest names hold letters, digits and underscores only.
std::string testName(const ::testing::TestParamInfo<SequenceCase> &p) {
    std::string name = p.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class HostSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(HostSequence, KeepsEveryPromiseToTheHost) {
    const std::vector<uint8_t> &input = GetParam().input;
    const fuzz::FuzzInput in = fuzz::decodeFuzzInput(input.data(), input.size());
    const fuzz::SequenceReport report = fuzz::runHostSequence(in.gif, in.gifSize, in.choices);
    EXPECT_EQ(report.fault, "") << "after " << report.objects << " object calls and " << report.rowCalls
                                << " row calls";
    if (in.compareShortCodeLoops) {
        EXPECT_EQ(fuzz::compareShortCodeLoops(in.gif, in.gifSize), "");
    }
}

// The decoder's option byte: which loop of one-chunk strings runs, and
// whether both are compared, each way through the bytes.
TEST(OptionBytes, TheDecoderByteChoosesTheLoopAndTheComparison) {
    const uint8_t gif[] = {'G', 'I', 'F'};
    for (const bool portable : {false, true}) {
        for (const bool compare : {false, true}) {
            fuzz::HostChoices choices;
            if (portable) choices.reader = fuzz::portableShortCodesReader();
            const std::vector<uint8_t> input = fuzz::encodeFuzzInput(choices, gif, sizeof gif, compare);
            const fuzz::FuzzInput in = fuzz::decodeFuzzInput(input.data(), input.size());
            EXPECT_EQ(in.choices.reader.start == fuzz::portableShortCodesReader().start, portable);
            EXPECT_EQ(in.choices.reader.getObject, host::linkedReader().getObject);
            EXPECT_EQ(in.compareShortCodeLoops, compare);
            ASSERT_EQ(in.gifSize, sizeof gif);
            EXPECT_EQ(in.gif[0], 'G');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostSequence, ::testing::ValuesIn(seedCases()), testName);
INSTANTIATE_TEST_SUITE_P(Corpus, HostSequence, ::testing::ValuesIn(corpusCases()), testName);
INSTANTIATE_TEST_SUITE_P(Crashers, HostSequence, ::testing::ValuesIn(crasherCases()), testName);

} // namespace
