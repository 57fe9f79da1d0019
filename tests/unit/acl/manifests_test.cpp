// The thirteen built-in manifests: orders, counts and the departures from
// the naming rule.

#include "context/permissions/manifest_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "shell/acl/naming.h"
#include "shell/acl/reference.h"
#include "shell/acl/resolver.h"

namespace {

using shell::Json;
using shell::acl::Manifest;
using shell::acl::ManifestTable;
using shell::acl::Permission;
using Strings = std::vector<std::string>;

// Built once and shared by all tests in the file.
const ManifestTable& table() {
  static const ManifestTable t = vandrel::build_manifest_table();
  return t;
}

// Both helpers use at(), so they serve only keys the test expects to be present.
const Manifest& manifest(const std::string& key) { return table().at(key); }
const Permission& permission(const std::string& key, const std::string& id) { return manifest(key).permissions.at(id); }

// Collects keys in the map's iteration order, so comparing against a literal list checks order as
// well as contents.
template <typename Map>
Strings keys(const Map& map) {
  Strings out;
  for (const auto& [key, value] : map) out.push_back(key);
  return out;
}

// Each scope entry must be an object with exactly one member, "path". A malformed entry is
// reported with its JSON dump.
Strings paths(const std::vector<Json>& entries) {
  Strings out;
  for (const auto& e : entries) {
    EXPECT_TRUE(e.is_object() && e.size() == 1 && e.contains("path")) << e.dump();
    out.push_back(e.at("path").get<std::string>());
  }
  return out;
}

// Keys compare byte by byte as unsigned values, and a key that is a prefix of another sorts first.
// "allow-emit" precedes "allow-emit-to". '-' (0x2D) sorts below 'a', so "allow-listen" precedes
// "allowa". The byte 0xC3 is above 'z' (0x7A), so the last key sorts after "allowz"; under signed
// char comparison it would come first.
TEST(KeyOrder, UnsignedBytesShorterKeyFirst) {
  shell::acl::KeyMap<int> map{{"allow-listen", 0}, {"allow-emit-to", 0}, {"allow-emit", 0},
                              {"allowa", 0},       {"allow\xC3\xA9", 0}, {"allowz", 0}};
  EXPECT_EQ(keys(map), (Strings{"allow-emit", "allow-emit-to", "allow-listen", "allowa", "allowz", "allow\xC3\xA9"}));
}

TEST(ManifestTable, ThirteenKeysInOrder) {
  // "core" precedes "core:app" by the prefix rule.
  EXPECT_EQ(keys(table()),
            (Strings{"core", "core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                     "core:tray", "core:webview", "core:window", "dialog", "fs", "store"}));
}

// The default set lives in default_set, never among the named sets. Its description is an empty
// string rather than absent. Only fs has named sets.
TEST(ManifestTable, Counts) {
  std::size_t permissions = 0;
  for (const auto& [key, m] : table()) {
    permissions += m.permissions.size();
    EXPECT_FALSE(m.global_scope_schema.has_value()) << key;
    ASSERT_TRUE(m.default_set.has_value()) << key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.permission_sets.count("default"), 0u) << key;
    if (key != "fs") {
      EXPECT_TRUE(m.permission_sets.empty()) << key;
    }
  }
  // Per-manifest counts from the rows below: 0+30+8+10+44+16+2+24+36+156+10+140+28 = 504.
  EXPECT_EQ(permissions, 504u);

  struct Row {
    const char* key;
    std::size_t permissions;
    std::size_t defaults;
  };
  // core owns no permissions; its nine defaults are other manifests' default sets. The other core
  // defaults add up to 8+4+5+22+8+1+12+4+28 = 92, the size core:default expands to.
  for (const Row& r : {Row{"core", 0, 9}, Row{"core:app", 30, 8}, Row{"core:event", 8, 4}, Row{"core:image", 10, 5},
                       Row{"core:menu", 44, 22}, Row{"core:path", 16, 8}, Row{"core:resources", 2, 1},
                       Row{"core:tray", 24, 12}, Row{"core:webview", 36, 4}, Row{"core:window", 156, 28},
                       Row{"dialog", 10, 3}, Row{"fs", 140, 3}, Row{"store", 28, 14}}) {
    EXPECT_EQ(manifest(r.key).permissions.size(), r.permissions) << r.key;
    EXPECT_EQ(manifest(r.key).default_set->permissions.size(), r.defaults) << r.key;
  }
  EXPECT_EQ(manifest("fs").permission_sets.size(), 151u);

  // Only fs permissions carry scope entries, 145 path entries in all.
  std::size_t scope_entries = 0;
  for (const auto& [id, p] : manifest("fs").permissions) {
    if (p.scope_allow) scope_entries += p.scope_allow->size();
  }
  EXPECT_EQ(scope_entries, 145u);
}

TEST(ManifestTable, NamingRuleOutsideTheDepartures) {
  // Every record outside dialog and fs: "allow-"/"deny-" + one command, nothing optional set.
  for (const auto& [key, m] : table()) {
    if (key == "dialog" || key == "fs") continue;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // rfind at position 0 is a prefix test. Any id not starting with "allow-" is checked as a
      // deny record.
      const bool allow = id.rfind("allow-", 0) == 0;
      const auto& named = allow ? p.commands_allowed : p.commands_denied;
      const auto& other = allow ? p.commands_denied : p.commands_allowed;
      ASSERT_EQ(named.size(), 1u) << key << " " << id;
      EXPECT_TRUE(other.empty()) << key << " " << id;
      // permission_word turns a command into its identifier form, e.g. read_dir into the read-dir
      // of "allow-read-dir".
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + shell::acl::permission_word(named[0]));
      EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version) << key << " " << id;
    }
  }
}

