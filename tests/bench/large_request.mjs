// A small request beside a large one, measured inside the real web view: the
// page sends one request whose argument record is 16 MB of JSON (8 million
// numbers, as a page could send by mistake), then small requests one after
// another until the large one is answered. Target: no small request waits
// for the large one's parse, so the slowest of them is no slower than beside
// a large request refused before its parse (which costs only the engine's
// transport of its body), however long the parse takes.
// Run by hand after a build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node tests/bench/large_request.mjs
// LARGE_NUMBERS=N changes the size (default 8000000, two bytes each).
import { launch } from "../e2e/harness.mjs";

const numbers = Number(process.env.LARGE_NUMBERS ?? 8_000_000);
const session = await launch();
try {
  const r = await session.evaluate(
    `async (numbers) => {
      const invoke = window.__shell.invoke;
      const small = () => invoke("plugin:path|join", { paths: ["/a", "b"] });
      const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const idle = [];
      for (let i = 0; i < 100; i++) {
        const t = performance.now();
        await small();
        idle.push(performance.now() - t);
      }
      const pad = new Array(numbers).fill(1);
      // Small requests one after another until \`command\`'s large request is
      // answered, three times.
      const beside = async (command) => {
        const rounds = [];
        for (let k = 0; k < 3; k++) {
          const start = performance.now();
          let large = 0;
          const pending = invoke(command, { paths: ["/a", "b"], pad }).then(
            () => (large = performance.now() - start),
            () => (large = performance.now() - start),
          );
          const times = [];
          while (!large) {
            const t = performance.now();
            await small();
            times.push(performance.now() - t);
          }
          await pending;
          rounds.push({ large, slowest: Math.max(...times), count: times.length });
        }
        return rounds;
      };
      // Refused before its parse: what the transport of 16 MB costs alone.
      const transport = await beside("plugin:fs|remove");
      const rounds = await beside("plugin:path|join");
      return { idle: median(idle), transport, rounds };
    }`,
    numbers,
  );
  console.log(`idle small round trip: median ${r.idle.toFixed(2)} ms`);
  const mb = ((numbers * 2) / 1e6).toFixed(0);
  const show = (what, rounds) => {
    for (const round of rounds)
      console.log(
        `${what} (${mb} MB of JSON) answered after ${round.large.toFixed(0)} ms; ` +
          `${round.count} small requests beside it, the slowest ${round.slowest.toFixed(1)} ms`,
      );
  };
  show("large request refused before its parse", r.transport);
  show("large request parsed and answered", r.rounds);
  console.log(
    "target: the slowest small request beside the parsed one no slower than beside the refused one",
  );
} finally {
  await session.close();
}
