// "dialog": the folder picker. File picking, save and message dialogs have no
// native counterpart here yet and answer "Command ... not found".

#include <memory>

#include "shell/acl/fs_scope.h"
#include "shell/app/service_host.h"
#include "shell/ipc/worker_answer.h"
#include "shell/services/args.h"
#include "shell/services/services.h"
#include "shell/text/utf8.h"

namespace shell::services {
namespace {

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }

  // Main thread. The picker is modal; its answer arrives on the main thread.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    if (invocation.action != "open") return false;
    Args args(invocation);
    auto options = args.optional_object("options");
    if (!options) {
      resolve(InvokeResponse::error(options.error().message));
      return true;
    }
    Json record = options->value_or(Json::object());
    auto flag = [&](const char* key) {
      auto it = record.find(key);
      return it != record.end() && it->is_boolean() && it->get<bool>();
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = record.find(key);
      if (it == record.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    if (!flag("directory")) return false;

    FolderPickOptions pick;
    pick.title = text("title").value_or("");
    pick.start_folder = text("defaultPath");
    const bool recursive = flag("recursive");
    const bool multiple = flag("multiple");
    ServiceHost* handle = &app;
    app.dialogs().pick_folder(std::move(pick), [handle, recursive, multiple, resolve = std::move(resolve)](
                                                   std::optional<std::string> folder) mutable {
      if (!folder) return resolve(InvokeResponse::json(nullptr));
      // The page addresses paths as JSON text, which must be UTF-8: a
      // folder named in another encoding cannot be handed over.
      if (auto refusal = non_utf8_path_refusal(*folder)) return resolve(InvokeResponse::error(*refusal));
      // The user's choice is what grants access to the folder. Admitting
      // it looks at the disk (links resolved), so a worker does that.
      answer_on_worker(handle->runtime(), std::move(resolve),
                       [handle, recursive, multiple, folder = std::move(*folder)] {
                         handle->fs_scope().allow_directory(folder, recursive);
                         return InvokeResponse::json(multiple ? Json::array({folder}) : Json(folder));
                       });
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace shell::services
