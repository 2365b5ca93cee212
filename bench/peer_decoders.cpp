// Wuffs, giflib and stb_image over files in memory.
#include "peer_decoders.h"

#include <gif_lib.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wuffs_config.h"
#include "wuffs-v0.4.c"

#include "giflib/memory_input.h"

namespace bench {
namespace {

// Decodes GIF bytes held in memory with Wuffs, giflib and stb_image, either to be timed, returning
// a pixel count and adding a few output bytes to a checksum, or to hand back the frames' palette
// indices for comparison. The Wuffs calls share one loop that reuses static buffers and can pass
// each decoded frame to a sink. The giflib calls open a handle of their own, read records one by
// one or let DGifSlurp read the file, and close the handle last, because closing frees the frames.
// Wuffs and giflib count the pixels of frame rectangles, stb_image those of the whole screen for
// each frame.
bool skipExtension(GifFileType *gif) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    // giflib sets the block to null at the extension's end, so this loop leaves the input at the
    // next record. An extension without data blocks skips it.
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

// Only a null status is ok. Notes, such as the one at the end of the data, are not, so a caller
// that expects a note tests for it first.
bool wuffsOk(const wuffs_base__status &s) { return wuffs_base__status__is_ok(&s); }

// Wuffs' decoder and its buffers, kept from call to call.
struct WuffsBuffers {
    std::vector<uint8_t> decoder;
    std::vector<uint8_t> canvas;
    std::vector<uint8_t> work;
};

// The buffers live until the program ends and are shared by every Wuffs decode, so two decodes
// must not overlap.
WuffsBuffers &wuffsBuffers() {
    static WuffsBuffers buffers;
    return buffers;
}

// Called for each frame after it is decoded, with the canvas (one byte per
// pixel, `stride` bytes a row) and the frame's bounds on it.
struct WuffsFrameSink {
    virtual ~WuffsFrameSink() = default;
    // The canvas is reused for the next frame, so a sink copies what it wants to keep before it
    // returns. The bounds' minimum is inclusive and their maximum exclusive.
    virtual void frame(const uint8_t *canvas, size_t stride, const wuffs_base__rect_ie_u32 &bounds) = 0;
};

// Decodes every frame; returns the pixels of the frames' bounds (0 on
// failure).
uint64_t wuffsDecodeFrames(const uint8_t *data, size_t size, WuffsFrameSink *sink, uint64_t *checksum) {
    WuffsBuffers &b = wuffsBuffers();
    b.decoder.resize(sizeof__wuffs_gif__decoder());
    auto *dec = reinterpret_cast<wuffs_gif__decoder *>(b.decoder.data());
    // Initialising on each call resets the decoder left in the reused bytes. The flag spares the
    // clearing of its large internal buffers, which would otherwise count in the timing.
    if (!wuffsOk(wuffs_gif__decoder__initialize(
            dec, b.decoder.size(), WUFFS_VERSION, WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED)))
        return 0;
    // The last argument marks the input as closed: no bytes will follow these.
    wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(const_cast<uint8_t *>(data), size, true);
    wuffs_base__image_config ic;
    if (!wuffsOk(wuffs_gif__decoder__decode_image_config(dec, &ic, &src))) return 0;
    const uint32_t width = wuffs_base__pixel_config__width(&ic.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&ic.pixcfg);
    wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    // The palette takes 256 entries of 4 bytes, so a 640x480 picture needs 307200 + 1024 = 308224
    // bytes.
    const size_t canvasBytes = size_t(width) * size_t(height) + 1024; // the palette after the pixels
    // The canvas only grows and is not cleared, so outside the current frame it may hold pixels of
    // an earlier picture.
    if (b.canvas.size() < canvasBytes) b.canvas.resize(canvasBytes);
    wuffs_base__pixel_buffer pb;
    if (!wuffsOk(wuffs_base__pixel_buffer__set_from_slice(
            &pb, &ic.pixcfg, wuffs_base__make_slice_u8(b.canvas.data(), b.canvas.size()))))
        return 0;
    const uint64_t workBytes = wuffs_gif__decoder__workbuf_len(dec).max_incl;
    if (b.work.size() < workBytes) b.work.resize(size_t(workBytes));
    const wuffs_base__table_u8 plane = wuffs_base__pixel_buffer__plane(&pb, 0);
    uint64_t pixels = 0;
    for (;;) {
        wuffs_base__frame_config fc;
        const wuffs_base__status fs = wuffs_gif__decoder__decode_frame_config(dec, &fc, &src);
        // This has to come before the ok test, which would take the normal end of the file for a
        // failure.
        if (fs.repr == wuffs_base__note__end_of_data) break;
        if (!wuffsOk(fs)) return 0;
        const wuffs_base__status ds =
            wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                             wuffs_base__make_slice_u8(b.work.data(), size_t(workBytes)), nullptr);
        if (!wuffsOk(ds)) return 0;
        const wuffs_base__rect_ie_u32 r = wuffs_base__frame_config__bounds(&fc);
        pixels += uint64_t(r.max_excl_x - r.min_incl_x) * uint64_t(r.max_excl_y - r.min_incl_y);
        // Adds the top left and bottom right pixels, so that the result depends on the decoded
        // output. Empty bounds have no such pixels, and the subtraction of 1 would point outside
        // them.
        if (r.max_excl_x > r.min_incl_x && r.max_excl_y > r.min_incl_y)
            *checksum += plane.ptr[size_t(r.min_incl_y) * plane.stride + r.min_incl_x] +
                         plane.ptr[size_t(r.max_excl_y - 1) * plane.stride + r.max_excl_x - 1];
        if (sink != nullptr) sink->frame(plane.ptr, plane.stride, r);
    }
    return pixels;
}

} // namespace

