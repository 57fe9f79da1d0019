#pragma once
// The services this program registers at start-up. Start-up, the tests that
// run the whole request path and the benchmarks take them from here, so that
// a service added to the program is tested with it.

#include "shell/app/builder.h"

namespace vandrel {

// Main thread. Registers the dialog, file-system and store services on
// `builder`, in that order, each with its default options.
void register_program_services(shell::Builder& builder);

}  // namespace vandrel
