// Browser tests of the settings: theme, test defaults and reset.
import assert from 'node:assert/strict';
import { calls, mockSet, nav, errorShown } from './helpers.mjs';

export function register(test) {
  test('settings: theme, test defaults and reset', async ({ page }) => {
    await nav(page, 'Settings');
    await page.getByRole('radio', { name: 'Dark' }).click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, 'rgb(15, 23, 42)');
    await page.getByLabel('Viewing distance (cm)').fill('60');
    await page.getByRole('switch', { name: 'Sound at each response' }).click();
    await page.getByRole('button', { name: 'Save defaults' }).click();
    await page.getByText('Saved.').waitFor();
    const sets = await calls(page, 'set_setting');
    assert.deepEqual(sets[0], { key: 'theme', valueJson: '"dark"' });
    const defaults = JSON.parse(sets[1].valueJson);
    assert.equal(sets[1].key, 'test_defaults');
    assert.equal(defaults.viewing_distance_cm, 60);
    assert.equal(defaults.sound, true);

    // Reloaded from the data file on the next start.
    assert.equal(await page.evaluate(() => window.__mock.db.settings.get('theme')), '"dark"');
    await page.getByRole('button', { name: 'Reset all settings' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Reset' }).click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await page.waitForFunction(() => document.getElementById('st-dist')?.value === '57');
    assert.equal((await calls(page, 'reset_settings')).length, 1);
  });

  test(
    'settings: stored settings are applied at start; a refused write is shown',
    async ({ page }) => {
      await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
      await nav(page, 'Settings');
      assert.equal(await page.getByLabel('Viewing distance (cm)').inputValue(), '70');
      await mockSet(page, () => {
        window.__mock.failures.set_setting = 'database error: attempt to write a readonly database';
      });
      await page.getByRole('radio', { name: 'Light' }).click();
      await errorShown(page, 'attempt to write a readonly database');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    },
    {
      fixture: () => {
        window.__mock.db.settings.set('theme', '"dark"');
        window.__mock.db.settings.set('test_defaults', '{"viewing_distance_cm":70}');
      },
    },
  );
}
