#pragma once
// Small font records made in the tests: a PNG encoder (stored deflate) and a glyph
// table builder whose boxes follow the embedded fonts' rules (64 px/em, 7 px border).
#include <cstdint>
#include <string>
#include <vector>

#include "fx/text/EmbeddedFont.h"

namespace testtext {

inline uint32_t crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void putChunk(std::vector<unsigned char>& out, const char* type,
                     const std::vector<unsigned char>& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(body.data(), body.size()));
}

/// An 8-bit RGBA PNG of `rgba` given top row first, as PNG stores it.
inline std::vector<unsigned char> encodePng(int width, int height,
                                            const std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        const auto row = rgba.begin() + static_cast<long>(y) * width * 4;
        raw.insert(raw.end(), row, row + width * 4);
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n & 0xFF));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n & 0xFF));
        z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
    }
    putBigEndian(z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", z);
    putChunk(png, "IEND", {});
    return png;
}

/// A glyph whose outline box is [inkLeft, inkRight] x [inkBottom, inkTop] em, stored at
/// atlas pixel (atlasX, atlasY) with the 7-pixel border; sizes are whole pixels at 64 px/em.
inline fx::EmbeddedGlyph glyphWithInk(uint32_t codepoint, float advance, int inkLeftPx,
                                      int inkBottomPx, int inkRightPx, int inkTopPx, int atlasX,
                                      int atlasY) {
    const int border = 7;
    const int w = inkRightPx - inkLeftPx + 2 * border;
    const int h = inkTopPx - inkBottomPx + 2 * border;
    return {codepoint,
            advance,
            (inkLeftPx - border) / 64.0f,
            (inkBottomPx - border) / 64.0f,
            (inkRightPx + border) / 64.0f,
            (inkTopPx + border) / 64.0f,
            atlasX,
            atlasY,
            atlasX + w,
            atlasY + h};
}

inline fx::EmbeddedGlyph emptyGlyph(uint32_t codepoint, float advance) {
    return {codepoint, advance, 0, 0, 0, 0, 0, 0, 0, 0};
}

/// A font record over tables and a PNG that this object owns; keep it alive while the
/// record (or an atlas loaded from it) is in use.
struct TestFont {
    std::vector<fx::EmbeddedGlyph> glyphs;
    std::vector<fx::KerningPair> kerning;
    std::vector<unsigned char> png;
    int width = 0;
    int height = 0;

    void setImage(int w, int h, const std::vector<unsigned char>& rgbaTopRowFirst) {
        width = w;
        height = h;
        png = encodePng(w, h, rgbaTopRowFirst);
    }

    fx::EmbeddedFont record() const {
        return {"Test",
                png.data(),
                png.size(),
                width,
                height,
                10.0f,
                glyphs.empty() ? nullptr : glyphs.data(),
                static_cast<int32_t>(glyphs.size()),
                kerning.empty() ? nullptr : kerning.data(),
                static_cast<int32_t>(kerning.size()),
                0.9f,
                -0.25f,
                1.15f,
                0.7f};
    }
};

/// The printable ASCII run in code order, every letter 40 px of ink wide and 45 px tall,
/// packed in rows of a 1024-pixel-wide atlas; advance 0.7 em, space 0.25 em.
inline std::vector<fx::EmbeddedGlyph> asciiGlyphs() {
    std::vector<fx::EmbeddedGlyph> out;
    out.push_back(emptyGlyph(32, 0.25f));
    for (uint32_t c = 33; c <= 126; ++c) {
        const int slot = static_cast<int>(c) - 33;
        out.push_back(glyphWithInk(c, 0.7f, 2, 0, 42, 45, (slot % 18) * 56, (slot / 18) * 60));
    }
    return out;
}

} // namespace testtext
