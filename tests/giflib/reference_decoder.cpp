#include "reference_decoder.h"

#include <algorithm>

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

} // namespace

Result decodeWithGiflib(const uint8_t *data, size_t size) {
    Result result;
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) {
        result.error = GifErrorString(error);
        return result;
    }
    result.screenWidth = gif->SWidth;
    result.screenHeight = gif->SHeight;
    result.ok = DGifSlurp(gif) == GIF_OK;
    if (!result.ok) result.error = GifErrorString(gif->Error);
    // After a failure the last saved image may be incomplete: keep only
    // those giflib finished.
    const int complete = result.ok ? gif->ImageCount : std::max(0, gif->ImageCount - 1);
    for (int i = 0; i < complete; ++i) result.frames.push_back(savedFrame(gif, gif->SavedImages[i]));
    DGifCloseFile(gif, &error);
    return result;
}

} // namespace reference
