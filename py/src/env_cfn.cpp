#include "methods.hpp"

namespace brenik::py {

std::vector<PyMethodDef> env_cfn_methods() { return {}; }

}  // namespace brenik::py