uint64_t wuffsDecode(const uint8_t *data, size_t size, uint64_t *checksum) {
    return wuffsDecodeFrames(data, size, nullptr, checksum);
}

// Appends to *frames without clearing it. A failure part way returns false but leaves the frames
// already appended, and a file whose frames hold no pixels also gives false.
bool wuffsFrames(const uint8_t *data, size_t size, std::vector<PeerFrame> *frames) {
    struct Cut : WuffsFrameSink {
        std::vector<PeerFrame> *frames;
        void frame(const uint8_t *canvas, size_t stride, const wuffs_base__rect_ie_u32 &r) override {
            PeerFrame f;
            f.width = int(r.max_excl_x - r.min_incl_x);
            f.height = int(r.max_excl_y - r.min_incl_y);
            for (uint32_t y = r.min_incl_y; y < r.max_excl_y; ++y) {
                // Rows are stride bytes apart on the canvas but are packed without gaps in the
                // copy.
                const uint8_t *row = canvas + size_t(y) * stride + r.min_incl_x;
                f.pixels.insert(f.pixels.end(), row, row + f.width);
            }
            frames->push_back(std::move(f));
        }
    } cut;
    cut.frames = frames;
    uint64_t checksum = 0;
    return wuffsDecodeFrames(data, size, &cut, &checksum) > 0;
}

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
                // Rows arrive in the order the file stores them, so an interlaced frame is not put
                // back in order here.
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
            // Widening before the multiplication keeps large frames from overflowing int.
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
    // The frames lie one after another, each the size of the screen at 4 bytes a pixel. Two frames
    // of 10x5 make 100 pixels and 400 bytes, so the last byte read below is at 399.
    const uint64_t pixels = uint64_t(width) * uint64_t(height) * uint64_t(frames);
    if (pixels > 0) *checksum += rgba[0] + rgba[4 * pixels - 1];
    stbi_image_free(rgba);
    stbi_image_free(delays);
    return pixels;
}

// Unlike the Wuffs version, it appends nothing when decoding fails, as the whole file is read
// before the first frame is copied.
bool giflibFrames(const uint8_t *data, size_t size, std::vector<PeerFrame> *frames) {
    gifmem::MemoryInput in{data, size, 0};
    int error = 0;
    GifFileType *gif = gifmem::openInMemory(&in, &error);
    if (gif == nullptr) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK; // DGifSlurp de-interlaces
    if (ok) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            PeerFrame f;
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
