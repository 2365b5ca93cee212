// The digest text of the reader's delivery; see row_digest.h.
#include "row_digest.h"

#include <cstdio>
#include <sstream>

#include "host.h"

namespace rowdigest {
namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u; // reflected 0x04C11DB7
constexpr uint32_t CRC32_ALL_ONES = 0xFFFFFFFFu;
constexpr int BITS_PER_BYTE = 8;
constexpr const char *CASE_PREFIX = "case ";
constexpr const char *GOOD_FOLDER = "/good/";

std::string hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

std::string crcOf(const std::vector<uint8_t> &bytes) { return hex32(crc32(bytes.data(), bytes.size())); }

// Row numbers as little-endian 32-bit words, so both builds hash the same bytes.
std::string crcOfRowOrder(const std::vector<int32_t> &rows) {
    std::vector<uint8_t> bytes;
    bytes.reserve(rows.size() * sizeof(int32_t));
    for (int32_t row : rows) {
        const uint32_t word = static_cast<uint32_t>(row);
        for (size_t i = 0; i < sizeof word; ++i) bytes.push_back(static_cast<uint8_t>(word >> (BITS_PER_BYTE * i)));
    }
    return crcOf(bytes);
}

void writeFrame(std::ostringstream &out, const host::DrivenFrame &f) {
    out << "  frame " << f.frameNumber << " box " << f.left << ' ' << f.top << ' ' << f.right << ' ' << f.bottom
        << " corner " << f.cornerLeft << ' ' << f.cornerBottom << " size " << f.width << 'x' << f.height << " bpp "
        << f.bitsPerPixel << " rowBytes " << f.rowBytes << " layout " << f.layout << " paletteKind " << f.paletteKind
        << " palette " << f.paletteEntries << ':' << crcOf(f.palette) << " order " << f.rowOrder.size() << ':'
        << crcOfRowOrder(f.rowOrder) << " rows " << (f.stored ? crcOf(f.packed) : "unstored") << '\n';
}

} // namespace

const std::vector<DigestCase> &digestCases() {
    static const std::vector<DigestCase> cases = {
        {"giflib-porsche.gif", 0},                    // 8-bit rows
        {"blink-boston.gif", 0},                      // data longer than one buffer fill
        {"go-video-001.interlaced.gif", 0},           // 8-bit, interlaced
        {"vips-cramps.gif", 0},                       // 4-bit, odd width, interlaced
        {"blink-animated-gif-with-offsets.gif", 0},   // frames at offsets, local palettes
        {"peterdn-animated_transparent_loop_frames_out_of_bounds.gif", 0}, // 1-bit, width 100
        {"peterdn-animated_transparent_loop_frames_out_of_bounds.gif", 1}, // the same, padded to 104
        {"libgd-gif_nocolormaps.gif", 0},             // no colour table: a grey palette
    };
    return cases;
}

std::string caseName(const DigestCase &c) { return std::string(c.file) + " pad " + std::to_string(c.padFlag); }

std::string digestCase(const DigestCase &c, const std::string &corpusDir) {
    std::ostringstream out;
    out << CASE_PREFIX << caseName(c) << '\n';
    const std::vector<uint8_t> bytes = host::readFile(corpusDir + GOOD_FOLDER + c.file);
    if (bytes.empty()) {
        out << "  unreadable\n";
        return out.str();
    }
    host::DriveOptions options;
    options.padFlag = c.padFlag;
    const host::DriveResult r = host::drive(bytes, options);
    out << "  opened " << r.opened << " screen " << r.info.screenWidth << 'x' << r.info.screenHeight << " frames "
        << r.info.frameCount << " paletteKind " << r.info.paletteKind << " objects";
    for (size_t i = 0; i < r.objectKinds.size(); ++i) out << (i == 0 ? " " : ",") << r.objectKinds[i];
    out << '\n';
    out << "  runaway " << r.runaway << " overrun " << r.overrun << " badRow " << r.badRow << " badObject "
        << r.badObject << " clean " << r.servicesClean << '\n';
    for (const host::DrivenFrame &f : r.frames) writeFrame(out, f);
    return out.str();
}

std::string digestFile(const std::string &corpusDir) {
    std::string text = "# What the Linux build delivers for the Windows load test's files.\n"
                       "# Written by qxgif_row_digest; do not edit by hand.\n";
    for (const DigestCase &c : digestCases()) text += digestCase(c, corpusDir);
    return text;
}

std::map<std::string, std::string> parseDigestFile(const std::string &text) {
    std::map<std::string, std::string> blocks;
    std::istringstream in(text);
    std::string line;
    std::string *current = nullptr;
    const std::string prefix = CASE_PREFIX;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a checkout with Windows line ends
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, prefix.size(), prefix) == 0) current = &blocks[line.substr(prefix.size())];
        if (current != nullptr) *current += line + '\n';
    }
    return blocks;
}

uint32_t crc32(const uint8_t *data, size_t size) {
    uint32_t crc = CRC32_ALL_ONES;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < BITS_PER_BYTE; ++bit) crc = (crc >> 1) ^ (CRC32_POLYNOMIAL & (0u - (crc & 1u)));
    }
    return crc ^ CRC32_ALL_ONES;
}

} // namespace rowdigest
