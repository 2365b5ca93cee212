// giflib and stb_image over files in memory.
#include "peer_decoders.h"

#include <gif_lib.h>
#include <stb_image.h>

#include <algorithm>

#include "giflib/memory_input.h"

namespace bench {
namespace {

bool skipExtension(GifFileType *gif) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

} // namespace

uint64_t giflibRowByRow(const uint8_t *data, size_t size, uint64_t *checksum) {
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) return 0;
    std::vector<GifPixelType> line;
    uint64_t pixels = 0;
    bool ok = true;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (ok && record != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &record) != GIF_OK) break;
        if (record == EXTENSION_RECORD_TYPE) {
            ok = skipExtension(gif);
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            const int width = gif->Image.Width, height = gif->Image.Height;
            line.resize(size_t(std::max(width, 1)));
            for (int y = 0; y < height && ok; ++y) {
                ok = DGifGetLine(gif, line.data(), width) == GIF_OK;
                *checksum += line[0] + line[size_t(width) - 1];
            }
            pixels += uint64_t(width) * uint64_t(height);
        }
    }
    DGifCloseFile(gif, &error);
    return ok ? pixels : 0;
}

uint64_t giflibSlurp(const uint8_t *data, size_t size, uint64_t *checksum) {
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) return 0;
    uint64_t pixels = 0;
    if (DGifSlurp(gif) == GIF_OK) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            const uint64_t n = uint64_t(image.ImageDesc.Width) * uint64_t(image.ImageDesc.Height);
            if (n > 0) *checksum += image.RasterBits[0] + image.RasterBits[n - 1];
            pixels += n;
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

uint64_t stbLoadGif(const uint8_t *data, size_t size, uint64_t *checksum) {
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    stbi_uc *rgba = stbi_load_gif_from_memory(data, int(size), &delays, &width, &height, &frames, &channels, 4);
    if (rgba == nullptr) return 0;
    const uint64_t pixels = uint64_t(width) * uint64_t(height) * uint64_t(frames);
    if (pixels > 0) *checksum += rgba[0] + rgba[4 * pixels - 1];
    stbi_image_free(rgba);
    stbi_image_free(delays);
    return pixels;
}

bool giflibFrames(const uint8_t *data, size_t size, std::vector<GiflibFrame> *frames) {
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK; // DGifSlurp de-interlaces
    if (ok) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            GiflibFrame f;
            f.width = image.ImageDesc.Width;
            f.height = image.ImageDesc.Height;
            f.pixels.assign(image.RasterBits, image.RasterBits + size_t(f.width) * size_t(f.height));
            frames->push_back(std::move(f));
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

} // namespace bench
