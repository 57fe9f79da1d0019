import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting()],
  test: {
    environment: 'jsdom',
    // Only the interface's own tests; the end-to-end tests and benchmarks
    // outside ui/ run under node's test runner.
    include: ['src/**/*.test.js'],
  },
});
