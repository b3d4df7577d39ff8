#include "methods.hpp"

namespace brenik::py {

std::vector<PyMethodDef> env_search_methods() { return {}; }

}  // namespace brenik::py
