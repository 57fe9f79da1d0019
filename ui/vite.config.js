import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { join } from 'node:path';
import { defineConfig } from 'vite';

// Under VANDREL_UI_OUT (see svelte.config.js) Vite's cache goes there too, and
// with it the lock by which Vite refuses a second build of this folder at the
// same time: each build folder builds on its own.
const out = process.env.VANDREL_UI_OUT;

export default defineConfig({
  plugins: [sveltekit(), svelteTesting()],
  ...(out ? { cacheDir: join(out, '.vite') } : {}),
  test: {
    environment: 'jsdom',
    // Only the interface's own tests; the end-to-end tests and benchmarks
    // outside ui/ run under node's test runner.
    include: ['src/**/*.test.js'],
    // A page test's first render also compiles its modules; on a busy
    // machine that alone can pass the default 5 s.
    testTimeout: 30000
  }
});
