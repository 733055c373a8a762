import { defineConfig } from 'vitest/config';

export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The window shell reads the drag regions from the stylesheet text, so keep it as written.
    cssMinify: false,
    // One script, one stylesheet: nothing to preload.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  // The window's development build loads the page from here.
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
  },
});
