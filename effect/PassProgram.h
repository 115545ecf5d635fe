#pragma once
// A program of the effect with the table of uniforms its pass sets. The table names
// each uniform once, with the function that sets it from the pass's inputs; locations
// are looked up once when the program is built, and a row naming no active uniform fails
// the build, so a misspelt name is caught where it is made instead of skipped each frame.
#include "fx/Log.h"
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
    constexpr UniformTable(const UniformRow<Inputs>* first, size_t n) : rows(first), count(n) {}
};

/// Who checks that every row names an active uniform: the build of this program, or the
/// pass, over all its programs (programs that differ by what is compiled in, such as one per
/// look, may each leave a row out, but not all of them: see everyRowUsed).
enum class RowCheck { Program, Pass };

template <class Inputs> struct PassProgram;

/// Whether every row of the tables (the first program's; a pass gives all its programs the
/// same) names an active uniform of one of `programs`; logs NoActiveUniform under `pass` for
/// each that does not.
template <class Inputs>
bool everyRowUsed(const char* pass, const std::vector<const PassProgram<Inputs>*>& programs);

template <class Inputs> struct PassProgram {
    struct Bound {
        const UniformRow<Inputs>* row;
        int32_t location;
    };
    fx::ShaderProgram program;
    std::vector<UniformTable<Inputs>> tables; // what the pass sets
    std::vector<Bound> bound;                 // the rows this program uses

    /// Builds the program and looks its rows up; fails, logging NoActiveUniform, when a row
    /// names no active uniform (RowCheck::Program).
    bool build(std::initializer_list<UniformTable<Inputs>> uniformTables,
               const std::string& fragment, const char* name, const char* vertex = nullptr,
               RowCheck check = RowCheck::Program) {
        tables.assign(uniformTables.begin(), uniformTables.end());
        bound.clear();
        if (!program.build(fragment.c_str(), name, vertex)) return false;
        for (const UniformTable<Inputs>& table : tables)
            for (size_t i = 0; i < table.count; ++i) {
                const int32_t at = program.uniformLocation(table.rows[i].name);
                if (at >= 0) bound.push_back({&table.rows[i], at});
            }
        if (check == RowCheck::Pass || everyRowUsed<Inputs>(name, {this})) return true;
        release();
        return false;
    }
    void release() {
        program.release();
        bound.clear();
    }
    bool built() const { return program.id != 0; }
    /// Whether `row` names an active uniform of this program.
    bool uses(const UniformRow<Inputs>& row) const {
        for (const Bound& b : bound)
            if (b.row == &row) return true;
        return false;
    }
    /// Makes the program current and sets every uniform of the tables it uses.
    void use(const Inputs& in) const {
        program.use();
        for (const Bound& b : bound)
            b.row->set(b.location, in);
    }
};

template <class Inputs>
bool everyRowUsed(const char* pass, const std::vector<const PassProgram<Inputs>*>& programs) {
    bool all = true;
    for (const UniformTable<Inputs>& table : programs.front()->tables)
        for (size_t i = 0; i < table.count; ++i) {
            bool used = false;
            for (const PassProgram<Inputs>* p : programs)
                used = used || p->uses(table.rows[i]);
            if (used) continue;
            fx::logItem(fx::LogItem::NoActiveUniform, {pass ? pass : "?", table.rows[i].name});
            all = false;
        }
    return all;
}

// Setters for the tables.
void setUniform(int32_t location, int32_t value);
void setUniform(int32_t location, float value);
void setUniform(int32_t location, float x, float y);
void setUniform(int32_t location, const fx::Rgb& value);

} // namespace blazonet
