#include "shell/app/builder.h"

#include "shell/bridge/bridge_script.h"
#include "shell/ipc/invoke_key.h"

namespace shell {

Builder Builder::with_defaults() {
  Builder b;
  b.invoke_key = generate_invoke_key();
  b.bridge_script = shell::bridge_script(b.invoke_key);
  b.command_handler = [](const Invocation&, RequestSettler&) { return false; };
  b.setup_hook = [](ServiceHost&) -> Result<void> { return {}; };
  return b;
}

}  // namespace shell
