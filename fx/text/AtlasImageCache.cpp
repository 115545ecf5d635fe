/*
 * Decodes embedded atlas PNGs into bottom-row-first RGBA and keeps each result in a process-wide
 * list keyed by the PNG's address, so later requests share one pixel vector. acquireAtlasImage
 * holds the cache mutex across lookup, decode and insertion, so concurrent requests for one PNG
 * decode it once. decodeAtlasPng is the cache-free step it calls. The decode counter grows before
 * each attempt, failed ones included.
 */
#include "fx/text/AtlasImageCache.h"

#include <climits>
#include <cstring>
#include <mutex>

#include <stb_image.h>

namespace fx {

namespace {

struct CacheEntry {
    const unsigned char* key;
    AtlasImage image;
};

struct Cache {
    std::mutex mutex;
    std::vector<CacheEntry> entries; // appended, never removed
    int64_t decodes = 0;
};

Cache& cache() {
    static Cache instance; // built on first use
    return instance;
}

// Linear scan that compares pointers only, so two buffers with identical bytes get separate
// entries.
const CacheEntry* findEntry(const Cache& c, const unsigned char* key) {
    for (const CacheEntry& entry : c.entries) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

} // namespace

bool decodeAtlasPng(const unsigned char* png, uint64_t pngSize, AtlasImage& image) {
    // stbi_load_from_memory takes an int length, so sizes above INT_MAX are refused before the
    // cast.
    if (!png || pngSize == 0 || pngSize > static_cast<uint64_t>(INT_MAX)) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* decoded =
        stbi_load_from_memory(png, static_cast<int>(pngSize), &width, &height, &channels, 4);
    if (!decoded) return false;

    // The atlas tables count y from the bottom edge: store the last image row first.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto pixels = std::make_shared<std::vector<unsigned char>>(rowBytes * height);
    for (int row = 0; row < height; ++row) {
        // Rows are flipped: with height 3, destination row 0 takes source row 2 and destination
        // row 2 takes source row 0.
        std::memcpy(pixels->data() + rowBytes * row, decoded + rowBytes * (height - 1 - row),
                    rowBytes);
    }
    stbi_image_free(decoded);
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    return true;
}

bool acquireAtlasImage(const unsigned char* png, uint64_t pngSize, AtlasImage& image) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (const CacheEntry* entry = findEntry(c, png)) {
        // Copying the AtlasImage copies the shared_ptr, so callers share the cached pixel vector.
        image = entry->image;
        return true;
    }
    ++c.decodes;
    AtlasImage decoded;
    if (!decodeAtlasPng(png, pngSize, decoded)) return false;
    // Only successful decodes are stored, so a PNG that fails is decoded again on every call.
    c.entries.push_back({png, decoded});
    image = decoded;
    return true;
}

int64_t atlasImageDecodeCountForTesting() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.decodes;
}

} // namespace fx
