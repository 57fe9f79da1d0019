// "store": key-value stores in JSON files, one per file for the life of the
// process, handed to the page as resources.

#include <map>
#include <memory>
#include <mutex>

#include "shell/app/service_host.h"
#include "shell/ipc/worker_answer.h"
#include "shell/services/args.h"
#include "shell/services/path_join.h"
#include "shell/services/services.h"
#include "shell/services/store.h"
#include "shell/text/utf8.h"

namespace shell::services {
namespace {

constexpr std::chrono::milliseconds kDefaultAutoSave{100};

InvokeResponse failed(const Error& e) { return InvokeResponse::error(e.message); }

InvokeResponse invalid_rid(ResourceId rid) { return InvokeResponse::error(invalid_resource_message(rid)); }

// Any thread.
// The store's path travels in its change events as JSON text, so it must be
// UTF-8 (a home folder named in another encoding is refused here).
Result<std::string> store_path(ServiceHost& app, const std::string& path) {
  std::string resolved;
  if (!path.empty() && path.front() == '/') {
    resolved = normalize_posix(path);
  } else {
    auto data = app.base_dirs().resolve(BaseDirectory::AppData);
    if (!data) return error("unknown path: the app data folder cannot be resolved");
    resolved = join_posix({*data, path});
  }
  if (auto refusal = non_utf8_path_refusal(resolved)) return error(*refusal);
  return resolved;
}

// `autoSave`: false (off), a number of milliseconds, or absent / true (100 ms).
Result<std::optional<std::chrono::milliseconds>> auto_save_option(const Args& args, const Json& options) {
  auto it = options.find("autoSave");
  if (it == options.end() || it->is_null() || (it->is_boolean() && it->get<bool>()))
    return std::optional{kDefaultAutoSave};
  if (it->is_boolean()) return std::optional<std::chrono::milliseconds>{};
  if (auto ms = non_negative_integer(*it)) {
    // Any number is taken; one beyond what a delay can hold waits the longest.
    const auto longest = static_cast<std::uint64_t>(kLongestAutoSave.count());
    return std::optional{std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*ms, longest)))};
  }
  return args.invalid("options", "invalid type: " + describe_json(*it) +
                                     " for autoSave, expected a boolean or a number of milliseconds");
}

