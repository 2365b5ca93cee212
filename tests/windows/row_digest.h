// What the reader delivers for a few corpus files, summed up as text: the
// source's report, every image object's geometry, format and palette, the
// order its rows came in and the rows themselves, with CRC-32s standing for
// the bytes. The Linux build writes it into linux_rows.txt; the Windows load
// test makes the same text through the loaded DLL and compares.
#ifndef QXGIF_ROW_DIGEST_H
#define QXGIF_ROW_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rowdigest {

struct DigestCase {
    const char *file;  // in the corpus's good/ folder
    int32_t padFlag;   // SrcInfo pad flag for the run
};

// The files, chosen to cover 1-, 4- and 8-bit rows, interlacing, several
// frames at offsets, local palettes and pad mode.
const std::vector<DigestCase> &digestCases();

// "FILE pad N": the key of a case in the digest file.
std::string caseName(const DigestCase &c);

// Reads the case's file from CORPUS/good/ and takes it through host::drive
// (whichever entry points the program was linked or bound to). The block
// begins with "case NAME"; an unreadable file yields "  unreadable".
std::string digestCase(const DigestCase &c, const std::string &corpusDir);

// The whole digest file for every case, with a heading comment.
std::string digestFile(const std::string &corpusDir);

// Blocks of a digest file by case name; '#' lines are skipped.
std::map<std::string, std::string> parseDigestFile(const std::string &text);

// CRC-32 (IEEE 802.3, as zlib computes it).
uint32_t crc32(const uint8_t *data, size_t size);

} // namespace rowdigest

#endif
