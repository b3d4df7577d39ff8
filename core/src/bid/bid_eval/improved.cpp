#include "bid/bid_eval/improved.hpp"
