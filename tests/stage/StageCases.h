#pragma once
// The table of real photographs with a hand-drawn outline of every person in them
// (tests/stage/outlines.txt): which picture, how it is cut and relit, who is in it. No GL.
#include <string>
#include <vector>

namespace stage {

struct Point {
    double x = 0, y = 0;
};
using Polygon = std::vector<Point>;

/// A rectangle of pixels, top-left origin.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

/// Stage light: the picture dimmed and tinted, a round spot at full brightness. Centre and
/// radius are fractions of the picture's height (x of its width for the centre).
struct Light {
    double cx = 0.5, cy = 0.5, radius = 0.3;
    double r = 1, g = 1, b = 1;
};

struct Person {
    std::string label;
    Polygon outline; ///< source picture pixels
};

struct StageCase {
    std::string name, file, kind; ///< kind: portrait, single, group, wide or dark
    int width = 0, height = 0;    ///< of the source picture, checked on load
    bool cropped = false, lit = false;
    bool heldOut = false; ///< never used to tune anything; reported apart
    int frame = -1;       ///< of a clip: which frame (from 0) is the picture; -1 for a still
    Rect crop;
    Light light;
    std::vector<Person> people;
};

/// Reads the outline table; false with a message naming the line on any malformed entry.
bool parseStageCases(const std::string& text, std::vector<StageCase>& cases, std::string& error);

/// The committed table (tests/stage/outlines.txt); a message in `error` when unreadable.
std::vector<StageCase> loadStageCases(std::string& error);

/// The larger set: the stage table followed by tests/stage/people.txt (pictures from
/// scripts/fetch-people-photos.sh); a message in `error` when either is unreadable.
std::vector<StageCase> loadPeopleSet(std::string& error);

/// The case called `name`; null when there is none.
const StageCase* caseNamed(const std::vector<StageCase>& cases, const std::string& name);

/// A person shorter than 1/12 of the frame (by their outline's box) counts as small.
bool isSmallPerson(const Polygon& outline, int frameHeight);

} // namespace stage
