// Writes or checks linux_rows.txt, the rows the Linux build delivers for the
// Windows load test's files:
//   qxgif_row_digest CORPUS_DIR                print the digest
//   qxgif_row_digest CORPUS_DIR --write FILE   write it to FILE
//   qxgif_row_digest CORPUS_DIR --check FILE   exit 1 unless FILE holds it
// Linked against the shared plug-in, so the digest is what the library
// delivers through its exports.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "row_digest.h"

namespace {

constexpr int EXIT_USAGE = 2;
// CTest reads this as "skipped": a check without the corpus has nothing to compare.
constexpr int EXIT_SKIPPED = 77;

bool readText(const char *path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

bool allReadable(const std::string &digest) { return digest.find("  unreadable\n") == std::string::npos; }

int check(const std::string &actual, const char *path) {
    std::string text;
    if (!readText(path, text)) {
        std::cerr << "cannot read " << path << '\n';
        return EXIT_FAILURE;
    }
    const std::map<std::string, std::string> expected = rowdigest::parseDigestFile(text);
    const std::map<std::string, std::string> delivered = rowdigest::parseDigestFile(actual);
    int differences = 0;
    for (const auto &[name, block] : delivered) {
        const auto it = expected.find(name);
        if (it == expected.end()) {
            std::cerr << "missing from " << path << ":\n" << block;
            ++differences;
        } else if (it->second != block) {
            std::cerr << "differs: " << path << " has\n" << it->second << "the library delivers\n" << block;
            ++differences;
        }
    }
    for (const auto &[name, block] : expected) {
        if (delivered.count(name) == 0) {
            std::cerr << "no longer a case: " << name << '\n';
            ++differences;
        }
    }
    if (differences != 0) {
        std::cerr << differences << " case(s) differ. If the change in the rows is meant, rewrite the file with\n"
                  << "  qxgif_row_digest CORPUS_DIR --write " << path << '\n';
        return EXIT_FAILURE;
    }
    std::cout << delivered.size() << " cases equal " << path << '\n';
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: " << argv[0] << " CORPUS_DIR [--write FILE | --check FILE]\n";
        return EXIT_USAGE;
    }
    if (argc == 4 && std::strcmp(argv[2], "--check") == 0 && !std::ifstream(std::string(argv[1]) + "/README.md")) {
        std::cout << "no corpus at " << argv[1] << ": skipped\n";
        return EXIT_SKIPPED;
    }
    const std::string digest = rowdigest::digestFile(argv[1]);
    if (!allReadable(digest)) {
        std::cerr << "corpus files missing under " << argv[1] << ":\n" << digest;
        return EXIT_FAILURE;
    }
    if (argc == 2) {
        std::cout << digest;
        return EXIT_SUCCESS;
    }
    if (std::strcmp(argv[2], "--check") == 0) return check(digest, argv[3]);
    if (std::strcmp(argv[2], "--write") == 0) {
        std::ofstream out(argv[3], std::ios::binary);
        out << digest;
        return out ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    std::cerr << "unknown option " << argv[2] << '\n';
    return EXIT_USAGE;
}
