#pragma once
// A small JSON reader for the font description files.
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                           // Array
    std::vector<std::pair<std::string, JsonValue>> members; // Object, in file order

    /// Member `key` of an object, or null when absent or not an object.
    const JsonValue* find(const std::string& key) const;
};

/// Parses a complete JSON document; false with `error` (and its byte offset) on bad input.
bool parseJson(const std::string& document, JsonValue& out, std::string& error);
