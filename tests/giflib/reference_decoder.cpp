/*
 * Decodes a GIF held in memory with giflib twice over: one pass has DGifSlurp decode the pixels,
 * the other walks the raw blocks to collect the LZW data that the first does not keep. The two
 * lists of frames are then joined by index, since both follow the order of the file. Each pass
 * opens its own handle on its own read position and closes it before returning, so the results
 * hold copies only. The pixel count needs the second pass alone.
 */
#include "reference_decoder.h"

#include <algorithm>
#include <string>

#include "giflib/memory_input.h"

namespace reference {
namespace {

Frame savedFrame(const GifFileType *gif, const SavedImage &image) {
    Frame f;
    f.left = image.ImageDesc.Left;
    f.top = image.ImageDesc.Top;
    f.width = image.ImageDesc.Width;
    f.height = image.ImageDesc.Height;
    f.interlaced = image.ImageDesc.Interlace;
    // A frame's own table wins over the global one; with neither, colorCount stays 0 and colors
    // stays empty.
    const ColorMapObject *map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (map != nullptr) {
        f.colorCount = map->ColorCount;
        for (int i = 0; i < map->ColorCount; ++i) {
            f.colors.push_back(map->Colors[i].Red);
            f.colors.push_back(map->Colors[i].Green);
            f.colors.push_back(map->Colors[i].Blue);
        }
    }
    if (image.RasterBits != nullptr) {
        f.pixels.assign(image.RasterBits, image.RasterBits + size_t(f.width) * size_t(f.height));
    }
    return f;
}

// giflib has no text for some failures (DGifSlurp refuses a frame of width
// or height 0 without setting an error code).
std::string errorText(int error) {
    const char *text = GifErrorString(error);
    return text != nullptr ? text : "giflib error " + std::to_string(error);
}

// giflib sets block to null at the terminator, which ends the loop; a null block at the start
// succeeds without a read.
bool skipBlocks(GifFileType *gif, GifByteType *block, int (*next)(GifFileType *, GifByteType **)) {
    while (block != nullptr)
        if (next(gif, &block) != GIF_OK) return false;
    return true;
}

struct BlockWalk {
    std::vector<Frame> frames;   // descriptor and LZW data of each
    bool emptyExtension = false; // an extension whose first sub-block is its terminator
};

// The file's blocks as giflib reads them one by one, without decoding, up to
// where it stops.
BlockWalk walkBlocks(const uint8_t *data, size_t size) {
    BlockWalk walk;
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) return walk;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    bool ok = true;
    while (ok && DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
        GifByteType *block = nullptr;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            // A failed descriptor leaves before any frame is added, while a failure inside the LZW
            // data below still adds the frame with the codes read so far.
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            Frame f;
            f.width = gif->Image.Width;
            f.height = gif->Image.Height;
            ok = DGifGetCode(gif, &f.minCodeSize, &block) == GIF_OK;
            while (ok && block != nullptr) {
                // The first byte of a sub-block is its length: 3, a, b, c appends a, b, c.
                f.codes.insert(f.codes.end(), block + 1, block + 1 + block[0]);
                ok = DGifGetCodeNext(gif, &block) == GIF_OK;
            }
            walk.frames.push_back(std::move(f));
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
            // This check has to come before skipBlocks, which treats a null first block as an
            // ordinary end.
            if (ok && block == nullptr) walk.emptyExtension = true;
            ok = ok && skipBlocks(gif, block, DGifGetExtensionNext);
        }
    }
    DGifCloseFile(gif, &error);
    return walk;
}

} // namespace

Result decodeWithGiflib(const uint8_t *data, size_t size) {
    Result result;
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) {
        result.error = errorText(error);
        return result;
    }
    constexpr size_t SCREEN_FLAGS_AT = 10;
    constexpr uint8_t TABLE_SIZE_BITS = 0x07;
    // The field holds a power of two less one: 0 gives 2 << 0 = 2 entries, 7 gives 2 << 7 = 256.
    if (size > SCREEN_FLAGS_AT) result.screenTableEntries = 2 << (data[SCREEN_FLAGS_AT] & TABLE_SIZE_BITS);
    result.screenWidth = gif->SWidth;
    result.screenHeight = gif->SHeight;
    result.ok = DGifSlurp(gif) == GIF_OK;
    if (!result.ok) result.error = errorText(gif->Error);
    // After a failure the last saved image may be incomplete: keep only
    // those giflib finished.
    const int complete = result.ok ? gif->ImageCount : std::max(0, gif->ImageCount - 1);
    for (int i = 0; i < complete; ++i) result.frames.push_back(savedFrame(gif, gif->SavedImages[i]));
    // The frames and the error text have been copied by now; closing frees the saved images and
    // the handle.
    DGifCloseFile(gif, &error);
    BlockWalk walk = walkBlocks(data, size);
    result.extensionMisread = walk.emptyExtension;
    std::vector<Frame> &coded = walk.frames;
    // Either list may be the shorter one after a failure, so both bounds are needed.
    for (size_t i = 0; i < result.frames.size() && i < coded.size(); ++i) {
        result.frames[i].minCodeSize = coded[i].minCodeSize;
        result.frames[i].codes = std::move(coded[i].codes);
    }
    return result;
}

uint64_t declaredPixels(const uint8_t *data, size_t size) {
    uint64_t pixels = 0;
    for (const Frame &f : walkBlocks(data, size).frames)
        pixels += uint64_t(std::max(f.width, 0)) * uint64_t(std::max(f.height, 0));
    return pixels;
}

} // namespace reference
