// Where the checkout, the build and the test photos are.

import { join, resolve } from "node:path";

export const APP_ID = "dev.tolvane.vandrel";

export const repoRoot = resolve(new URL("../..", import.meta.url).pathname);
export const fixturesDir = join(repoRoot, "tests/fixtures");
export const buildDir =
  process.env.VANDREL_BUILD_DIR || join(repoRoot, "build");
export const vandrelBinary = join(buildDir, "src/vandrel");
