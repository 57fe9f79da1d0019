// The resolved access of the window "main", held against the expected table,
// and the runtime authority's decisions over it.

#include "context/permissions/main_window_access.h"

#include <gtest/gtest.h>

#include "context/permissions/manifest_table.h"
#include "shell/acl/authority.h"
#include "shell/acl/naming.h"
#include "shell/acl/resolver.h"

namespace {

using shell::Json;
using shell::acl::Origin;
using shell::acl::ResolvedAccess;
using shell::acl::RuntimeAuthority;
using Strings = std::vector<std::string>;

// Built once, on the first call, and shared by every test in the file: the main window's access is
// resolved from a freshly built manifest table.
const ResolvedAccess& access() {
  static const ResolvedAccess a = vandrel::resolve_main_window_access(vandrel::build_manifest_table());
  return a;
}

// The initializer calls access() itself, so the resolved access exists before the authority is
// built, whichever test runs first. The authority gets its own copy of the manifest table from a
// second build.
const RuntimeAuthority& authority() {
  static const RuntimeAuthority a(vandrel::build_manifest_table(), access());
  return a;
}

// The allowed-command table by service, rows and commands in key order.
const std::vector<std::pair<std::string, Strings>> kExpectedAllowed{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"exists", "open", "read_dir", "read_file", "write", "write_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Each expected key is "plugin:" + service + "|" + command, e.g. "plugin:fs|read_dir". Services
// appear without the "core:" prefix that their manifest keys carry.
TEST(MainWindowAccess, AllowedTableRowByRow) {
  Strings expected_keys;
  for (const auto& [service, commands] : kExpectedAllowed) {
    for (const auto& command : commands) expected_keys.push_back("plugin:" + service + "|" + command);
  }
  // Row sizes 8+3+4+6+5+22+8+1+14+12+4+28 give 115. Asserting the count first catches a dropped or
  // doubled entry in the literal before the order comparison runs.
  ASSERT_EQ(expected_keys.size(), 115u);

  Strings actual_keys;
  // Every allowed key must carry exactly one entry equal to this: local execution context, the
  // single window label "main", an empty third member and no fourth value.
  const shell::acl::ResolvedCommand expected_entry{shell::acl::ExecutionContext::local(), {"main"}, {}, std::nullopt};
  for (const auto& [key, entries] : access().allowed_commands) {
    actual_keys.push_back(key);
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_EQ(entries[0], expected_entry) << key;
  }
  // The table walks in key order, which is the rows' own order.
  EXPECT_EQ(actual_keys, expected_keys);
}

// The grant's seven references expand to 92 (core:default) + 3 (dialog) + 14 (store) + 4 (fs) =
// 113 permissions. This is two fewer than the 115 allowed keys because fs:allow-write-file alone
// allows write_file, open and write.
TEST(MainWindowAccess, GrantExpandsTo113Permissions) {
  const auto manifests = vandrel::build_manifest_table();
  std::size_t count = 0;
  for (const char* reference : {"core:default", "dialog:default", "store:default", "fs:allow-exists",
                                "fs:allow-read-dir", "fs:allow-read-file", "fs:allow-write-file"}) {
    auto expanded = shell::acl::expand_reference(manifests, reference);
    ASSERT_TRUE(expanded.ok()) << reference;
    for (const auto& e : *expanded) {
      // No expanded permission denies a command or carries a scope. This matches the empty deny
      // and command-scope tables checked in OtherTables.
      EXPECT_TRUE(e.permission->commands_denied.empty()) << e.permission->identifier;
      EXPECT_FALSE(e.permission->scope_allow || e.permission->scope_deny) << e.permission->identifier;
    }
    count += expanded->size();
  }
  EXPECT_EQ(count, 113u);
}

TEST(MainWindowAccess, OtherTables) {
  EXPECT_TRUE(access().denied_commands.empty());
  EXPECT_TRUE(access().command_scopes.empty());
  EXPECT_FALSE(access().app_command_check);
  ASSERT_EQ(access().global_scopes.size(), 1u);
  const auto& fs = access().global_scopes.at("fs");
  EXPECT_EQ(fs.allow, (std::vector<Json>{Json{{"path", "**"}}}));
  EXPECT_TRUE(fs.deny.empty());
  // global_scope returns null for any service with no global scope, including the app-level key
  // and dialog. Only fs has one.
  EXPECT_EQ(authority().global_scope("__app-acl__"), nullptr);
  EXPECT_EQ(authority().global_scope("dialog"), nullptr);
  ASSERT_NE(authority().global_scope("fs"), nullptr);
  // All thirteen built-in manifests are held, not only the ones the grant names.
  EXPECT_EQ(authority().manifests().size(), 13u);
}

// Matching is exact and case-sensitive on both command and window. "Read_dir", "FS", "Main" and
// "main2" are all refused, so there is no case folding or prefix match. "plugin:core:window|title"
// is refused even though window|title is allowed, because keys drop "core:". "fs|read_dir" lacks
// the "plugin:" prefix. A remote origin is refused because the only entry's context is local.
// dialog ask/confirm are refused because their permissions name the command message.
TEST(RuntimeAuthority, Decisions) {
  struct Case {
    const char* command;
    const char* window;
    Origin origin;
    bool admitted;
  };
  const Origin local = Origin::local();
  const Origin remote = Origin::remote("https://example.com/index.html");
  for (const Case& c : {
           Case{"plugin:fs|read_dir", "main", local, true},
           Case{"plugin:fs|read_file", "main", local, true},
           Case{"plugin:fs|write_file", "main", local, true},
           Case{"plugin:fs|exists", "main", local, true},
           Case{"plugin:path|join", "main", local, true},
           Case{"plugin:store|load", "main", local, true},
           Case{"plugin:dialog|open", "main", local, true},
           Case{"plugin:dialog|message", "main", local, true},
           Case{"plugin:tray|new", "main", local, true},  // admitted; no tray service answers it
           Case{"plugin:dialog|confirm", "main", local, false},
           Case{"plugin:dialog|ask", "main", local, false},
           Case{"plugin:fs|remove", "main", local, false},
           Case{"plugin:fs|mkdir", "main", local, false},
           Case{"plugin:fs|read_text_file", "main", local, false},
           Case{"plugin:fs|Read_dir", "main", local, false},
           Case{"plugin:FS|read_dir", "main", local, false},
           Case{"plugin:window|set_title", "main", local, false},
           Case{"plugin:window|toggle_maximize", "main", local, false},
           Case{"plugin:core:window|title", "main", local, false},
           Case{"fs|read_dir", "main", local, false},
           Case{"plugin:fs|read_dir", "main", remote, false},
           Case{"plugin:fs|read_dir", "Main", local, false},
           Case{"plugin:fs|read_dir", "settings", local, false},
           Case{"plugin:fs|read_dir", "main2", local, false},
       }) {
    // The window label is passed as both window and web view label, so either label can match the
    // entry's "main".
    auto admitted = authority().resolve_access(c.command, c.window, c.window, c.origin);
    EXPECT_EQ(admitted.has_value(), c.admitted) << c.command << " from window " << c.window;
    if (admitted) {
      EXPECT_EQ(admitted->size(), 1u);
      // With no scoped permission in the grant, an admitted command yields an empty allow list.
      EXPECT_TRUE(authority().command_scopes(*admitted).allow.empty());
    }
  }
  // The refusal text embeds the full command key unchanged.
  EXPECT_EQ(shell::acl::not_allowed_message("plugin:fs|remove"), "Command plugin:fs|remove not allowed by ACL");
}

// request_scope combines the service's global scope with the admitted command's scopes. Here the
// command scopes are empty, so the result is just the fs global entry {"path": "**"}.
TEST(RuntimeAuthority, RequestScopeJoinsGlobalAndCommandScopes) {
  auto admitted = authority().resolve_access("plugin:fs|read_dir", "main", "main", Origin::local());
  ASSERT_TRUE(admitted);
  auto request = authority().request_scope("fs", *admitted);
  EXPECT_EQ(request.allow, (std::vector<Json>{Json{{"path", "**"}}}));
  EXPECT_TRUE(request.deny.empty());
}

// With no manifests and no resolved tables, every query finds nothing: no access, no scope and no
// app command check.
TEST(RuntimeAuthority, DefaultConstructedRefusesEverything) {
  RuntimeAuthority empty;
  EXPECT_FALSE(empty.resolve_access("plugin:fs|read_dir", "main", "main", Origin::local()));
  EXPECT_EQ(empty.global_scope("fs"), nullptr);
  EXPECT_FALSE(empty.app_command_check());
}

// The generic resolver on a small table: deny table, remote pages, web view
// labels and command scopes.
TEST(RequestSettler, GrantsWithScopesDeniesAndRemotePages) {
  shell::acl::ManifestTable t;
  // operator[] creates the "fs" manifest entry in the empty table.
  auto& m = t["fs"];
  shell::acl::add_command_permissions(m.permissions, {"read_file", "remove"});
  shell::acl::Permission scope;
  scope.identifier = "scope-docs";
  scope.scope_allow = std::vector<Json>{Json{{"path", "/docs/**"}}};
  scope.scope_deny = std::vector<Json>{Json{{"path", "/docs/secret"}}};
  shell::acl::insert(m.permissions, scope);
  // The set mixes an allow, a scoped permission and a deny. Resolving it fills all three resolved
  // tables from one reference.
  m.permission_sets["docs"] = shell::acl::make_set("docs", {"allow-read-file", "scope-docs", "deny-remove"});

  shell::acl::Grant grant;
  grant.permissions = {"fs:docs"};
  grant.windows = {"viewer-*"};
  grant.webviews = {"preview"};
  // Only remote pages matching this URL pattern qualify. Local origins never match, which is shown
  // in the next assertions.
  grant.contexts = {shell::acl::ExecutionContext::remote("https://*.tolvane.dev/**")};
  auto resolved = shell::acl::resolve_grants(t, {grant});
  ASSERT_TRUE(resolved.ok());
  // scope-docs is the only permission with a scope, so exactly one command-scope entry results.
  ASSERT_EQ(resolved->command_scopes.size(), 1u);
  ASSERT_TRUE(resolved->denied_commands.count("plugin:fs|remove"));

  // An empty manifest table is enough to answer access queries. Resolution uses the resolved
  // tables.
  RuntimeAuthority a({}, *resolved);
  const Origin page = Origin::remote("https://docs.tolvane.dev/view/1");
  // The right window but a local origin is refused: the grant's contexts are remote only.
  EXPECT_FALSE(a.resolve_access("plugin:fs|read_file", "viewer-1", "x", Origin::local()));
  // The host here is not a subdomain of the granted host. The granted text appears only in the
  // path, so the wildcard host pattern must not match it.
  EXPECT_FALSE(
      a.resolve_access("plugin:fs|read_file", "viewer-1", "x", Origin::remote("https://evil.dev/a.tolvane.dev/")));
  // Neither "other" nor "x" matches "viewer-*" or "preview".
  EXPECT_FALSE(a.resolve_access("plugin:fs|read_file", "other", "x", page));
  // Matching the web view label alone is enough, even though the window label "other" fails.
  EXPECT_TRUE(a.resolve_access("plugin:fs|read_file", "other", "preview", page));
  // A command in the deny table is refused even when window, web view and origin all match.
  EXPECT_FALSE(a.resolve_access("plugin:fs|remove", "viewer-1", "preview", page));
  auto admitted = a.resolve_access("plugin:fs|read_file", "viewer-1", "x", page);
  ASSERT_TRUE(admitted);
  auto scopes = a.command_scopes(*admitted);
  // The command's scopes come back as the scope-docs allow and deny entries, unchanged.
  EXPECT_EQ(scopes.allow, (std::vector<Json>{Json{{"path", "/docs/**"}}}));
  EXPECT_EQ(scopes.deny, (std::vector<Json>{Json{{"path", "/docs/secret"}}}));
}

}  // namespace
