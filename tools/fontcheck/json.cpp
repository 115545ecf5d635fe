/*
 * Reads a whole JSON text into a JsonValue tree by recursive descent. parseJson resets the output
 * and hands the document to Parser. Parser's value method looks at the first non-space byte and
 * dispatches to object, array, string, a keyword or number, and each of these advances the shared
 * byte position pos past what it consumed. Arrays and objects recurse through value one level
 * deeper, so very deep nesting is refused rather than recursed into. The first failure message
 * wins, and parseDocument reports it with the byte offset where parsing stopped.
 */
#include "json.h"

#include <cstdlib>

namespace {

class Parser {
  public:
    explicit Parser(const std::string& document) : text(document) {}

    bool parseDocument(JsonValue& out, std::string& error) {
        // Only whitespace may follow the top-level value, and the comma expression skips it first.
        // So "1 \n" is accepted, while "1 2" fails with "trailing text at byte 2".
        const bool ok = value(out, 0) && (skipSpace(), pos == text.size() || fail("trailing text"));
        if (!ok) error = message + " at byte " + std::to_string(pos);
        return ok;
    }

  private:
    static constexpr int kMaxDepth = 64;
    // Held by reference, so a Parser must not outlive the document string it was built from.
    const std::string& text;
    size_t pos = 0;
    std::string message;

    // Keeps only the first message, so outer levels that fail afterwards cannot overwrite the
    // specific reason set deeper in the recursion. It always returns false so callers can write
    // return fail(...).
    bool fail(const char* why) {
        if (message.empty()) message = why;
        return false;
    }
    void skipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t'))
            ++pos;
    }
    bool literal(const char* word) {
        const std::string w(word);
        // compare clamps its length at the end of the text, so a truncated keyword such as "tru"
        // at the end fails here instead of reading past it.
        if (text.compare(pos, w.size(), w) != 0) return fail("unexpected character");
        pos += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        // The top-level value has depth 0, so values more than 64 levels below it are refused.
        if (depth > kMaxDepth) return fail("nesting too deep");
        skipSpace();
        if (pos >= text.size()) return fail("unexpected end");
        switch (text[pos]) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        case 't':
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.kind = JsonValue::Kind::Bool;
            return literal("false");
        case 'n':
            out.kind = JsonValue::Kind::Null;
            return literal("null");
        default:
            // Anything that cannot start a container, string or keyword goes to strtod. A stray
            // byte such as '}' therefore fails there as a missing value.
            return number(out);
        }
    }

    bool number(JsonValue& out) {
        const char* begin = text.c_str() + pos;
        char* end = nullptr;
        // The terminator of c_str stops strtod at the end of the text.
        out.number = std::strtod(begin, &end);
        if (end == begin) return fail("expected a value");
        out.kind = JsonValue::Kind::Number;
        pos += size_t(end - begin);
        return true;
    }

    // Escapes other than the simple ones never occur in these files; \u is kept for ASCII.
    bool string(std::string& out) {
        // Steps over the opening quote, which both callers have already checked.
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
            char c = text[pos++];
            if (c == '\\') {
                // A backslash as the very last byte leaves the loop and is reported below as an
                // unterminated string.
                if (pos >= text.size()) break;
                const char e = text[pos++];
                static const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                const size_t k = from.find(e);
                if (k != std::string::npos) {
                    c = to[k];
                } else if (e == 'u' && pos + 4 <= text.size()) {
                    const long code = std::strtol(text.substr(pos, 4).c_str(), nullptr, 16);
                    pos += 4;
                    c = code < 0x80 ? char(code) : '?';
                } else {
                    return fail("bad escape");
                }
            }
            out.push_back(c);
        }
        if (pos >= text.size()) return fail("unterminated string");
        ++pos;
        return true;
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++pos;
        skipSpace();
        // An empty array returns right after its ']' with no items. Otherwise each element is
        // appended first and then filled in place.
        if (pos < text.size() && text[pos] == ']') return ++pos, true;
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            skipSpace();
            // A comma loops back for another element, so "[1,]" fails in value on the ']'.
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == ']') return ++pos, true;
            return fail("expected ',' or ']'");
        }
    }

    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++pos;
        skipSpace();
        if (pos < text.size() && text[pos] == '}') return ++pos, true;
        for (;;) {
            // Skips whitespace after a comma, since the name check looks directly at the next
            // byte.
            skipSpace();
            if (pos >= text.size() || text[pos] != '"') return fail("expected a member name");
            // Duplicate names are all kept, in file order.
            out.members.emplace_back();
            if (!string(out.members.back().first)) return false;
            skipSpace();
            if (pos >= text.size() || text[pos] != ':') return fail("expected ':'");
            ++pos;
            if (!value(out.members.back().second, depth + 1)) return false;
            skipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == '}') return ++pos, true;
            return fail("expected ',' or '}'");
        }
    }
};

} // namespace

// Linear search in file order, so with duplicate keys the first one wins. Arrays and scalars have
// no members and always yield null.
const JsonValue* JsonValue::find(const std::string& key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

bool parseJson(const std::string& document, JsonValue& out, std::string& error) {
    // Clearing first means a reused JsonValue keeps no items or members from an earlier parse.
    out = JsonValue();
    return Parser(document).parseDocument(out, error);
}
