/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

export default defineConfig({
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    // Every asset is a file of its own: the native side serves them from its table.
    assetsInlineLimit: 0,
    modulePreload: false,
    // The report fonts travel inside the script (about 560 kB of it).
    chunkSizeWarningLimit: 1024,
    rolldownOptions: {
      // One script module for the page; the session list's worker is bundled on its own.
      output: { codeSplitting: false },
    },
  },
  test: {
    // Tests wait on their own conditions; these limits only end one that hangs, far above the
    // slowest test seen on a machine loaded with busy loops (the defaults, 5 and 10 s, are not).
    testTimeout: 300000,
    hookTimeout: 300000,
  },
});
