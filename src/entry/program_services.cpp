/*
 * Adds the dialog, file-system and store services to the builder in a single chain, in that order.
 */
#include "entry/program_services.h"

#include "shell/services/services.h"

namespace vandrel {

// The chain relies on each service call returning the builder itself.
void register_program_services(shell::Builder& builder) {
  builder.service(shell::services::make_dialog_service())
      .service(shell::services::make_fs_service())
      .service(shell::services::make_store_service());
}

}  // namespace vandrel
