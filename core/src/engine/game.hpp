// The deal's transitions (GameState::step) and its score (GameState::rewards) are
// declared on GameState; this header gathers the rule modules for their callers.
#pragma once

#include "engine/bidding.hpp"
#include "engine/card.hpp"
#include "engine/play.hpp"
#include "engine/scoring.hpp"
#include "engine/state.hpp"
#include "engine/trick.hpp"
