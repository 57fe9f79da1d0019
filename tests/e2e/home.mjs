// The program's temporary home: HOME and the XDG folders, its settings file,
// and the environment it runs with.

import { mkdirSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { APP_ID } from "./paths.mjs";
import { MARK, makeTempDir } from "./processes.mjs";

// A temporary home with the XDG folders; `settings` (an object) is written
// as the settings file's "settings" record before the program starts.
export function makeHome({ settings, settingsFileText } = {}) {
  const home = makeTempDir("vandrel-e2e-");
  const dirs = {
    home,
    data: join(home, ".local/share"),
    config: join(home, ".config"),
    cache: join(home, ".cache"),
    // The program's own temporary folder: what it (or the web view) leaves
    // there goes with the home.
    tmp: join(home, "tmp"),
  };
  for (const d of [dirs.data, dirs.config, dirs.cache, dirs.tmp])
    mkdirSync(d, { recursive: true });
  dirs.appData = join(dirs.data, APP_ID);
  dirs.settingsFile = join(dirs.appData, "settings.json");
  if (settings !== undefined || settingsFileText !== undefined) {
    mkdirSync(dirs.appData, { recursive: true });
    writeFileSync(
      dirs.settingsFile,
      settingsFileText ?? JSON.stringify({ settings }, null, 2),
    );
  }
  return dirs;
}

export function readSettingsFile(dirs) {
  return existsSync(dirs.settingsFile)
    ? readFileSync(dirs.settingsFile, "utf8")
    : null;
}

// The environment of a program run with the home `dirs`.
export function environmentFor(dirs) {
  return {
    ...process.env,
    [MARK]: dirs.home,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    TMPDIR: dirs.tmp,
    // Natural sorting and collation follow the locale: pin one.
    LANG: "en_US.UTF-8",
    LC_ALL: "",
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
  };
}
