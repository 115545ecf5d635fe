#pragma once
// A program of the effect with the table of uniforms its pass sets. The table names
// each uniform once, with the function that sets it from the pass's inputs; locations
// are looked up once when the program is built, and a test checks every name against
// the programs' active uniforms, so a misspelt name fails a test instead of being skipped.
#include "fx/ParameterRegistry.h"
#include "fx/gl/ShaderProgram.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace blazonet {

template <class Inputs> struct UniformRow {
    const char* name;
    void (*set)(int32_t location, const Inputs& in);
};

/// A run of rows; a pass may take its uniforms from several tables (shared ones first).
template <class Inputs> struct UniformTable {
    const UniformRow<Inputs>* rows;
    size_t count;
    template <size_t N>
    constexpr UniformTable(const UniformRow<Inputs> (&table)[N]) : rows(table), count(N) {}
};

template <class Inputs> struct PassProgram {
    struct Bound {
        const UniformRow<Inputs>* row;
        int32_t location;
    };
    fx::ShaderProgram program;
    std::vector<UniformTable<Inputs>> tables; // what the pass sets, for the uniform check
    std::vector<Bound> bound;                 // the rows this program uses

    bool build(std::initializer_list<UniformTable<Inputs>> uniformTables,
               const std::string& fragment, const char* name, const char* vertex = nullptr) {
        tables.assign(uniformTables.begin(), uniformTables.end());
        bound.clear();
        if (!program.build(fragment.c_str(), name, vertex)) return false;
        for (const UniformTable<Inputs>& table : tables)
            for (size_t i = 0; i < table.count; ++i) {
                const int32_t at = program.uniformLocation(table.rows[i].name);
                if (at >= 0) bound.push_back({&table.rows[i], at});
            }
        return true;
    }
    void release() {
        program.release();
        bound.clear();
    }
    bool built() const { return program.id != 0; }
    /// Makes the program current and sets every uniform of the tables it uses.
    void use(const Inputs& in) const {
        program.use();
        for (const Bound& b : bound)
            b.row->set(b.location, in);
    }
};

// Setters for the tables.
void setUniform(int32_t location, int32_t value);
void setUniform(int32_t location, float value);
void setUniform(int32_t location, float x, float y);
void setUniform(int32_t location, const fx::Rgb& value);

} // namespace blazonet
