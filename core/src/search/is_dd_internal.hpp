// For the benchmark: the search with the time spent inside the solves measured (two
// more clock reads per solve, which the search proper does without).
#pragma once

#include "search/is_dd.hpp"

namespace brenik::search {

IsDdStats search_timing_solves(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config,
                               platform::ChaCha12Rng& rng, double& solve_seconds);

}  // namespace brenik::search
