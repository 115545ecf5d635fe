#pragma once
// Keyed regions of the small grids the GPU hands back: the sweep's whole-frame grid and a
// person's answer over their window. No GL; allocates nothing.
#include "effect/person/StageWindows.h"

#include <cstdint>

namespace blazonet::person {

/// A small grid read back from the GPU: width × height bytes, row 0 at the bottom,
/// 255 = keyed for certain.
struct MatteGrid {
    const uint8_t* values = nullptr;
    int width = 0, height = 0;
};

constexpr uint8_t kKeyedValue = 128; ///< a cell at least this is keyed

/// Whether the grid has cells and fits the scratch.
bool usableGrid(const MatteGrid& grid);

/// Scratch for gridRegions, sized once for the largest grid so a frame allocates nothing.
struct RegionScratch {
    int labels[kSweepGridLines * kSweepGridMaxWidth];
    int stack[kSweepGridLines * kSweepGridMaxWidth];
};

/// Cells of at least 128 joined 4-connected into regions; the boxes of those at least
/// `minHeight` of the grid tall, in the grid's own normalised coordinates, largest first,
/// at most `capacity` of them. Returns the count.
int gridRegions(const MatteGrid& grid, float minHeight, FrameBox* out, int capacity,
                RegionScratch& scratch);

/// Inclusive cell bounds of a region.
struct CellBox {
    int x0, y0, x1, y1;
};

/// The keyed cell nearest the grid's centre within `maxDistance` (grid sides), or −1.
int keyedCellNearCentre(const MatteGrid& grid, float maxDistance);

/// The bounds of the keyed cells 4-connected to keyed cell `cell` (of a usable grid).
CellBox regionHolding(const MatteGrid& grid, int cell, RegionScratch& scratch);

/// A region's bounds in the grid's normalised coordinates.
FrameBox normalised(const CellBox& cells, const MatteGrid& grid);

/// How many of the grid's four sides the region reaches.
int sidesReached(const CellBox& cells, const MatteGrid& grid);

} // namespace blazonet::person
