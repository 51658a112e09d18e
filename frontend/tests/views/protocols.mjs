// Browser tests of the protocols: built-ins, copies, the form and the JSON editor.
import assert from 'node:assert/strict';
import { calls, nav, errorShown } from './helpers.mjs';

export function register(test) {
  test('protocols: built-ins first and read-only; copy, edit in the form and in JSON, archive', async ({ page }) => {
    await nav(page, 'Protocols');
    const builtins = page.getByRole('table', { name: 'Built-in protocols' });
    await builtins.waitFor();
    assert.ok((await builtins.locator('tbody tr').count()) >= 4);
    assert.equal(await builtins.getByRole('button', { name: 'Edit' }).count(), 0);
    assert.equal(await builtins.getByRole('button', { name: 'Archive' }).count(), 0);

    await builtins
      .getByRole('row', { name: /Central RT – standard/ })
      .getByRole('button', { name: 'Copy' })
      .click();
    await page.getByLabel('Trials', { exact: true }).fill('12');
    await page.getByLabel('Distribution').selectOption('exponential');
    await page.getByRole('button', { name: 'Save protocol' }).click();
    const mine = page.getByRole('table', { name: 'Your protocols' });
    await mine.getByRole('row', { name: /Central RT – standard \(copy\)/ }).waitFor();
    const saved = (await calls(page, 'save_protocol'))[0];
    assert.equal(saved.id, null);
    const params = JSON.parse(saved.input.params_json);
    assert.equal(params.trials, 12);
    assert.equal(params.foreperiod.dist, 'exponential');
    assert.equal(typeof params.foreperiod.mean_ms, 'number');

    await mine.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('radio', { name: 'JSON' }).click();
    await page.getByLabel('Parameters as JSON').fill('{"trials": 40, }');
    await page.getByRole('button', { name: 'Save protocol' }).click();
    await errorShown(page, 'protocol params is not valid JSON: ');
    await page.getByLabel('Parameters as JSON').fill('{"trials": 40}');
    await page.getByRole('button', { name: 'Save protocol' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    const edit = (await calls(page, 'save_protocol')).at(-1);
    assert.ok(edit.id && edit.input.params_json === '{"trials": 40}');

    await mine.getByRole('button', { name: 'Archive' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Archive' }).click();
    await page.getByText('No protocols of your own yet').waitFor();
    await page.getByRole('status').filter({ hasText: 'Central RT – standard (copy) was archived.' }).waitFor();
  });

  test('protocols: a built-in protocol opens read-only with every parameter, and copies from there', async ({
    page,
  }) => {
    await nav(page, 'Protocols');
    const builtins = page.getByRole('table', { name: 'Built-in protocols' });
    await builtins.getByRole('row', { name: /Central RT – standard/ }).click();
    const view = page.getByRole('dialog', { name: 'Central RT – standard' });
    const trials = view.getByLabel('Trials', { exact: true });
    assert.equal(await trials.inputValue(), '30');
    assert.equal(await trials.isDisabled(), true);
    assert.equal(await view.getByLabel('Distribution').inputValue(), 'uniform');
    assert.equal(await view.locator('input:enabled, select:enabled').count(), 0, 'nothing can be changed');
    assert.equal(await view.getByRole('button', { name: /Save/ }).count(), 0);
    await view.getByRole('radio', { name: 'JSON' }).click();
    assert.equal(JSON.parse(await view.getByLabel('Parameters as JSON').inputValue()).trials, 30);
    assert.equal(await view.getByLabel('Parameters as JSON').getAttribute('readonly'), '');
    await view.getByRole('button', { name: 'Close' }).click();

    // The keyboard opens it too, and the copy starts from it.
    await builtins.getByRole('row', { name: /Central RT – standard/ }).focus();
    await page.keyboard.press('Enter');
    await view.getByRole('button', { name: 'Copy to change it' }).click();
    await page.getByRole('dialog', { name: 'New protocol' }).waitFor();
    assert.equal(await page.locator('#prf-name').inputValue(), 'Central RT – standard (copy)');
    assert.equal(await page.getByLabel('Trials', { exact: true }).isDisabled(), false);
    assert.equal((await calls(page, 'save_protocol')).length, 0);
  });

  test('protocols: a refused archive keeps the dialog with the native text', async ({ page }) => {
    await page.evaluate(() =>
      window.__mock.db.protocols.push({
        id: 'u1',
        name: 'Mine',
        test_type: 'choice_rt',
        params_json: '{}',
        is_builtin: false,
        archived: false,
        created_at: '2026-01-01 00:00:00',
      }),
    );
    await nav(page, 'Protocols');
    // The list must show the protocol as the user's own before the store turns it into a built-in.
    const archive = page.getByRole('table', { name: 'Your protocols' }).getByRole('button', { name: 'Archive' });
    await archive.waitFor();
    await page.evaluate(() => {
      window.__mock.db.protocols.find((p) => p.id === 'u1').is_builtin = true;
    });
    await archive.click();
    await page.getByRole('dialog').getByRole('button', { name: 'Archive' }).click();
    await errorShown(page, 'built-in protocols cannot be archived');
  });
}
