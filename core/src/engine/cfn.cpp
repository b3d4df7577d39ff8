#include "engine/cfn.hpp"
