/*
 * Parses the line-oriented outline table into cases. An "image" line opens a case with its name,
 * file, size and options, and each later "person" line adds an outline to the latest case; blank
 * lines and lines starting with '#' are skipped. Any error stops parsing with a message that
 * carries the line number. loadTable reads one table from the source tree, loadPeopleSet joins two
 * of them, and caseNamed and isSmallPerson answer questions about the parsed cases.
 */
#include "stage/StageCases.h"

#include "support/Paths.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace stage {
namespace {

/// Numbers separated by commas, exactly `count` of them.
bool readNumbers(const std::string& text, size_t count, std::vector<double>& out) {
    // A field stod cannot read (an empty one included) throws and yields false. A field with
    // trailing text such as "3px" leaves used short of its size and is rejected too. The count
    // must match exactly.
    out.clear();
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) {
        size_t used = 0;
        try {
            out.push_back(std::stod(item, &used));
        } catch (const std::exception&) {
            return false;
        }
        if (used != item.size()) return false;
    }
    return out.size() == count;
}

bool parseImage(std::istringstream& words, StageCase& c, std::string& why) {
    std::string size;
    if (!(words >> c.name >> c.file >> size))
        return why = "expected: image <case> <file> <w>x<h>", false;
    if (std::sscanf(size.c_str(), "%dx%d", &c.width, &c.height) != 2 || c.width < 1 || c.height < 1)
        return why = "bad size " + size, false;
    std::string option;
    std::vector<double> v;
    while (words >> option) {
        // An option without '=' gives the whole option as key and an empty value. For example,
        // "crop=10,20,300,400" splits into "crop" and "10,20,300,400".
        const std::string key = option.substr(0, option.find('='));
        const std::string value = option.substr(std::min(option.size(), key.size() + 1));
        if (option == "held") {
            c.heldOut = true;
        } else if (key == "kind") {
            c.kind = value;
        } else if (key == "crop" && readNumbers(value, 4, v)) {
            c.cropped = true;
            c.crop = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
            // The size is parsed before any option, so the crop can be checked against it. For
            // example, with width 640 a crop at x 600 with w 50 reaches 650 and is refused.
            if (c.crop.x < 0 || c.crop.y < 0 || c.crop.w < 1 || c.crop.h < 1 ||
                c.crop.x + c.crop.w > c.width || c.crop.y + c.crop.h > c.height)
                return why = "crop outside the picture", false;
        } else if (key == "frame" && readNumbers(value, 1, v) && v[0] >= 0) {
            c.frame = int(v[0]);
        } else if (key == "light" && readNumbers(value, 6, v)) {
            c.lit = true;
            c.light = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else {
            return why = "bad option " + option, false;
        }
    }
    // kind starts empty, so every image line must name one of the five kinds.
    if (c.kind != "portrait" && c.kind != "single" && c.kind != "group" && c.kind != "wide" &&
        c.kind != "dark")
        return why = "kind must be portrait, single, group, wide or dark", false;
    return true;
}

bool parsePerson(std::istringstream& words, StageCase& c, std::string& why) {
    Person p;
    // The label must end in ':', as in "lead:", which is stored as "lead".
    if (!(words >> p.label) || p.label.back() != ':')
        return why = "expected: person <label>: x,y ...", false;
    p.label.pop_back();
    std::string pair;
    std::vector<double> v;
    while (words >> pair) {
        if (!readNumbers(pair, 2, v)) return why = "bad point " + pair, false;
        // A point exactly on the right or bottom edge (v equal to width or height) is accepted.
        if (v[0] < 0 || v[1] < 0 || v[0] > c.width || v[1] > c.height)
            return why = "point " + pair + " outside the picture", false;
        p.outline.push_back({v[0], v[1]});
    }
    if (p.outline.size() < 3) return why = "an outline needs three points or more", false;
    c.people.push_back(std::move(p));
    return true;
}

} // namespace

bool parseStageCases(const std::string& text, std::vector<StageCase>& cases, std::string& error) {
    cases.clear();
    std::istringstream lines(text);
    std::string line, why;
    // The number counts every line, blank and comment lines included, so messages match the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string head;
        // A blank line fails the extraction and is skipped.
        if (!(words >> head) || head[0] == '#') continue;
        bool ok = false;
        if (head == "image") {
            cases.emplace_back();
            // The case is appended before parsing so that the parser fills it in place.
            ok = parseImage(words, cases.back(), why);
        } else if (head == "person") {
            ok = !cases.empty() ? parsePerson(words, cases.back(), why)
                                : (why = "a person before any image", false);
        } else {
            why = "unknown entry " + head;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Whether a case has a person is checked only after the whole table is read, since person
    // lines follow their image line.
    for (const StageCase& c : cases)
        if (c.people.empty()) return error = c.name + ": no person outlined", false;
    return true;
}

namespace {

std::vector<StageCase> loadTable(const char* name, std::string& error) {
    // Tables are found relative to the source directory, not the working directory.
    const std::string path = std::string(testsupport::sourceDir()) + "/tests/stage/" + name;
    std::ifstream f(path);
    if (!f) {
        error = "cannot read " + path;
        return {};
    }
    std::stringstream text;
    text << f.rdbuf();
    std::vector<StageCase> cases;
    // On failure the message is prefixed with the path, and error is left empty on success.
    if (!parseStageCases(text.str(), cases, error)) error = path + ": " + error;
    return cases;
}

} // namespace

std::vector<StageCase> loadStageCases(std::string& error) {
    return loadTable("outlines.txt", error);
}

const StageCase* caseNamed(const std::vector<StageCase>& cases, const std::string& name) {
    const auto at = std::find_if(cases.begin(), cases.end(),
                                 [&](const StageCase& c) { return c.name == name; });
    return at == cases.end() ? nullptr : &*at;
}

std::vector<StageCase> loadPeopleSet(std::string& error) {
    std::vector<StageCase> cases = loadTable("outlines.txt", error);
    // Each step is checked through error, because a readable but empty table also returns no
    // cases.
    if (!error.empty()) return {};
    std::vector<StageCase> more = loadTable("people.txt", error);
    if (!error.empty()) return {};
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// The outline must hold at least one point, since front() is read.
bool isSmallPerson(const Polygon& outline, int frameHeight) {
    double top = outline.front().y, bottom = top;
    for (const Point& p : outline) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // For example, with frameHeight 1080, an outline less than 90 pixels tall counts as small.
    return (bottom - top) * 12 < frameHeight;
}

} // namespace stage
