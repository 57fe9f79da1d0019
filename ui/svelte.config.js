import adapter from '@sveltejs/adapter-static';
import { join } from 'node:path';

// Where the build writes: VANDREL_UI_OUT when set (the CMake build gives each
// build folder its own, so two build folders of one checkout do not share
// output), else this folder. A folder elsewhere needs a node_modules link to
// this folder's packages.
const out = process.env.VANDREL_UI_OUT || '.';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    // The whole page is embedded in the executable: one static folder, and
    // every unknown path falls back to the page shell.
    adapter: adapter({ pages: join(out, 'build'), assets: join(out, 'build'), fallback: 'index.html' }),
    // Nothing in static/ is written by hand: the favicon and the face
    // detector's files are copied there by the build.
    files: { assets: join(out, 'static') },
    outDir: join(out, '.svelte-kit'),
    // A fixed build stamp: two builds of the same sources into the same
    // folder give the same bytes (the stamp also names the router's global,
    // so a random one would change index.html and the scripts on every
    // build).
    version: { name: '1784571475561' }
  }
};

export default config;
