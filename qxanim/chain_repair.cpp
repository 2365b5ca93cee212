// The damaged frame's codes are run by the code check; the candidate
// blocks after them are walked by the block walk, and their frames' codes
// run too, so that a block is taken only when everything after it is whole.
#include "chain_repair.h"

#include "code_check.h"
#include "gif_format.h"

namespace qxanim::detail {
namespace {

// The search may look at this many bytes per byte after the codes (each
// candidate is walked, and its frames decoded, until it fails), and this
// many more: past that it gives up, so a file made to defeat it costs time
// in proportion to its size.
constexpr int64_t SEARCH_BYTES_PER_BYTE = 8;
constexpr int64_t SEARCH_BYTES_MORE = 1 << 16;

// Where a frame's codes end in its chain of sub-blocks.
struct CodesEnd {
    int64_t sizeByte = -1; // of the sub-block they end in
    int bytes = 0;         // of that sub-block's, up to the end
    int64_t after = -1;    // the byte after the sub-block: the terminator's place
};

// The sub-block in which the first `used` data bytes end, from the first
// size byte at `firstSize`; sizeByte -1 when the chain ends first.
CodesEnd codesEnd(InputStream &input, int64_t firstSize, int64_t used) {
    CodesEnd end;
    int64_t at = firstSize;
    for (;;) {
        uint8_t size = 0;
        if (input.readAt(at, &size, 1) != 1 || size == 0) return end;
        if (used <= size) {
            end.sizeByte = at;
            end.bytes = int(used);
            end.after = at + 1 + size;
            return end;
        }
        used -= size;
        at += 1 + int64_t(size);
    }
}

bool fitsTheScreen(const BlockFrame &f, const GifBlocks &facts) {
    if (f.width <= 0 || f.height <= 0) return false;
    if (facts.screenWidth <= 0 || facts.screenHeight <= 0) return true; // a screen without pixels bounds nothing
    return int64_t(f.left) + f.width <= facts.screenWidth && int64_t(f.top) + f.height <= facts.screenHeight;
}

// The frame's codes, run over its data as the walk found it.
CodeCheck codesOf(InputStream &input, const BlockFrame &f, int32_t number, CodeChecker &checker) {
    FrameInfo info;
    info.number = number;
    info.width = f.width;
    info.height = f.height;
    return checker.check(input, info, f);
}

bool decodes(const CodeCheck &codes) { return codes.ended && codes.fault != CodeFault::BeyondTable; }

class TailSearch {
public:
    TailSearch(InputStream &input, const GifBlocks &facts, int64_t from)
        : input_(input), facts_(facts),
          budget_(SEARCH_BYTES_PER_BYTE * (input.size() - from) + SEARCH_BYTES_MORE) {}

    // The first block from `from` to before `to` that parses cleanly to
    // the trailer, its frames numbered after `framesBefore`; -1 when none
    // does (or the search ran out of its budget).
    int64_t find(int64_t from, int64_t to, int32_t framesBefore) {
        for (int64_t at = from; at < to && budget_ > 0; ++at) {
            uint8_t byte = 0;
            if (input_.readAt(at, &byte, 1) != 1) return -1;
            --budget_;
            if ((byte == qxgif::GIF_EXTENSION || byte == qxgif::GIF_IMAGE_SEPARATOR) && clean(at, framesBefore)) return at;
        }
        return -1;
    }

private:
    // Every block from `at` on is whole, every frame fits the screen and
    // its codes decode, and the trailer ends them.
    bool clean(int64_t at, int32_t framesBefore) {
        GifBlockWalk tail(input_, at, framesBefore);
        BlockFrame f;
        bool whole = true;
        while (whole && tail.nextFrame(f)) {
            whole = !f.dataCut && f.dataOffset >= 0 && fitsTheScreen(f, facts_) && validMinimumCodeSize(f.minimumCodeSize);
            if (whole) {
                const CodeCheck codes = codesOf(input_, f, tail.framesWalked(), checker_);
                budget_ -= codes.dataUsed;
                whole = decodes(codes);
            }
            whole = whole && budget_ > 0;
        }
        budget_ -= tail.position() - at;
        return whole && tail.facts().problem.empty() && tail.facts().trailerAt >= 0;
    }

    InputStream &input_;
    const GifBlocks &facts_;
    int64_t budget_;
    CodeChecker checker_;
};

} // namespace

ChainRepair findChainRepair(InputStream &input, const GifBlocks &facts) {
    const BlockFrame &last = facts.lastFrame;
    const bool brokeOff = last.dataCut || !facts.problem.empty();
    if (last.dataOffset < 0 || !brokeOff || !input.readError().empty()) return {};
    CodeChecker checker;
    const CodeCheck codes = codesOf(input, last, facts.lastFrameNumber, checker);
    if (!decodes(codes)) return {};
    const CodesEnd end = codesEnd(input, last.dataOffset + 1, codes.dataUsed);
    if (end.sizeByte < 0) return {};
    ChainRepair repair;
    repair.frame = facts.lastFrameNumber;
    repair.closeAt = end.sizeByte;
    repair.closedSize = end.bytes;
    // Only a block the frame's sub-blocks swallowed: one after them is the
    // walk's to name.
    const int64_t from = end.sizeByte + 1 + end.bytes, chainEnd = last.dataCut ? input.size() : facts.wholeEnd;
    repair.resumeAt = TailSearch(input, facts, from).find(from, chainEnd, facts.lastFrameNumber);
    if (repair.resumeAt >= 0) return repair;
    // Nothing clean after the codes: say so only when the chain went on
    // past their sub-block to the end of the file; a file cut inside that
    // sub-block has merely lost its end.
    const bool wentOn = end.after < input.size() && last.dataCut;
    return wentOn ? repair : ChainRepair{};
}

} // namespace qxanim::detail