TEST(ManifestTable, CorePermissionMapOrders) {
  // Every allow- id sorts before every deny- id because 'a' < 'd'. "allow-emit" precedes
  // "allow-emit-to" by the prefix rule.
  EXPECT_EQ(keys(manifest("core:event").permissions),
            (Strings{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten", "deny-emit", "deny-emit-to",
                     "deny-listen", "deny-unlisten"}));
  Strings tray = keys(manifest("core:tray").permissions);
  auto at = [&](const std::string& id) { return std::find(tray.begin(), tray.end(), id) - tray.begin(); };
  // "set-icon" is a prefix of the next id. "-as-" precedes "-with-" ('a' < 'w'), and "set-icon"
  // precedes "set-menu" ('i' < 'm').
  EXPECT_LT(at("allow-set-icon"), at("allow-set-icon-as-template"));
  EXPECT_LT(at("allow-set-icon-as-template"), at("allow-set-icon-with-as-template"));
  EXPECT_LT(at("allow-set-icon-with-as-template"), at("allow-set-menu"));
  EXPECT_EQ(keys(manifest("core:resources").permissions), (Strings{"allow-close", "deny-close"}));

  Strings window = keys(manifest("core:window").permissions);
  auto w = [&](const std::string& id) { return std::find(window.begin(), window.end(), id) - window.begin(); };
  // At the fourth character of "max-" versus "maxi", '-' (0x2D) < 'i', so the shorter word sorts
  // first.
  EXPECT_LT(w("allow-set-max-size"), w("allow-set-maximizable"));
  EXPECT_LT(w("allow-set-size"), w("allow-set-size-constraints"));
  EXPECT_LT(w("allow-unminimize"), w("deny-activity-name"));
  EXPECT_EQ(permission("core:window", "allow-set-visible-on-all-workspaces").commands_allowed,
            Strings{"set_visible_on_all_workspaces"});
  // Neither this permission nor its command exists in the window manifest.
  EXPECT_EQ(manifest("core:window").permissions.count("allow-create-webview-window"), 0u);
  EXPECT_EQ(permission("core:webview", "deny-print").commands_denied, Strings{"print"});
}

