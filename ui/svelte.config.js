import adapter from '@sveltejs/adapter-static';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    // The whole page is embedded in the executable: one static folder, and
    // every unknown path falls back to the page shell.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html' }),
    // A fixed build stamp: two builds of the same sources give the same bytes
    // (the stamp also names the router's global, so a random one would
    // change index.html and the scripts on every build).
    version: { name: '1784571475561' },
  },
};

export default config;
