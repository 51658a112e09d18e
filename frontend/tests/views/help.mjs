// Browser tests of help and about: the guide pages and the update check.
import assert from 'node:assert/strict';
import { calls, mockSet, nav, errorShown, problemShown } from './helpers.mjs';

export function register(test) {
  test('help: pages switch by keyboard', async ({ page }) => {
    await nav(page, 'Help');
    await page.getByRole('tab', { name: 'Data and backups' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Data and backups', level: 2 }).waitFor();
    await page.getByRole('tabpanel').getByText('ERASE', { exact: true }).waitFor();
  });

  test('help: the export columns guide gives each column its unit and the signs of the places', async ({ page }) => {
    await nav(page, 'Help');
    await page.getByRole('tab', { name: 'Export columns' }).click();
    const table = page.getByRole('table', { name: 'Trial columns' });
    const row = (c) => table.getByRole('row').filter({ has: page.getByRole('cell', { name: c, exact: true }) });
    assert.match(await row('stim_y_deg').innerText(), /positive is DOWN/);
    assert.match(await row('onset_ts_ms').innerText(), /\bms\b[\s\S]*counted from/);
    assert.match(await row('rt_ms').innerText(), /\bms\b/);
  });

  test('about: version, update check, download with progress and install', async ({ page }) => {
    await nav(page, 'About');
    assert.equal(await page.getByTestId('version').textContent(), '0.1.0');
    assert.equal(await page.locator('.about-mark img').evaluate((i) => i.naturalWidth > 0), true);
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await page.getByText('Tessellane is up to date.').waitFor();
    await mockSet(page, () => {
      window.__mock.update = { rid: 7, version: '0.2.0', currentVersion: '0.1.0', body: 'Fixes' };
    });
    await page.getByRole('button', { name: 'Check for updates' }).click();
    const notice = page.locator('.update-notice');
    await notice.getByText('Update 0.2.0 is available').waitFor();
    await notice.getByRole('button', { name: 'Download and install' }).click();
    await notice.getByText('Downloading update 0.2.0').waitFor();
    await notice.getByText('Update 0.2.0 installed').waitFor();
    assert.deepEqual(await calls(page, 'plugin:updater|download_and_install'), [{ rid: 7 }]);
    await notice.getByRole('button', { name: 'Restart now' }).click();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'plugin:process|restart'));
    assert.equal((await calls(page, 'plugin:process|restart')).length, 1);
  });

  test('about: a check without network says so in one line', async ({ page }) => {
    await nav(page, 'About');
    const raw =
      'io error: could not reach the update server at https://updates.example.invalid/latest.json: Error resolving “updates.example.invalid”: Name or service not known';
    await mockSet(
      page,
      (text) => {
        window.__mock.failures['plugin:updater|check'] = text;
      },
      raw,
    );
    await page.getByRole('button', { name: 'Check for updates' }).click();
    const alert = await problemShown(
      page,
      'Could not check for updates.',
      'There is no connection to the update server.',
    );
    const lines = await alert.evaluate((el) =>
      Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)),
    );
    assert.equal(lines, 1);
    await alert.getByRole('button', { name: 'Details' }).click();
    assert.equal(await alert.getByTestId('error-detail').innerText(), raw);
  });

  test('about: a failed check and a failed download say why', async ({ page }) => {
    await nav(page, 'About');
    await mockSet(page, () => {
      window.__mock.failures['plugin:updater|check'] = 'Could not fetch a valid release JSON from the remote';
    });
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await errorShown(page, 'Could not fetch a valid release JSON');
    await mockSet(page, () => {
      window.__mock.update = { rid: 1, version: '0.3.0' };
      window.__mock.updateFails = 'the signature did not verify';
    });
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await page.locator('.update-notice').getByRole('button', { name: 'Download and install' }).click();
    await problemShown(
      page,
      'Update 0.3.0 could not be installed.',
      'The downloaded update is not signed correctly, so it was not installed.',
      'the signature did not verify',
    );
  });
}
