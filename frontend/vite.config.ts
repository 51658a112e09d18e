import { defineConfig } from 'vite';

export default defineConfig({
  build: {
    // Every asset is a file of its own: the native side serves them from its table.
    assetsInlineLimit: 0,
    modulePreload: false,
  },
});
