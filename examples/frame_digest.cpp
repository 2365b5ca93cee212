// frame_digest FILE.gif: one line per frame as a browser shows it,
//   frame N DELAY_MS WIDTH HEIGHT DIGEST
// the digest being the 64-bit FNV-1a of the frame's RGBA bytes, row by
// row, with red, green and blue 0 wherever alpha is 0. Exits 1 when the
// file is damaged (after the frames it has), 2 when it cannot be opened.
#include <cinttypes>
#include <cstdio>

#include <qxanim/qxanim.h>

namespace {

constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325u;
constexpr uint64_t FNV_PRIME = 0x100000001b3u;

uint64_t digest(const qxanim::ShownFrame &frame) {
    uint64_t hash = FNV_OFFSET_BASIS;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t *pixel = frame.pixels + size_t(y) * frame.stride;
        for (int32_t x = 0; x < frame.width; ++x, pixel += 4) {
            const bool clear = pixel[3] == 0;
            for (int c = 0; c < 4; ++c) hash = (hash ^ (clear && c < 3 ? 0 : pixel[c])) * FNV_PRIME;
        }
    }
    return hash;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_digest FILE.gif\n");
        return 2;
    }
    qxanim::Opened opened = qxanim::Animation::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error.text.c_str());
        return 2;
    }
    qxanim::Animation &gif = *opened.animation;
    bool damaged = false;
    qxanim::ShownFrame shown;
    for (int32_t n = 1; n <= gif.screen().frameCount; ++n) {
        if (gif.shown(n, shown) != qxanim::Status::ok) {
            std::fprintf(stderr, "%s\n", gif.error().text.c_str());
            return 1;
        }
        std::printf("frame %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %016" PRIx64 "\n", n, shown.info.playedDelayMs,
                    shown.width, shown.height, digest(shown));
    }
    for (const qxanim::Note &note : gif.notes()) {
        std::fprintf(stderr, "%s\n", note.text.c_str());
        damaged = damaged || note.kind != qxanim::Note::Kind::warning;
    }
    return damaged ? 1 : 0;
}
