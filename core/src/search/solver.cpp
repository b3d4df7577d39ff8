#include "search/solver.hpp"
