// The memory of a process and everything it started, read from /proc: the
// benchmarks sum it over the program's main, web and network processes.
import { readdirSync, readFileSync } from "node:fs";

/** `pid` and all its descendants. */
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const tree = [];
  const walk = (p) => {
    tree.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return tree;
}

/** RSS and PSS in KiB, per process name. */
export function memoryOf(pids) {
  const byName = {};
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const field = (key) =>
        Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
      byName[name] = { rss: field("Rss"), pss: field("Pss") };
    } catch {}
  }
  return byName;
}
