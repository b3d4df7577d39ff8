#include "methods.hpp"

namespace brenik::py {

std::vector<PyMethodDef> env_bid_methods() { return {}; }

}  // namespace brenik::py
