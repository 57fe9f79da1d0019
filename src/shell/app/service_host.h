#pragma once
// What a running application offers its services.

#include <string>
#include <string_view>

#include "shell/app/dialogs.h"
#include "shell/app/resources.h"
#include "shell/folders/base_dirs.h"
#include "shell/invocation.h"
#include "shell/result.h"
#include "shell/runtime.h"

namespace shell {

struct Context;
namespace acl {
class FsScope;
}

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;

  // Any thread: the application context is read-only after start-up.
  virtual const Context& context() const = 0;
  virtual Runtime& runtime() = 0;
  virtual const BaseDirs& base_dirs() const = 0;
  // Thread-safe.
  virtual ResourceTable& resources() = 0;
  // The runtime file-system scope (grows as the user picks folders). Thread-safe.
  virtual acl::FsScope& fs_scope() = 0;
  // Worker thread, never the main thread: the test looks at the disk (links
  // resolved) and may block. The file-system scope test of one (already
  // resolved) path: the runtime scope plus the "fs" global scope of the
  // access tables. Fails with "forbidden path: " + path.
  virtual Result<void> check_fs_path(const std::string& path) const = 0;
  // Main thread.
  virtual Dialogs& dialogs() = 0;
  // Any thread: delivers an app event to the page's listeners.
  virtual void emit(std::string_view event, Json payload) = 0;
};

}  // namespace shell
