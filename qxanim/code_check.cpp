// The check runs the LZW unit row by row as the reader's row decoder does,
// over the frame's sub-blocks gathered into a buffer of its own.
#include "code_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif_format.h"
#include "lzw_decoder.h"

namespace qxanim::detail {
namespace {

namespace lzw = qxgif::lzw;

// Sub-blocks are gathered until this many bytes wait.
constexpr size_t GATHER_BYTES = 64 * 1024;
constexpr size_t MAX_SUBBLOCK = 255;
// The decoder may look at this many bytes past the unread ones.
constexpr size_t LOOK_AHEAD = 3;
// A row wider than the decoder's limit is taken in pieces of whole bytes,
// as the reader takes it.
constexpr uint32_t PIECE_ALIGN = 8;
// Pixel values play no part in the judgement: every root is taken as is.
constexpr uint32_t ANY_PIXEL = 0xFF;

// The frame's image data, sub-block after sub-block, from the first size byte.
class DataBlocks {
public:
    // `buffer` is grown as the sub-blocks come, never shrunk.
    DataBlocks(InputStream &input, int64_t firstSize, std::vector<uint8_t> &buffer)
        : input_(input), at_(firstSize), buffer_(buffer) {}

    // Keeps the unread bytes of `in`, appends sub-blocks after them and
    // points `in` at the lot, as the reader's data buffer does: false when
    // no byte is left. The bits past the data read as 0 there too, so a
    // code cut short by the end of the file is never larger than the code
    // it was: a cut alone makes no code beyond the table.
    bool refill(lzw::Bytes &in) {
        size_t fill = 0;
        if (in.next != nullptr && in.next < in.end) {
            fill = size_t(in.end - in.next);
            std::memmove(buffer_.data(), in.next, fill);
        }
        while (!ended_ && fill < GATHER_BYTES) {
            if (buffer_.size() < fill + MAX_SUBBLOCK + LOOK_AHEAD) buffer_.resize(fill + MAX_SUBBLOCK + LOOK_AHEAD);
            fill += nextBlock(buffer_.data() + fill);
        }
        if (buffer_.size() < fill + LOOK_AHEAD) buffer_.resize(fill + LOOK_AHEAD);
        std::fill_n(buffer_.data() + fill, LOOK_AHEAD, 0);
        in = lzw::Bytes{buffer_.data(), buffer_.data() + fill, true};
        return fill > 0;
    }

    // A data byte after the code that ended at `in` (bitOffset bits into
    // the byte at in.next): in the buffer, or in a later sub-block.
    bool moreAfter(const lzw::Bytes &in, uint32_t bitOffset) {
        if (in.next + (bitOffset > 0 ? 1 : 0) < in.end) return true;
        uint8_t size = 0;
        return !ended_ && input_.readAt(at_, &size, 1) == 1 && size > 0;
    }

    // The data bytes before the code at `in` (bitOffset bits into its byte),
    // and that byte when the code before ended inside it.
    int64_t used(const lzw::Bytes &in, uint32_t bitOffset) const {
        return delivered_ - int64_t(in.end - in.next) + (bitOffset > 0 ? 1 : 0);
    }

private:
    // The sub-block at at_ into `out`: its bytes (fewer where the file ends).
    size_t nextBlock(uint8_t *out) {
        uint8_t size = 0;
        if (input_.readAt(at_, &size, 1) != 1 || size == 0) {
            ended_ = true;
            return 0;
        }
        const size_t got = input_.readAt(at_ + 1, out, size);
        at_ += 1 + int64_t(size);
        delivered_ += int64_t(got);
        if (got < size) ended_ = true;
        return got;
    }

    InputStream &input_;
    int64_t at_;
    int64_t delivered_ = 0; // data bytes appended to the buffer so far
    bool ended_ = false;
    std::vector<uint8_t> &buffer_;
};

// Decodes until `want` pixels wait, refilling whenever the decoder asks.
lzw::Stop decodeFromData(lzw::Decoder &d, lzw::Bytes &in, DataBlocks &data, uint32_t want) {
    for (;;) {
        const lzw::Stop stop = lzw::decode(d, in, want);
        if (stop != lzw::Stop::NeedBytes || !data.refill(in)) return stop;
    }
}

// Row `index` in storage order: its number, and an interlaced frame's pass.
CodeCheck at(CodeFault fault, const FrameInfo &frame, int32_t index) {
    CodeCheck check;
    check.fault = fault;
    check.row = index;
    if (!frame.interlaced) return check;
    const uint32_t height = uint32_t(frame.height);
    uint32_t left = uint32_t(index);
    for (int p = 0; p < qxgif::INTERLACE_PASS_COUNT; ++p) {
        const qxgif::InterlacePass &pass = qxgif::INTERLACE_PASSES[p];
        const uint32_t rows = pass.firstRow < height ? (height - 1 - pass.firstRow) / pass.step + 1 : 0;
        if (left < rows) {
            check.row = int32_t(pass.firstRow + left * pass.step);
            check.pass = p + 1;
            return check;
        }
        left -= rows;
    }
    return check;
}

} // namespace

bool validMinimumCodeSize(int size) { return size >= 1 && uint32_t(size) <= lzw::MAX_MIN_CODE_SIZE; }

CodeChecker::CodeChecker() : main_(lzw::MAIN_BLOCK_BYTES), side_(lzw::SIDE_BLOCK_BYTES) {
    lzw::clearTables(lzw::Blocks{main_.data(), side_.data()});
}

CodeCheck CodeChecker::check(InputStream &input, const FrameInfo &frame, const BlockFrame &block) {
    if (block.dataOffset < 0 || frame.width <= 0 || frame.height <= 0) return {};
    if (!validMinimumCodeSize(block.minimumCodeSize)) return {};
    const lzw::Blocks blocks{main_.data(), side_.data()};
    // As the reader: each frame on tables holding nothing of the frames before.
    lzw::clearWritten(blocks);
    lzw::Decoder d;
    lzw::start(d, blocks, uint32_t(block.minimumCodeSize), ANY_PIXEL);
    DataBlocks data(input, block.dataOffset + 1, data_);
    lzw::Bytes in{nullptr, nullptr, false};
    if (!data.refill(in)) return {};
    in.refilled = false; // as the reader's first fill: a code needs 3 bytes, or a refill that found no more
    const auto stopped = [&](CodeCheck check, bool ended) {
        check.ended = ended;
        check.dataUsed = data.used(in, d.bitOffset);
        return check;
    };
    const uint32_t width = uint32_t(frame.width);
    for (int32_t index = 0; index < frame.height; ++index) {
        uint32_t done = 0;
        for (;;) {
            const uint32_t need = width - done;
            if (d.rowFill >= need) {
                lzw::consume(d, need);
                break;
            }
            if (d.rowFill >= lzw::LIMIT) {
                const uint32_t piece = d.rowFill - d.rowFill % PIECE_ALIGN;
                lzw::consume(d, piece);
                done += piece;
                continue;
            }
            const lzw::Stop stop = decodeFromData(d, in, data, std::min(need, lzw::LIMIT));
            if (d.beyondTable) return stopped(at(CodeFault::BeyondTable, frame, index), false);
            if (stop == lzw::Stop::Filled) continue;
            const bool endCode = stop == lzw::Stop::EndCode;
            if (endCode && data.moreAfter(in, d.bitOffset)) return stopped(at(CodeFault::DataAfterEnd, frame, index), true);
            return stopped({}, endCode);
        }
    }
    return stopped({}, true);
}

} // namespace qxanim::detail