// `reportUnreadable`: true makes the load answer {"rid", "unreadable"}
// instead of the bare resource id (see `load_answer`); absent or false keeps
// the bare id.
Result<bool> report_unreadable_option(const Args& args, const Json& options) {
  auto it = options.find("reportUnreadable");
  if (it == options.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return args.invalid("options", "invalid type: " + describe_json(*it) + " for reportUnreadable, expected a boolean");
}

// Worker thread. Tells the page why its stored settings are not there, and
// where the next save will keep the file it could not read: "unreadable" is
// null, or {"reason", "keptAs"} while the file last read could not be read
// and no save has moved it aside yet. A missing file is no trouble: null.
Json load_answer(ResourceId rid, const Store& store) {
  Json unreadable = nullptr;
  if (auto file = store.unreadable_file()) unreadable = Json{{"reason", file->reason}, {"keptAs", file->kept_as}};
  return Json{{"rid", rid}, {"unreadable", std::move(unreadable)}};
}

class StoreService final : public Service {
 public:
  std::string_view name() const override { return "store"; }

  // Main thread: arguments are read here, the store is touched on a worker.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    const std::string& action = invocation.action;
    if (action == "load" || action == "get_store") {
      path_command(app, invocation, std::move(resolve));
      return true;
    }
    static const char* const kStoreCommands[] = {"get",  "set",    "has",     "delete", "clear",  "reset",
                                                 "keys", "values", "entries", "length", "reload", "save"};
    for (const char* command : kStoreCommands) {
      if (action == command) {
        store_command(app, invocation, std::move(resolve));
        return true;
      }
    }
    return false;
  }

  // Main thread, after the event loop: writes the stores that changed since
  // they were loaded or last saved (and creates a missing file). An
  // unchanged store writes nothing: another instance may have saved since.
  void on_exit(ServiceHost& app) override {
    for (auto& [store, rid] : open_stores(app)) (void)store->save_if_changed();
  }

 private:
  struct Entry {
    ResourceId rid;
    std::shared_ptr<Store> store;
  };

  std::vector<std::pair<std::shared_ptr<Store>, ResourceId>> open_stores(ServiceHost& app) {
    std::vector<std::pair<std::shared_ptr<Store>, ResourceId>> out;
    std::lock_guard lock(registry_mutex_);
    for (auto& [path, entry] : registry_)
      if (app.resources().get(entry.rid) == entry.store) out.emplace_back(entry.store, entry.rid);
    return out;
  }

  void path_command(ServiceHost& app, const Invocation& invocation, RequestSettler resolve) {
    Args args(invocation);
    auto path = args.string("path");
    if (!path) return resolve(failed(path.error()));
    auto resolved = store_path(app, *path);
    if (!resolved) return resolve(failed(resolved.error()));

    if (invocation.action == "get_store") {
      auto* self = this;
      ServiceHost* handle = &app;
      answer_on_worker(app.runtime(), std::move(resolve), [self, handle, resolved = std::move(*resolved)] {
        std::lock_guard lock(self->registry_mutex_);
        auto it = self->registry_.find(resolved);
        bool open = it != self->registry_.end() && handle->resources().get(it->second.rid) == it->second.store;
        return InvokeResponse::json(open ? Json(it->second.rid) : Json(nullptr));
      });
      return;
    }

    auto options = args.optional_object("options");
    if (!options) return resolve(failed(options.error()));
    Json record = options->value_or(Json::object());
    auto auto_save = auto_save_option(args, record);
    if (!auto_save) return resolve(failed(auto_save.error()));
    auto report_unreadable = report_unreadable_option(args, record);
    if (!report_unreadable) return resolve(failed(report_unreadable.error()));
    Json defaults = record.contains("defaults") && record["defaults"].is_object() ? record["defaults"] : Json::object();
    auto* self = this;
    ServiceHost* handle = &app;
    answer_on_worker(app.runtime(), std::move(resolve),
                     [self, handle, path = std::move(*resolved), defaults = std::move(defaults), auto_save = *auto_save,
                      report = *report_unreadable] {
                       Entry entry = self->load(*handle, path, defaults, auto_save);
                       return InvokeResponse::json(report ? load_answer(entry.rid, *entry.store) : Json(entry.rid));
                     });
  }

  // Worker thread. The registry lock is held while the file is read so that
  // two loads of one path cannot make two stores.
  Entry load(ServiceHost& app, const std::string& path, const Json& defaults,
             std::optional<std::chrono::milliseconds> auto_save) {
    std::lock_guard lock(registry_mutex_);
    auto it = registry_.find(path);
    if (it != registry_.end()) {
      // Closed by the page: the same store (and its unsaved data) comes back.
      if (app.resources().get(it->second.rid) != it->second.store)
        it->second.rid = app.resources().add(it->second.store);
      return it->second;
    }
    auto store = std::make_shared<Store>(path, defaults, auto_save);
    ResourceId rid = app.resources().add(store);
    Entry entry{rid, std::move(store)};
    registry_.emplace(path, entry);
    return entry;
  }

  void store_command(ServiceHost& app, const Invocation& invocation, RequestSettler resolve) {
    Args args(invocation);
    auto rid = args.u32("rid");
    if (!rid) return resolve(failed(rid.error()));
    const std::string& action = invocation.action;
    std::string key;
    Json value;
    if (action == "get" || action == "set" || action == "has" || action == "delete") {
      auto k = args.string("key");
      if (!k) return resolve(failed(k.error()));
      key = std::move(*k);
    }
    if (action == "set") {
      auto v = args.value("value");
      if (!v) return resolve(failed(v.error()));
      value = std::move(*v);
    }
    ServiceHost* handle = &app;
    answer_on_worker(app.runtime(), std::move(resolve),
                     [handle, rid = *rid, action, key = std::move(key), value = std::move(value)]() mutable {
                       auto store = handle->resources().get_as<Store>(rid);
                       if (!store) return invalid_rid(rid);
                       return run(*handle, *store, rid, action, key, std::move(value));
                     });
  }

  // Worker thread.
  static InvokeResponse run(ServiceHost& app, Store& store, ResourceId rid, const std::string& action,
                            const std::string& key, Json value) {
    auto announce = [&](const std::string& k, const std::optional<Json>& now) {
      app.emit("store://change", Json{{"path", store.path()},
                                      {"resourceId", rid},
                                      {"key", k},
                                      {"value", now.value_or(nullptr)},
                                      {"exists", now.has_value()}});
    };
    if (action == "get") {
      auto found = store.get(key);
      return InvokeResponse::json(Json::array({found.value_or(nullptr), found.has_value()}));
    }
    if (action == "set") {
      store.set(key, value);
      announce(key, value);
      return InvokeResponse::json(nullptr);
    }
    if (action == "has") return InvokeResponse::json(store.has(key));
    if (action == "delete") {
      bool removed = store.erase(key);
      if (removed) announce(key, std::nullopt);
      return InvokeResponse::json(removed);
    }
    if (action == "clear" || action == "reset") {
      for (auto& [k, now] : action == "clear" ? store.clear() : store.reset()) announce(k, now);
      return InvokeResponse::json(nullptr);
    }
    if (action == "keys") return InvokeResponse::json(store.keys());
    if (action == "length") return InvokeResponse::json(store.length());
    if (action == "values" || action == "entries") {
      Json out = Json::array();
      const Json all = store.snapshot();
      for (auto& [k, v] : all.items()) out.push_back(action == "values" ? v : Json::array({k, v}));
      return InvokeResponse::json(std::move(out));
    }
    if (action == "reload") {
      auto done = store.reload();
      return done ? InvokeResponse::json(nullptr) : failed(done.error());
    }
    if (action == "save") {
      auto done = store.save();
      return done ? InvokeResponse::json(nullptr) : failed(done.error());
    }
    return InvokeResponse::error("Command " + action + " not found");
  }

  std::mutex registry_mutex_;
  std::map<std::string, Entry> registry_;  // by resolved path
};

}  // namespace

std::unique_ptr<Service> make_store_service() { return std::make_unique<StoreService>(); }

}  // namespace shell::services
