// Browser tests of what keeps a result from looking valid when it is not: the protocol checks,
// the fit of the planned locations, the readiness answers and the eye of a field test.
import assert from 'node:assert/strict';
import { bench, clinic } from './fixture.mjs';

export function register({ test, calls, nav, errorShown }) {
  const field = (page, id) => page.locator(`#${id}`);
  const faultOf = (page, id) => page.locator(`#${id}-fault`);

  test('protocols: every bad value is named beside its field and nothing is saved while one stands', async ({ page }) => {
    await nav(page, 'Protocols');
    await page.getByRole('button', { name: 'New protocol' }).click();
    const dialog = page.getByRole('dialog', { name: 'New protocol' });
    await dialog.getByLabel('Trials', { exact: true }).fill('2.5');
    await dialog.getByLabel('Catch ratio (0–1)').fill('1');
    await field(page, 'pp-foreperiod-min_ms').fill('5000');
    await field(page, 'pp-foreperiod-max_ms').fill('1000');
    await dialog.getByLabel('Shortest response (ms)').fill('2000');
    await dialog.getByLabel('Longest response (ms)').fill('500');
    await field(page, 'pp-stimulus-size_deg').fill('500');
    await dialog.getByLabel('Response keys').fill('');
    await dialog.getByLabel('Response keys').blur();
    await dialog.getByLabel('Practice trials').fill('');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    const expected = {
      'prf-name': 'The protocol needs a name',
      'pp-trials': 'Trials must be a whole number from 1 to 1000',
      'pp-practice_trials': 'Practice trials must be given',
      'pp-catch_ratio': 'Catch ratio must be from 0 up to but not including 1',
      'pp-foreperiod-min_ms': 'Foreperiod minimum must not be above the maximum (1000 ms)',
      'pp-min_rt_ms': 'Shortest response must be below the longest response (500 ms)',
      'pp-stimulus-size_deg': 'Stimulus size must be above 0 and at most 20°',
      'pp-response_keys': 'Response keys must not be empty',
    };
    for (const [id, message] of Object.entries(expected)) {
      assert.equal(await faultOf(page, id).textContent(), message, id);
      assert.equal(await field(page, id).getAttribute('aria-invalid'), 'true', id);
    }
    await errorShown(page, 'Nothing was saved: 8 values need fixing first.');
    assert.equal((await calls(page, 'save_protocol')).length, 0);

    // Fixed one by one, each fault leaves its field; then the protocol saves.
    await dialog.getByLabel('Name').fill('Mine');
    await dialog.getByLabel('Trials', { exact: true }).fill('20');
    await dialog.getByLabel('Practice trials').fill('2');
    await dialog.getByLabel('Catch ratio (0–1)').fill('0.2');
    await field(page, 'pp-foreperiod-min_ms').fill('500');
    await dialog.getByLabel('Shortest response (ms)').fill('100');
    await field(page, 'pp-stimulus-size_deg').fill('2');
    assert.equal(await faultOf(page, 'pp-trials').count(), 0);
    await dialog.getByLabel('Response keys').fill('space, f');
    await dialog.getByLabel('Response keys').blur();
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    await dialog.waitFor({ state: 'detached' });
    const saved = JSON.parse((await calls(page, 'save_protocol'))[0].input.params_json);
    assert.deepEqual([saved.trials, saved.practice_trials, saved.catch_ratio, saved.foreperiod.min_ms, saved.min_rt_ms, saved.max_rt_ms, saved.response_keys],
      [20, 2, 0.2, 500, 100, 500, [' ', 'f']]);
  });

  test('protocols: a choice test needs one distinct key per stimulus; the JSON editor meets the same checks', async ({ page }) => {
    await nav(page, 'Protocols');
    await page.getByRole('button', { name: 'New protocol' }).click();
    const dialog = page.getByRole('dialog', { name: 'New protocol' });
    await dialog.getByLabel('Name').fill('Two keys');
    await dialog.getByLabel('Test type').selectOption('choice_rt');
    await field(page, 'pp-stimuli-1-key').fill('f');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    assert.equal(await faultOf(page, 'pp-stimuli-1-key').textContent(), 'Stimulus 2 key is the same key as stimulus 1 key');
    await dialog.getByRole('button', { name: 'Remove' }).first().click();
    assert.equal(await page.locator('#pp-stimuli-fault').textContent(), 'Stimuli must hold at least 2 stimuli, one per choice');

    await dialog.getByRole('radio', { name: 'JSON' }).click();
    await dialog.getByLabel('Parameters as JSON').fill('{"trials": 10, "foreperiod": {"dist": "uniform", "min_ms": 5000, "max_ms": 1000}}');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    const list = dialog.getByRole('alert', { name: 'Faults of the parameters' });
    await list.getByText('Foreperiod minimum must not be above the maximum (1000 ms)').waitFor();
    assert.equal((await calls(page, 'save_protocol')).length, 0);
  });

  test('procedures: a stored protocol that breaks a check does not start, with the form\'s message', async ({ page }) => {
    await page.evaluate(() => {
      const p = window.__mock.db.protocols.find((x) => x.id === 'pr-long');
      p.params_json = JSON.stringify({ ...JSON.parse(p.params_json), foreperiod: { dist: 'uniform', min_ms: 5000, max_ms: 1000 }, response_keys: [] });
    });
    await nav(page, 'Patients');
    await page.getByRole('row', { name: /Berg, Ada/ }).click();
    await page.getByRole('button', { name: 'Start test' }).click();
    const dialog = page.getByRole('dialog', { name: 'Start a test' });
    await dialog.getByRole('button', { name: /^Protocol:/ }).click();
    await page.getByRole('option', { name: /Bench long/ }).click();
    await dialog.getByRole('button', { name: 'Begin test' }).click();
    await errorShown(page, '“Bench long” cannot run until its protocol is fixed: Foreperiod minimum must not be above the maximum (1000 ms); Response keys must not be empty.');
    assert.equal(await page.locator('.test-layer').count(), 0);
    assert.equal((await calls(page, 'create_session')).length, 0);
  }, { fixture: [clinic, bench] });
}
