// The page's requests, its own fetches and its navigations, from inside the real web view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  existsSync,
  readFileSync,
  writeFileSync,
  mkdirSync,
  rmSync,
} from "node:fs";
import { join } from "node:path";
import { createServer } from "node:http";
import { launch, makeHome, makeTempDir } from "./harness.mjs";

let session;
let folder;

before(async () => {
  folder = makeTempDir();
  // A destination is set, so the page goes straight to the photo folder picker;
  // the requests below don't need any of its screens.
  session = await launch({ dirs: makeHome() });
});

after(async () => {
  await session?.close();
  rmSync(folder, { recursive: true, force: true });
});

test("file, path and store requests answer the page", async () => {
  writeFileSync(join(folder, "a.jpg"), "jpeg bytes");
  mkdirSync(join(folder, "sub.jpg"));
  const out = await session.evaluate(
    `async (folder) => {
      const invoke = window.__shell.invoke;
      const target = await invoke("plugin:path|join", { paths: [folder, "out é.bin"] });
      const bytes = new Uint8Array([0, 1, 2, 250, 255]);
      const written = await invoke("plugin:fs|write_file", bytes, {
        headers: { path: encodeURIComponent(target), options: "{}" },
      });
      const back = new Uint8Array(await invoke("plugin:fs|read_file", { path: target }));
      const entries = await invoke("plugin:fs|read_dir", { path: folder });
      const exists = await invoke("plugin:fs|exists", { path: target });
      const missing = await invoke("plugin:fs|exists", { path: folder + "/nope/x.jpg" });
      const rid = await invoke("plugin:store|load", { path: "settings.json", options: { autoSave: false } });
      const again = await invoke("plugin:store|load", { path: "settings.json", options: { autoSave: false } });
      const fresh = await invoke("plugin:store|get", { rid, key: "settings" });
      await invoke("plugin:store|set", { rid, key: "settings", value: { renameRule: "first-word", destinationDir: folder } });
      await invoke("plugin:store|save", { rid });
      const stored = await invoke("plugin:store|get", { rid, key: "settings" });
      let refused;
      try { await invoke("plugin:fs|remove", { path: target }); } catch (e) { refused = e; }
      let noFolder;
      try {
        await invoke("plugin:fs|write_file", new Uint8Array([1]), { headers: { path: encodeURIComponent(folder + "/none/x.jpg") } });
      } catch (e) { noFolder = e; }
      // Member order as the page sees it (the driver's own serialisation may reorder).
      const memberOrders = entries.map((e) => Object.keys(e).join(","));
      return { target, written, back: Array.from(back), entries, memberOrders, exists, missing, rid, again, fresh, stored, refused, noFolder };
    }`,
    folder,
  );
  assert.equal(out.target, join(folder, "out é.bin"));
  assert.equal(out.written, null);
  assert.deepEqual(out.back, [0, 1, 2, 250, 255]);
  assert.deepEqual(
    out.memberOrders,
    out.entries.map(() => "name,isDirectory,isFile,isSymlink"),
  );
  assert.deepEqual(
    out.entries.find((e) => e.name === "sub.jpg"),
    { name: "sub.jpg", isDirectory: true, isFile: false, isSymlink: false },
  );
  assert.equal(out.exists, true);
  assert.equal(out.missing, false);
  assert.equal(out.again, out.rid);
  assert.deepEqual(out.fresh, [null, false]);
  assert.deepEqual(out.stored, [
    { renameRule: "first-word", destinationDir: folder },
    true,
  ]);
  assert.equal(out.refused, "Command plugin:fs|remove not allowed by ACL");
  assert.match(
    out.noFolder,
    /^failed to open file at path: .*\/none\/x\.jpg with error: /,
  );
  assert.equal(
    readFileSync(session.dirs.settingsFile, "utf8"),
    `{\n  "settings": {\n    "destinationDir": ${JSON.stringify(folder)},\n    "renameRule": "first-word"\n  }\n}`,
  );
});

test("requests in flight settle each by its own answer", async () => {
  const out = await session.evaluate(`async () => {
    const calls = [];
    for (let i = 0; i < 100; i++) calls.push(window.__shell.invoke("plugin:path|join", { paths: ["/n", String(i)] }));
    calls.push(window.__shell.invoke("plugin:fs|mkdir", { path: "/tmp/x" }).catch((e) => "refused: " + e));
    return Promise.all(calls);
  }`);
  assert.equal(out.length, 101);
  out.slice(0, 100).forEach((v, i) => assert.equal(v, "/n/" + i));
  assert.equal(out[100], "refused: Command plugin:fs|mkdir not allowed by ACL");
});

test("the page's own origin answers from the embedded assets", async () => {
  const out = await session.evaluate(`async () => {
    const get = async (p) => {
      const r = await fetch(p);
      const body = new Uint8Array(await r.arrayBuffer());
      return { status: r.status, type: r.headers.get("content-type"), size: body.length, head: Array.from(body.slice(0, 4)),
               text: new TextDecoder().decode(body.slice(0, 64)) };
    };
    return {
      root: await get("/"),
      index: await get("/index.html?x=1#top"),
      version: await get("/_app/version.json/"),
      missingScript: await get("/_app/immutable/nodes/nope.js"),
      wasm: await get("/mediapipe/wasm/vision_wasm_internal.wasm"),
      model: await get("/mediapipe/blaze_face_short_range.tflite"),
      favicon: await get("/favicon.png"),
      outside: await fetch("http://127.0.0.1:9/").then(() => "loaded", () => "blocked"),
    };
  }`);
  assert.equal(out.root.type, "text/html");
  assert.equal(out.index.size, out.root.size);
  assert.match(out.root.text, /^<!doctype html>/i);
  assert.equal(out.version.type, "application/json");
  assert.match(out.version.text, /^\{"version":"\d+"\}/);
  // A script that isn't there gets the page shell, recognised as HTML.
  assert.equal(out.missingScript.status, 200);
  assert.equal(out.missingScript.type, "text/html");
  assert.equal(out.missingScript.size, out.root.size);
  assert.equal(out.wasm.type, "application/wasm");
  assert.deepEqual(out.wasm.head, [0, 0x61, 0x73, 0x6d]);
  assert.equal(out.model.type, "text/html");
  assert.equal(out.favicon.type, "image/png");
  assert.equal(out.outside, "blocked");
});

