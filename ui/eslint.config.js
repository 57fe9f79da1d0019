// Lints the interface and the JavaScript tests; formatting is prettier's.
// Run from the repository root (make lint): paths here are relative to it.
import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import svelteConfig from './svelte.config.js';

export default [
  { ignores: ['ui/build/', 'ui/.svelte-kit/', 'ui/static/', '**/node_modules/', 'build*/'] },
  js.configs.recommended,
  ...svelte.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser }, ecmaVersion: 'latest', sourceType: 'module' }
  },
  {
    files: ['**/*.svelte', '**/*.svelte.js'],
    languageOptions: { parserOptions: { svelteConfig } }
  },
  {
    files: ['ui/*.config.js', 'ui/scripts/**', 'tests/**', 'tools/**'],
    languageOptions: { globals: { ...globals.node } }
  },
  {
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
      'no-empty': ['error', { allowEmptyCatch: true }]
    }
  }
];
