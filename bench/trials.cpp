// Interleaved trials on one core, and the code count of a file.
#include "trials.h"

#include <sched.h>
#include <time.h>

#include <algorithm>

#include "counting_host.h"
#include "peer_decoders.h"

namespace bench {
namespace {

// Counts the CPU time of this thread alone, so time spent descheduled does not enter a
// measurement. Only the difference of two calls means anything.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Fits readAllFrames to the Decode signature. The pixel count goes back for the completeness test;
// the checksum is added to the caller's sum.
uint64_t readerDecode(const uint8_t *data, size_t size, uint64_t *checksum) {
    const ReadSummary s = readAllFrames(data, size);
    *checksum += s.checksum;
    return s.pixels;
}

using Decode = uint64_t (*)(const uint8_t *, size_t, uint64_t *);
constexpr Decode DECODERS[] = {readerDecode, wuffsDecode, giflibRowByRow};
// Indices into DECODERS and into every per-decoder array in trialsOf. They must follow the order
// of DECODERS, or the rates end up under the wrong names.
constexpr int READER = 0, WUFFS = 1, GIFLIB = 2, DECODER_COUNT = 3;

// Seconds a decode takes, from as many decodes as fill the slot; 0 when a
// decode did not deliver `pixels`.
double timeSlot(Decode decode, const Picture &p, double slotSeconds, uint64_t *checksum) {
    const double start = threadSeconds();
    double now = start;
    int runs = 0;
    // At least one decode runs, and the last may overshoot the slot, so the division uses the time
    // really spent: decodes of 0.03 s in a 0.1 s slot give 4 runs and 0.12 / 4.
    do {
        if (decode(p.gif.data(), p.gif.size(), checksum) != p.pixels()) return 0;
        ++runs;
        now = threadSeconds();
    } while (now - start < slotSeconds);
    return (now - start) / runs;
}

// Takes a copy, so sorting leaves the caller's trial order alone. An even count averages the
// middle two: {9, 1, 4, 2} gives (2 + 4) / 2 = 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Any decode with the wrong pixel count returns early, with ok false and the rates still 0.
TrialResult trialsOf(const Picture &p, int trials, double slotSeconds) {
    TrialResult r;
    r.picture = p.name;
    std::vector<double> seconds[DECODER_COUNT], versusWuffs, versusGiflib;
    uint64_t checksum = 0;
    // A first round unmeasured: caches, the peers' kept buffers.
    for (Decode d : DECODERS)
        if (d(p.gif.data(), p.gif.size(), &checksum) != p.pixels()) return r;
    for (int t = 0; t < trials; ++t) {
        double s[DECODER_COUNT];
        // Each trial starts with another decoder: none always runs first.
        for (int i = 0; i < DECODER_COUNT; ++i) {
            // Rotates the order: trial 0 runs 0, 1, 2, trial 1 runs 1, 2, 0.
            const int d = (t + i) % DECODER_COUNT;
            s[d] = timeSlot(DECODERS[d], p, slotSeconds, &checksum);
            if (s[d] <= 0) return r;
        }
        for (int d = 0; d < DECODER_COUNT; ++d) seconds[d].push_back(s[d]);
        // Times are inverse to rates, so the peer's seconds go on top: 0.04 / 0.02 = 2 means the
        // reader is twice as fast.
        versusWuffs.push_back(s[WUFFS] / s[READER]);
        versusGiflib.push_back(s[GIFLIB] / s[READER]);
    }
    const double pixels = double(p.pixels());
    r.readerRate = pixels / median(seconds[READER]);
    r.wuffsRate = pixels / median(seconds[WUFFS]);
    r.giflibRate = pixels / median(seconds[GIFLIB]);
    r.versusWuffs = median(versusWuffs);
    r.versusGiflib = median(versusGiflib);
    r.ok = checksum != 0;
    return r;
}

// A walk over a GIF file's blocks.
class Walk {
public:
    // Keeps a reference, so the vector must outlive the walk. at_ never passes the end: byte()
    // gives 0 there and skip() stops there, so a caller that must tell the end from a real 0 asks
    // has() first.
    explicit Walk(const std::vector<uint8_t> &gif) : gif_(gif) {}
    bool has(size_t n) const { return at_ + n <= gif_.size(); }
    uint8_t byte() { return has(1) ? gif_[at_++] : 0; }
    void skip(size_t n) { at_ = std::min(gif_.size(), at_ + n); }
    bool skipSubBlocks() {
        for (;;) {
            if (!has(1)) return false;
            const uint8_t n = byte();
            if (n == 0) return true;
            skip(n);
        }
    }
    // Joins the payloads without their length bytes. On false, the blocks read before the break
    // stay in *out.
    bool subBlocks(std::vector<uint8_t> *out) {
        for (;;) {
            if (!has(1)) return false;
            const uint8_t n = byte();
            if (n == 0) return true;
            if (!has(n)) return false;
            out->insert(out->end(), gif_.begin() + long(at_), gif_.begin() + long(at_ + n));
            skip(n);
        }
    }

private:
    const std::vector<uint8_t> &gif_;
    size_t at_ = 0;
};

// Follows only the growth of the LZW table, not its strings, since that is enough to know each
// code's width. The size limit keeps the first width within 12 bits.
uint64_t codesIn(const std::vector<uint8_t> &data, uint32_t minCodeSize) {
    if (minCodeSize < 1 || minCodeSize > 11) return 0;
    const uint32_t clear = 1u << minCodeSize;
    uint32_t width = minCodeSize + 1, nextFree = clear + 2, bit = 0;
    bool afterClear = true;
    uint64_t codes = 0;
    const uint64_t bits = uint64_t(data.size()) * 8;
    while (bit + width <= bits) {
        uint32_t code = 0;
        // Codes are packed from the lowest bit up and may straddle bytes.
        for (uint32_t i = 0; i < width; ++i) code |= uint32_t((data[(bit + i) / 8] >> ((bit + i) % 8)) & 1) << i;
        bit += width;
        ++codes;
        if (code == clear) {
            width = minCodeSize + 1;
            nextFree = clear + 2;
            afterClear = true;
            continue;
        }
        if (code == clear + 1) break;
        // The first code after a clear has no predecessor to extend, so it adds no table entry.
        if (afterClear) {
            afterClear = false;
            continue;
        }
        if (nextFree < 4096) ++nextFree;
        // With a minimum code size of 2, nextFree starts at 6 and width at 3; two added entries
        // bring it to 8, and the next code is read with 4 bits. A full table stays at 12.
        if (nextFree == (1u << width) && width < 12) ++width;
    }
    return codes;
}

} // namespace

bool pinToOneCore(int *cpu) {
    *cpu = sched_getcpu();
    if (*cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(*cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::vector<TrialResult> runTrials(const std::vector<Picture> &pictures, int trials, double slotSeconds) {
    std::vector<TrialResult> out;
    for (const Picture &p : pictures) out.push_back(trialsOf(p, trials, slotSeconds));
    return out;
}

uint64_t countCodes(const std::vector<uint8_t> &gif) {
    Walk w(gif);
    // The signature (6 bytes) and the screen descriptor (7); the flags are the byte at offset 10.
    if (!w.has(13)) return 0;
    w.skip(10);
    const uint8_t flags = w.byte();
    w.skip(2);
    // A colour table has 2^(n+1) entries of 3 bytes: n = 7 skips 768 bytes.
    if (flags & 0x80) w.skip(3u << ((flags & 7) + 1));
    uint64_t codes = 0;
    for (;;) {
        if (!w.has(1)) return codes;
        const uint8_t block = w.byte();
        if (block == 0x3B) return codes;
        if (block == 0x21) {
            w.skip(1);
            if (!w.skipSubBlocks()) return codes;
        } else if (block == 0x2C) {
            w.skip(8);
            const uint8_t f = w.byte();
            if (f & 0x80) w.skip(3u << ((f & 7) + 1));
            const uint32_t minCodeSize = w.byte();
            std::vector<uint8_t> data;
            const bool whole = w.subBlocks(&data);
            // Counted before the test of `whole`, so an image cut short still adds the codes of
            // its complete sub-blocks.
            codes += codesIn(data, minCodeSize);
            if (!whole) return codes;
        } else {
            return codes;
        }
    }
}

} // namespace bench
