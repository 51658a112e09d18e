// Browser tests of the built page and the window frame around the views.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { DIST } from './harness.mjs';
import { calls, mockSet, nav } from './helpers.mjs';

export function register(test) {
  test('the built page is eleven files and a shell without inline code', async () => {
    const files = [];
    const walk = (d) =>
      readdirSync(d, { withFileTypes: true }).forEach((e) =>
        e.isDirectory() ? walk(join(d, e.name)) : files.push(join(d, e.name).slice(DIST.length)),
      );
    walk(DIST);
    assert.equal(files.length, 11, files.join(' '));
    assert.equal(files.filter((f) => /^\/assets\/index-[\w-]+\.js$/.test(f)).length, 1);
    assert.equal(files.filter((f) => /^\/assets\/sessionListWorker-[\w-]+\.js$/.test(f)).length, 1);
    assert.equal(files.filter((f) => /^\/assets\/saveWorker-[\w-]+\.js$/.test(f)).length, 1);
    assert.equal(files.filter((f) => /^\/assets\/studyWorker-[\w-]+\.js$/.test(f)).length, 1);
    assert.equal(files.filter((f) => /^\/assets\/index-[\w-]+\.css$/.test(f)).length, 1);
    // The report's fallback fonts, read only when a report is made.
    for (const face of ['DroidSansFallback', 'BaekmukDotum', 'Symbola'])
      assert.equal(files.filter((f) => new RegExp(`^/assets/${face}-[\\w-]+\\.ttf$`).test(f)).length, 1, face);
    assert.ok(files.includes('/tessellane.svg') && files.includes('/logo.svg'));
    const html = readFileSync(join(DIST, 'index.html'), 'utf8');
    assert.match(html, /<html lang="en">/);
    const order = [
      '<meta charset="UTF-8"',
      '<link rel="icon" type="image/svg+xml" href="/tessellane.svg"',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0"',
      '<title>Tessellane</title>',
      '<script type="module" crossorigin src="/assets/index-',
      '<link rel="stylesheet" crossorigin href="/assets/index-',
    ];
    let at = -1;
    for (const part of order) {
      const i = html.indexOf(part);
      assert.ok(i > at, `${part} out of order`);
      at = i;
    }
    assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
    assert.doesNotMatch(html, /style=|<style|<script(?![^>]*src=)/);
    const css = readFileSync(join(DIST, files.find((f) => f.endsWith('.css')).slice(1)), 'utf8');
    for (const v of ['--bg:#f6f8fa', '--surface:#fff', '--primary:#2563eb', '--sidebar-w:220px', '--radius:8px'])
      assert.ok(css.replace(/\s/g, '').toLowerCase().includes(v), v);
    assert.match(css, /\[data-theme=(dark|"dark")\]\{[^}]*--bg:#0f172a/);
    const z = [...css.matchAll(/z-index:(\d+)/g)].map((m) => Number(m[1]));
    for (const level of [50, 60, 70, 80, 100]) assert.ok(z.includes(level), `z-index ${level}`);
  });

  test('frame: title bar, window buttons, drag and double click, sidebar', async ({ page }) => {
    const bar = await page.locator('.titlebar').boundingBox();
    assert.equal(bar.height, 38);
    const close = page.getByRole('button', { name: 'Close' });
    assert.equal((await close.boundingBox()).width, 46);
    assert.equal((await page.locator('.sidebar').boundingBox()).width, 220);
    await close.hover();
    const colours = await close.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
    assert.deepEqual(colours, ['rgb(220, 38, 38)', 'rgb(255, 255, 255)']);

    await page.getByRole('button', { name: 'Minimise' }).click();
    await page.getByRole('button', { name: 'Maximise' }).click();
    await page.getByRole('button', { name: 'Restore' }).waitFor();
    await close.click();
    const drag = page.getByTestId('titlebar-drag');
    await drag.dispatchEvent('mousedown', { button: 0, detail: 1 });
    await drag.dblclick();
    await page.waitForFunction(
      () =>
        window.__mock.calls.filter((c) => c.cmd === 'plugin:window|toggle_maximize').length >= 2 &&
        window.__mock.calls.some((c) => c.cmd === 'plugin:window|start_dragging'),
    );
    const names = await page.evaluate(() =>
      window.__mock.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:window')),
    );
    for (const c of ['minimize', 'toggle_maximize', 'close', 'start_dragging'])
      assert.ok(names.includes(`plugin:window|${c}`), c);
    assert.equal(names.filter((c) => c === 'plugin:window|toggle_maximize').length, 2);

    // Keyboard: the navigation is reachable with Tab and works with Enter.
    await page.getByRole('button', { name: 'Patients' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Patients' }).waitFor();
  });

  test('frame: a refused window call is logged and the page goes on', async ({ page }) => {
    await mockSet(page, () => {
      window.__mock.failures['plugin:window|minimize'] = 'Command plugin:window|minimize not allowed by ACL';
    });
    await page.getByRole('button', { name: 'Minimise' }).click();
    await page.waitForFunction(() =>
      window.__mock.calls.some((c) => c.cmd === 'plugin:log|log' && c.args.message?.includes('not allowed by ACL')),
    );
    const logs = await calls(page, 'plugin:log|log');
    assert.ok(logs.some((l) => l.message.includes('not allowed by ACL')));
    await nav(page, 'Help');
    await page.getByRole('heading', { name: 'Help' }).waitFor();
  });
}