test("a frame of another origin inside the page is refused, even with the run's key", async () => {
  const fromFrame = join(folder, "from-frame.bin");
  const fromPage = join(folder, "from-page.bin");
  // One write request with the run's key, as script text; __KEY__ and
  // __PATH__ are filled in by the page.
  const write = `fetch("ipc://localhost/plugin%3Afs%7Cwrite_file", { method: "POST", body: new Uint8Array([1, 2, 3]),
    headers: { "Content-Type": "application/octet-stream", "Shell-Invoke-Key": __KEY__, path: __PATH__ } })`;
  const out = await session.evaluate(
    `async (write, fromPage, fromFrame) => {
      // The key, taken from a request of the bridge.
      let key;
      const realFetch = window.fetch;
      window.fetch = (url, init) => { key = new Headers(init.headers).get("Shell-Invoke-Key"); return realFetch(url, init); };
      try { await window.__shell.invoke("plugin:path|join", { paths: ["/a", "b"] }); } finally { window.fetch = realFetch; }
      const request = (path) => write.replace("__KEY__", JSON.stringify(key)).replace("__PATH__", JSON.stringify(encodeURIComponent(path)));
      // The page itself: written.
      const page = await (0, eval)(request(fromPage)).then((r) => r.headers.get("Shell-Status"));
      // A data: frame (origin "null") inside the page sends the same.
      const answered = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data), { once: true }));
      const frame = document.createElement("iframe");
      frame.src = "data:text/html," + encodeURIComponent("<script>" + request(fromFrame) +
        ".then(() => parent.postMessage('answered', '*'), () => parent.postMessage('settled', '*'));</" + "script>");
      document.body.appendChild(frame);
      const frameOutcome = await Promise.race([answered, new Promise((r) => setTimeout(() => r("no word from the frame"), 10000))]);
      frame.remove();
      return { page, frameOutcome };
    }`,
    write,
    fromPage,
    fromFrame,
  );
  assert.equal(out.page, "ok");
  assert.deepEqual([...readFileSync(fromPage)], [1, 2, 3]);
  // Its request reached the endpoint and was answered (a refusal it may not read).
  assert.notEqual(out.frameOutcome, "no word from the frame");
  assert.equal(
    existsSync(fromFrame),
    false,
    "the frame's request wrote its file",
  );
});

test("the page cannot be sent to another address: it stays, and nothing is fetched", async () => {
  // A server on this machine that counts what reaches it.
  let reached = 0;
  const server = createServer((request, response) => {
    reached += 1;
    response.end("<p>away</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const away = `http://127.0.0.1:${server.address().port}/away`;
  // Each starts a navigation of the main frame, or of a frame in the page, to
  // `away`. (A new window is never made: the engine's pop-up rule refuses
  // window.open without a click.)
  const ways = {
    "a link": `(away) => { const a = document.createElement("a"); a.href = away; document.body.append(a); a.click(); a.remove(); }`,
    "a location assignment": `(away) => { location.href = away; }`,
    "a form": `(away) => { const f = document.createElement("form"); f.action = away; document.body.append(f); f.submit(); f.remove(); }`,
    "a frame": `(away) => { const f = document.createElement("iframe"); f.src = away; document.body.append(f); }`,
  };
  try {
    await session.execute(`window.__firstDocument = true;`);
    for (const [way, start] of Object.entries(ways)) {
      const out = await session.evaluate(
        `async (away) => {
          // A navigation the program lets through unloads the page (or the
          // frame) first and ends the page's requests in flight; one it
          // refuses leaves no sign.
          let unloading = false;
          const note = () => { unloading = true; };
          window.addEventListener("beforeunload", note);
          (${start})(away);
          const frame = document.querySelector("iframe");
          frame?.contentWindow.addEventListener("beforeunload", note);
          // A scheduled navigation starts after this task. The program
          // decides on a navigation as soon as it is asked, so its answer to
          // a request sent after that comes after the decision.
          await new Promise((resolve) => setTimeout(resolve, 0));
          const answer = await window.__shell.invoke("plugin:path|join", { paths: ["/a", "b"] }).catch(String);
          window.removeEventListener("beforeunload", note);
          let framed = null;
          if (frame) {
            try { framed = frame.contentWindow.location.href; } catch { framed = "another origin"; }
            frame.remove();
          }
          return { address: location.href, unloading, framed, answer };
        }`,
        away,
      );
      assert.deepEqual(
        out,
        {
          address: "app://localhost/",
          unloading: false,
          framed: way === "a frame" ? "about:blank" : null,
          answer: "/a/b",
        },
        way,
      );
    }
    assert.equal(await session.execute("return window.__firstDocument;"), true);
    assert.equal(
      await session.execute("return location.href;"),
      "app://localhost/",
    );
  } finally {
    server.close();
  }
  assert.equal(reached, 0);
});
