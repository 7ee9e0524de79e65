#pragma once
// The short text of a registry error code in the importer's and exporter's messages.
#include <string>

#include "platform/registry/Registry.h"

namespace mx {

// "access denied (5)", "not found (2)", "error 1234" for messages.
std::string RegErrorText(LONG rc);

}  // namespace mx
