#pragma once
// Parameter values given by name ("Look=White Poster"), checked against the
// table the plug-in reports before anything reaches the plug-in.
#include "host/render/media/ParameterAssignment.h"

#include <string>
#include <vector>

namespace render {

/// The parameter called `name`: exact match first, else the single match ignoring case.
const host::ParameterInfo* findParameter(const ParameterTable& table, const std::string& name);

/// Parses "name=value" into one assignment (three for a #rrggbb colour); false with a message.
bool parseAssignment(const ParameterTable& table, const std::string& line,
                     std::vector<ParameterAssignment>& out, std::string& error);

/// Reads a preset file of name=value lines; blank lines and lines starting with # are skipped.
bool readPreset(const ParameterTable& table, const std::string& path,
                std::vector<ParameterAssignment>& out, std::string& error);

/// The index of option `name` (or of a number naming an index) of an option parameter; -1 if none.
int optionIndexOf(const host::ParameterInfo& p, const std::string& name);

/// The table as --list prints it.
std::string formatParameterTable(const ParameterTable& table);

} // namespace render
