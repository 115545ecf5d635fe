#pragma once
// Values a careless or hostile host might pass, decoded from the fuzz input:
// every float and double class, sizes from zero to absurd, text of any bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace plugmainfuzz {

/// Longest parameter text sent; hosts cut at 4096, so a little more shows the cut.
constexpr size_t kMaxTextBytes = 5000;

/// NaN, infinities, denormals, huge and boundary values, or any 32-bit pattern.
float fuzzFloat(FuzzedDataProvider& in);
/// As fuzzFloat, for the host time.
double fuzzDouble(FuzzedDataProvider& in);
/// 0, 1, odd, 8K, 2^31, 2^32 - 1 or any 32-bit value.
uint32_t fuzzSize(FuzzedDataProvider& in);
/// Mostly an index near the parameter table (in range, at the end, just past), sometimes any.
uint32_t fuzzIndex(FuzzedDataProvider& in, uint32_t count);
/// Up to kMaxTextBytes of any bytes, NUL-terminated (an embedded NUL ends the text early).
std::vector<char> fuzzText(FuzzedDataProvider& in);

} // namespace plugmainfuzz
