// For the benchmark: the search with the time spent inside the solves measured (two
// more clock reads per solve, which the search proper does without).
#pragma once

#include "search/is_dd.hpp"

namespace brenik::search {

IsDdStats search_timing_solves(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config,
                               platform::ChaCha12Rng& rng, double& solve_seconds);

// For the tests: the search with the scaled budget it fixed (0 in count mode or when it
// answered before fixing one).
IsDdStats search_reporting_budget(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config,
                                  platform::ChaCha12Rng& rng, uint64_t& budget_ms);

}  // namespace brenik::search
