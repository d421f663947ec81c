#pragma once
#include <string>

namespace qv::app {

// The fixed text a command fails with. It is all the page receives: the underlying cause (an
// operating-system, network, TLS or parser error) is never passed on.
using CommandError = std::string;

}  // namespace qv::app
