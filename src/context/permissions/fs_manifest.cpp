// The file-system service: per-command permissions, command groups, folder
// scopes for 25 directory words and the sets pairing them.

#include <array>
#include <cctype>

#include "context/permissions/service_manifests.h"
#include "shell/acl/naming.h"

namespace vandrel::permissions {
// The permission tables keep their hand-made layout.
// clang-format off
namespace {

using shell::Json;
using shell::acl::Manifest;
using shell::acl::Permission;
using shell::acl::permission_allowing;

// The service's 27 commands in alphabetical order; each receives its naming-rule permissions from
// add_command_permissions.
const std::vector<std::string_view> kCommands{
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write", "write_file",
    "write_text_file",
};

// A directory word and the path variables its scope permissions cover; entries are emitted
// variable by variable in this order.
struct DirectoryWord {
  std::string_view word;
  std::vector<std::string> variables;  // in scope-entry order
};

// Every word names "$" + its upper-case form, except "app": the union of the
// five application folders.
std::vector<DirectoryWord> directory_words() {
  // For example "appcache" yields the single variable "$APPCACHE", while "app" expands to the five
  // application folders.
  const std::array<std::string_view, 25> words{
      "app", "appcache", "appconfig", "appdata", "applocaldata", "applog", "audio", "cache",
      "config", "data", "desktop", "document", "download", "exe", "font", "home", "localdata", "log",
      "picture", "public", "resource", "runtime", "temp", "template", "video",
  };
  std::vector<DirectoryWord> out;
  for (auto word : words) {
    if (word == "app") {
      out.push_back({word, {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}});
      continue;
    }
    std::string variable = "$";
    // Upper-cases through unsigned char so std::toupper never receives a negative value;
    // "localdata" becomes "$LOCALDATA".
    for (char c : word) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back({word, {std::move(variable)}});
  }
  return out;
}

// The three scope forms: suffix of the identifier, and what follows each
// variable ("" for the folder itself).
struct ScopeForm {
  std::string_view suffix;
  std::vector<std::string_view> entries;
};
const std::array<ScopeForm, 3> kScopeForms{{
    {"", {"", "/*"}},
    {"-index", {""}},
    {"-recursive", {"", "/**"}},
}};

Json path_entry(std::string path) { return Json{{"path", std::move(path)}}; }

// Adds three permissions per word, named "scope-W", "scope-W-index" and "scope-W-recursive", each
// carrying scope entries and no commands; for "app" the tails repeat per variable, so
// "scope-app-recursive" holds ten entries, two for each of the five folders.
void add_scope_permissions(Manifest& m, const DirectoryWord& dir) {
  for (const ScopeForm& form : kScopeForms) {
    Permission p;
    p.identifier = "scope-" + std::string(dir.word) + std::string(form.suffix);
    // Engaged before filling so every scope permission carries an allow list, even one the loop
    // leaves empty.
    p.scope_allow.emplace();
    for (const auto& variable : dir.variables) {
      for (auto tail : form.entries) p.scope_allow->push_back(path_entry(variable + std::string(tail)));
    }
    shell::acl::insert(m.permissions, std::move(p));
  }
}

// Set form -> group permission and scope permission suffix.
struct SetForm {
  std::string_view form;
  std::string_view group;
  std::string_view scope_suffix;
};
// Each of the six forms joins a command group with a scope variant; for the word "home", "meta"
// yields the set "allow-home-meta" naming "read-meta" and "scope-home-index".
const std::array<SetForm, 6> kSetForms{{
    {"meta", "read-meta", "-index"},
    {"meta-recursive", "read-meta", "-recursive"},
    {"read", "read-all", ""},
    {"read-recursive", "read-all", "-recursive"},
    {"write", "write-all", ""},
    {"write-recursive", "write-all", "-recursive"},
}};

}  // namespace

Manifest fs_manifest() {
  Manifest m;
  // The default set names two permissions and one set that are only inserted further down in this
  // same function.
  m.default_set = shell::acl::make_set("default", {
      "create-app-specific-dirs",
      "read-app-specific-dirs-recursive",
      "deny-default",
  });

  // Besides these per-command permissions, the grouped permissions below allow several commands
  // under one identifier.
  shell::acl::add_command_permissions(m.permissions, kCommands);
  // Commands that only make sense together: line reading needs its
  // continuation, writing a file opens and writes it.
  shell::acl::insert(m.permissions, permission_allowing("allow-read-text-file-lines",
                                                        {"read_text_file_lines", "read_text_file_lines_next"}));
  shell::acl::insert(m.permissions, permission_allowing("allow-write-file", {"write_file", "open", "write"}));

  // These three names carry no commands and no scope entries here; the first two exist so the set
  // "deny-default" can name them.
  shell::acl::insert(m.permissions, permission_allowing("deny-webview-data-linux", {}));
  shell::acl::insert(m.permissions, permission_allowing("deny-webview-data-windows", {}));
  shell::acl::insert(m.permissions, permission_allowing("scope", {}));

  shell::acl::insert(m.permissions, permission_allowing("read-all", {
      "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch",
  }));
  // read-dirs is the directory part of read-all; read-meta adds "size", which read-all lacks.
  shell::acl::insert(m.permissions, permission_allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
  shell::acl::insert(m.permissions, permission_allowing("read-files", {
      "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "seek", "stat", "lstat", "fstat", "exists",
  }));
  shell::acl::insert(m.permissions, permission_allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  shell::acl::insert(m.permissions, permission_allowing("write-all", {
      "mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file",
  }));
  // The same list as write-all without "mkdir".
  shell::acl::insert(m.permissions, permission_allowing("write-files", {
      "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file",
  }));
  // These two carry a scope permission's identifier as their last "command",
  // exactly as declared; it names no command of the service.
  shell::acl::insert(m.permissions, permission_allowing("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
  shell::acl::insert(m.permissions, permission_allowing("read-app-specific-dirs-recursive", {
      "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "exists", "scope-app-recursive",
  }));

  // Twenty-five words, each with three scope permissions and six sets, give 75 scope permissions
  // and 150 sets.
  for (const DirectoryWord& dir : directory_words()) {
    add_scope_permissions(m, dir);
    for (const SetForm& form : kSetForms) {
      const std::string word(dir.word);
      shell::acl::insert(m.permission_sets, shell::acl::make_set(
          "allow-" + word + "-" + std::string(form.form),
          {std::string(form.group), "scope-" + word + std::string(form.scope_suffix)}));
    }
  }
  // Inserted after the per-word sets and referenced from the default set above.
  shell::acl::insert(m.permission_sets, shell::acl::make_set("deny-default", {
      "deny-webview-data-linux",
      "deny-webview-data-windows",
  }));
  return m;
}

// clang-format on
}  // namespace vandrel::permissions
