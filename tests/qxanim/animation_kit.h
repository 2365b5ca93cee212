// What the animation library's tests share: opening fixtures, taking every
// frame as shown, and qxgif's coalesced PNGs of the same file, which equal
// Chromium's frames on every file tried and so are the reference.
#ifndef QXANIM_TEST_ANIMATION_KIT_H
#define QXANIM_TEST_ANIMATION_KIT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxanim/qxanim.h"
#include "gif_writer.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace animtest {

using Rgba = std::vector<uint8_t>;

inline qxanim::Opened openBytes(const gifw::Bytes &bytes, const qxanim::Options &options = {}) {
    return qxanim::Animation::open(bytes.data(), bytes.size(), options);
}

// The RGBA bytes of a shown frame, rows packed, with red, green and blue
// 0 wherever alpha is 0: the pixels a viewer sees, whatever the format.
inline Rgba pixelsOf(const qxanim::ShownFrame &frame) {
    Rgba rgba;
    rgba.reserve(size_t(frame.width) * size_t(frame.height) * 4);
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t *row = frame.pixels + size_t(y) * frame.stride;
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t *p = frame.format == qxanim::PixelFormat::rgba ? row + 4 * x : frame.palette + 4 * row[x];
            const bool clear = p[3] == 0;
            for (int c = 0; c < 4; ++c) rgba.push_back(clear && c < 3 ? 0 : p[c]);
        }
    }
    return rgba;
}

// The same for RGBA as qxgif's PNGs give it.
inline Rgba cleared(Rgba rgba) {
    for (size_t p = 0; p + 3 < rgba.size(); p += 4)
        if (rgba[p + 3] == 0) rgba[p] = rgba[p + 1] = rgba[p + 2] = 0;
    return rgba;
}

// Every frame shown in order, the status of the first that failed.
struct Shown {
    qxanim::Status status = qxanim::Status::ok;
    std::vector<Rgba> frames;
    std::vector<std::string> damage;
};

inline Shown showAll(qxanim::Animation &gif, const qxanim::ShowOptions &show = {}) {
    Shown all;
    qxanim::ShownFrame frame;
    for (int32_t n = 1; n <= gif.screen().frameCount; ++n) {
        all.status = gif.shown(n, frame, show);
        if (all.status != qxanim::Status::ok) break;
        all.frames.push_back(pixelsOf(frame));
        all.damage.push_back(frame.damage);
    }
    return all;
}

// qxgif convert --coalesce of `gif` into `dir`: its status and its frames.
struct Coalesced {
    int status = -1;
    int width = 0, height = 0;
    std::vector<Rgba> frames;
};

inline Coalesced qxgifCoalesced(const std::filesystem::path &gif, const std::filesystem::path &dir) {
    Coalesced c;
    const std::string out = (dir / gif.stem()).string();
    c.status = tooltest::qxgif({"convert", "--coalesce", "-j", "1", "--compression", "1", "-o", out, gif.string()}).status;
    for (int k = 1;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", k);
        const tooltest::PngContents png = tooltest::readPng(out + "/" + gif.stem().string() + name);
        if (!png.ok) break;
        c.width = int(png.width);
        c.height = int(png.height);
        c.frames.push_back(cleared(tooltest::rgbaPixels(png)));
    }
    return c;
}

// Every GIF of the corpus, good and bad.
inline std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path corpus = QXGIF_CORPUS_DIR;
    for (const char *part : {"good", "bad"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(corpus / part, ec))
            if (entry.path().extension() == ".gif") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A GIF in a scratch directory.
inline std::string written(const tooltest::ScratchDir &dir, const std::string &name, const gifw::Bytes &bytes) {
    const std::string path = dir / name;
    tooltest::writeBytes(path, bytes);
    return path;
}

} // namespace animtest

#endif