// Default-set members stay in the order written, not key order. For example, core:event lists
// listen before emit.
TEST(ManifestTable, DefaultSetsKeepTheirWrittenOrder) {
  // core's members are full references carrying a manifest prefix. The other sets name bare
  // identifiers within their own manifest.
  EXPECT_EQ(manifest("core").default_set->permissions,
            (Strings{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                     "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                     "core:tray:default"}));
  EXPECT_EQ(manifest("core:app").default_set->permissions,
            (Strings{"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
                     "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifest("core:event").default_set->permissions,
            (Strings{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(manifest("core:webview").default_set->permissions,
            (Strings{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                     "allow-internal-toggle-devtools"}));
  EXPECT_EQ(manifest("dialog").default_set->permissions, (Strings{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(manifest("store").default_set->permissions.front(), "allow-load");
  EXPECT_EQ(manifest("store").default_set->permissions.back(), "allow-save");
  EXPECT_EQ(manifest("fs").default_set->permissions,
            (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  const auto& window = manifest("core:window").default_set->permissions;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  // toggle_maximize and set_title are absent from the window default, which is why the main window
  // refuses those commands.
  EXPECT_EQ(std::count(window.begin(), window.end(), "allow-toggle-maximize"), 0);
  EXPECT_EQ(std::count(window.begin(), window.end(), "allow-set-title"), 0);
  // A permission can exist without being in the default set. app_hide is defined but not granted
  // through core:default.
  EXPECT_TRUE(manifest("core:app").permissions.count("allow-app-hide"));
}

TEST(ManifestTable, EveryReferenceNamesSomething) {
  for (const auto& [key, m] : table()) {
    // Every manifest has a default set (asserted in Counts), so dereferencing it is valid here.
    std::vector<const shell::acl::PermissionSet*> sets{&*m.default_set};
    for (const auto& [id, s] : m.permission_sets) sets.push_back(&s);
    for (const auto* s : sets) {
      for (const auto& member : s->permissions) {
        // The owning manifest key is the fallback, so a bare member such as "allow-open" resolves
        // inside its own manifest. A monostate result means nothing was found.
        auto target = shell::acl::find_reference(table(), shell::acl::split_reference(member, key));
        EXPECT_FALSE(std::holds_alternative<std::monostate>(target)) << key << " " << s->identifier << " " << member;
      }
    }
  }
}

// The split happens at the last colon: "core:path:default" gives manifest "core:path" and id
// "default". With no colon, the naming argument supplies the manifest.
TEST(References, SplitAtTheLastColon) {
  struct Case {
    const char* reference;
    const char* naming;
    const char* manifest;
    const char* identifier;
  };
  for (const Case& c :
       {Case{"core:path:default", "", "core:path", "default"}, Case{"core:default", "", "core", "default"},
        Case{"fs:allow-exists", "", "fs", "allow-exists"}, Case{"allow-open", "dialog", "dialog", "allow-open"}}) {
    auto ref = shell::acl::split_reference(c.reference, c.naming);
    EXPECT_EQ(ref.manifest, c.manifest) << c.reference;
    EXPECT_EQ(ref.identifier, c.identifier) << c.reference;
  }
  auto path_default = shell::acl::find_reference(table(), shell::acl::split_reference("core:path:default", ""));
  ASSERT_TRUE(std::holds_alternative<const shell::acl::PermissionSet*>(path_default));
  // The found sets match the default counts in Counts: 8 for core:path and 9 for core.
  EXPECT_EQ(std::get<const shell::acl::PermissionSet*>(path_default)->permissions.size(), 8u);
  auto core_default = shell::acl::find_reference(table(), shell::acl::split_reference("core:default", ""));
  ASSERT_TRUE(std::holds_alternative<const shell::acl::PermissionSet*>(core_default));
  EXPECT_EQ(std::get<const shell::acl::PermissionSet*>(core_default)->permissions.size(), 9u);
  // Keys carry no manifest prefix.
  EXPECT_EQ(manifest("fs").permissions.count("fs:allow-exists"), 0u);
  EXPECT_EQ(manifest("fs").permission_sets.count("fs:allow-app-meta"), 0u);
}

// The ask and confirm permissions name the command message, not a command of their own. So
// granting them admits only "plugin:dialog|message".
TEST(DialogManifest, AskAndConfirmNameMessage) {
  EXPECT_EQ(keys(manifest("dialog").permissions),
            (Strings{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save", "deny-ask",
                     "deny-confirm", "deny-message", "deny-open", "deny-save"}));
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
    EXPECT_EQ(permission("dialog", id).commands_allowed, Strings{"message"}) << id;
    EXPECT_TRUE(permission("dialog", id).commands_denied.empty()) << id;
  }
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"}) {
    EXPECT_EQ(permission("dialog", id).commands_denied, Strings{"message"}) << id;
  }
}

// fs ids follow the byte order: "allow-write-text-file" < "create-…" < "deny-copy-file" by first
// letter.
TEST(FsManifest, PermissionMapOrder) {
  Strings ids = keys(manifest("fs").permissions);
  EXPECT_EQ(ids.front(), "allow-copy-file");
  EXPECT_EQ(ids.back(), "write-files");
  auto at = [&](const std::string& id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    EXPECT_NE(it, ids.end()) << id;
    return it - ids.begin();
  };
  EXPECT_LT(at("allow-read-text-file-lines"), at("allow-read-text-file-lines-next"));
  EXPECT_LT(at("allow-write-text-file"), at("create-app-specific-dirs"));
  EXPECT_LT(at("create-app-specific-dirs"), at("deny-copy-file"));
  // "watch" < "webview" ('a' < 'e') and "webview" < "write" ('e' < 'r'), so these ids are
  // adjacent.
  EXPECT_EQ(at("deny-webview-data-linux"), at("deny-watch") + 1);
  EXPECT_EQ(at("deny-webview-data-windows"), at("deny-watch") + 2);
  EXPECT_EQ(at("deny-write"), at("deny-watch") + 3);
  EXPECT_LT(at("read-meta"), at("scope"));
  // "scope" sorts before its extensions by the prefix rule. "scope-app-recursive" precedes
  // "scope-appcache" because '-' < 'c'.
  EXPECT_EQ(at("scope-app"), at("scope") + 1);
  EXPECT_EQ(at("scope-app-index"), at("scope") + 2);
  EXPECT_EQ(at("scope-app-recursive"), at("scope") + 3);
  EXPECT_EQ(at("scope-appcache"), at("scope") + 4);
  EXPECT_EQ(at("write-all"), at("scope-video-recursive") + 1);
}

// Each of the 27 commands has a deny record naming exactly that command. Allow records follow the
// same rule except the two departures checked in Departures.
TEST(FsManifest, SingleCommandPermissions) {
  const Strings commands{"copy_file",
                         "create",
                         "exists",
                         "fstat",
                         "ftruncate",
                         "lstat",
                         "mkdir",
                         "open",
                         "read",
                         "read_dir",
                         "read_file",
                         "read_text_file",
                         "read_text_file_lines",
                         "read_text_file_lines_next",
                         "remove",
                         "rename",
                         "seek",
                         "size",
                         "start_accessing_security_scoped_resource",
                         "stat",
                         "stop_accessing_security_scoped_resource",
                         "truncate",
                         "unwatch",
                         "watch",
                         "write",
                         "write_file",
                         "write_text_file"};
  for (const auto& c : commands) {
    const std::string word = shell::acl::permission_word(c);
    EXPECT_EQ(permission("fs", "deny-" + word).commands_denied, Strings{c}) << c;
    EXPECT_TRUE(permission("fs", "deny-" + word).commands_allowed.empty()) << c;
    if (c != "read_text_file_lines" && c != "write_file") {
      EXPECT_EQ(permission("fs", "allow-" + word).commands_allowed, Strings{c}) << c;
    }
  }
  std::map<std::string, int> kinds;
  for (const auto& [id, p] : manifest("fs").permissions) {
    // The kind is the text before the first '-'. For "scope", find returns npos and the whole id
    // is the kind, so the scope count of 76 includes it.
    kinds[id.substr(0, id.find('-'))]++;
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{
                       {"allow", 27}, {"create", 1}, {"deny", 29}, {"read", 5}, {"scope", 76}, {"write", 2}}));
}

TEST(FsManifest, Departures) {
  // Only the allow record grows beyond its own command; the matching deny names write_file alone.
  EXPECT_EQ(permission("fs", "allow-write-file").commands_allowed, (Strings{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "deny-write-file").commands_denied, Strings{"write_file"});
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").commands_allowed,
            (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(permission("fs", "deny-read-text-file-lines").commands_denied, Strings{"read_text_file_lines"});
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines-next").commands_allowed, Strings{"read_text_file_lines_next"});
  // The command list holds the string "scope-app-index" as given, and the record has no scope of
  // its own.
  EXPECT_EQ(permission("fs", "create-app-specific-dirs").commands_allowed, (Strings{"mkdir", "scope-app-index"}));
  EXPECT_FALSE(permission("fs", "create-app-specific-dirs").scope_allow);
  EXPECT_EQ(permission("fs", "read-app-specific-dirs-recursive").commands_allowed.back(), "scope-app-recursive");
  EXPECT_EQ(permission("fs", "read-all").commands_allowed.size(), 14u);
  EXPECT_EQ(permission("fs", "read-files").commands_allowed.size(), 11u);
  EXPECT_EQ(permission("fs", "write-all").commands_allowed.front(), "mkdir");
  EXPECT_EQ(permission("fs", "write-files").commands_allowed.front(), "create");
  EXPECT_EQ(permission("fs", "read-meta").commands_allowed,
            (Strings{"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  // Nothing at all, and absent rather than empty.
  for (const char* id : {"deny-webview-data-linux", "deny-webview-data-windows", "scope"}) {
    const Permission& p = permission("fs", id);
    EXPECT_TRUE(p.commands_allowed.empty() && p.commands_denied.empty()) << id;
    EXPECT_FALSE(p.scope_allow.has_value()) << id;
    EXPECT_FALSE(p.scope_deny.has_value()) << id;
  }
  EXPECT_FALSE(permission("fs", "allow-exists").scope_allow.has_value());
}

TEST(FsManifest, ScopePermissions) {
  struct Case {
    const char* id;
    Strings entries;
  };
  // Entries compare in written order, through paths(), which also checks each entry's shape.
  for (const Case& c : {
           Case{"scope-app",
                {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
                 "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
           Case{"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
           Case{"scope-app-recursive",
                {"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**",
                 "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}},
           Case{"scope-desktop", {"$DESKTOP", "$DESKTOP/*"}},
           Case{"scope-desktop-index", {"$DESKTOP"}},
           Case{"scope-desktop-recursive", {"$DESKTOP", "$DESKTOP/**"}},
           Case{"scope-exe-index", {"$EXE"}},
           Case{"scope-temp", {"$TEMP", "$TEMP/*"}},
           Case{"scope-log-recursive", {"$LOG", "$LOG/**"}},
       }) {
    const Permission& p = permission("fs", c.id);
    ASSERT_TRUE(p.scope_allow.has_value()) << c.id;
    EXPECT_EQ(paths(*p.scope_allow), c.entries) << c.id;
    EXPECT_TRUE(p.commands_allowed.empty() && p.commands_denied.empty()) << c.id;
    EXPECT_FALSE(p.scope_deny.has_value()) << c.id;
  }
  std::set<std::string> variables;
  for (const auto& [id, p] : manifest("fs").permissions) {
    // Every permission whose id starts with "scope-" has a scope, and nothing else does. The bare
    // "scope" record has none.
    EXPECT_EQ(p.scope_allow.has_value(), id.rfind("scope-", 0) == 0) << id;
    if (!p.scope_allow) continue;
    for (const auto& path : paths(*p.scope_allow)) variables.insert(path.substr(0, path.find('/')));
  }
  EXPECT_EQ(variables.size(), 24u);
}

TEST(FsManifest, PermissionSets) {
  const auto& sets = manifest("fs").permission_sets;
  Strings ids = keys(sets);
  EXPECT_EQ(ids.front(), "allow-app-meta");
  EXPECT_EQ(ids.back(), "deny-default");
  auto at = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // '-' < 'c' places "allow-app-…" before "allow-appcache-…". "temp-" precedes "templ…" the same
  // way.
  EXPECT_EQ(at("allow-appcache-meta"), at("allow-app-write-recursive") + 1);
  EXPECT_EQ(at("allow-template-meta"), at("allow-temp-write-recursive") + 1);

  struct Case {
    const char* id;
    Strings members;
  };
  for (const Case& c :
       {Case{"allow-app-meta", {"read-meta", "scope-app-index"}}, Case{"allow-app-read", {"read-all", "scope-app"}},
        Case{"allow-video-write-recursive", {"write-all", "scope-video-recursive"}},
        Case{"allow-desktop-write", {"write-all", "scope-desktop"}},
        Case{"allow-desktop-meta-recursive", {"read-meta", "scope-desktop-recursive"}},
        Case{"allow-temp-read", {"read-all", "scope-temp"}}, Case{"allow-log-meta", {"read-meta", "scope-log-index"}},
        Case{"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}}}) {
    ASSERT_TRUE(sets.count(c.id)) << c.id;
    EXPECT_EQ(sets.at(c.id).permissions, c.members) << c.id;
    EXPECT_EQ(sets.at(c.id).description, "") << c.id;
  }
  // All 151 named sets have two members, and no set id matches a permission id. The 78 distinct
  // members exclude deny-default's pair.
  std::set<std::string> named;
  for (const auto& [id, s] : sets) {
    EXPECT_EQ(s.permissions.size(), 2u) << id;
    EXPECT_EQ(manifest("fs").permissions.count(id), 0u) << id;
    if (id != "deny-default") named.insert(s.permissions.begin(), s.permissions.end());
  }
  EXPECT_EQ(named.size(), 78u);
}

TEST(Expansion, DefaultSetsExpandToTheirAllowPermissions) {
  auto dialog = shell::acl::expand_reference(table(), "dialog:default");
  ASSERT_TRUE(dialog.ok());
  Strings commands;
  // Commands are gathered in set order, so the result follows the set's written order: message,
  // save, open.
  for (const auto& e : *dialog)
    commands.insert(commands.end(), e.permission->commands_allowed.begin(), e.permission->commands_allowed.end());
  EXPECT_EQ(commands, (Strings{"message", "save", "open"}));

  auto core = shell::acl::expand_reference(table(), "core:default");
  ASSERT_TRUE(core.ok());
  // Nested default sets flatten into 92 permissions.
  EXPECT_EQ(core->size(), 92u);

  auto ask = shell::acl::expand_reference(table(), "dialog:allow-ask");
  ASSERT_TRUE(ask.ok());
  EXPECT_EQ(ask->at(0).permission->commands_allowed, Strings{"message"});

  // An unknown identifier or an unknown manifest makes expansion fail instead of returning an
  // empty list.
  EXPECT_FALSE(shell::acl::expand_reference(table(), "dialog:allow-nothing").ok());
  EXPECT_FALSE(shell::acl::expand_reference(table(), "nosuch:default").ok());
}

// a contains b and b contains x:a. Expansion must report failure for this cycle instead of
// expanding without end.
TEST(Expansion, ASetContainingItselfIsAnError) {
  ManifestTable t;
  t["x"].permission_sets["a"] = shell::acl::make_set("a", {"b"});
  t["x"].permission_sets["b"] = shell::acl::make_set("b", {"x:a"});
  EXPECT_FALSE(shell::acl::expand_reference(t, "x:a").ok());
}

}  // namespace
