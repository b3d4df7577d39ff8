#include "bid/bid_eval/eval_helpers.hpp"
