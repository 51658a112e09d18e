// Browser tests of one patient's page: details, sessions and the median plot.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';
import { calls, nav, errorShown, disturbedRuns } from './helpers.mjs';

export function register(test) {
  test(
    'patient: details, sessions and the median plot per test type',
    async ({ page }) => {
      await nav(page, 'Patients');
      await page.getByRole('row', { name: /Berg, Ada/ }).focus();
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Berg, Ada' }).waitFor();
      await page.getByText('MRN-1001').first().waitFor();
      assert.equal(await page.getByRole('table', { name: 'Sessions of this patient' }).locator('tbody tr').count(), 3);
      const plot = page.getByTestId('median-plot');
      assert.equal(await plot.locator('g[data-series="central_rt"] circle').count(), 2);
      assert.equal(await plot.locator('g[data-series="choice_rt"] circle').count(), 1);
      await page.getByRole('button', { name: 'Archive' }).click();
      await page.getByText('Archived patient').waitFor();
      await page
        .getByRole('status')
        .filter({ hasText: 'Berg, Ada was archived.' })
        .getByRole('button', { name: 'Undo' })
        .click();
      await page.getByRole('button', { name: 'Start test' }).waitFor();
      assert.deepEqual(
        (await calls(page, 'archive_patient')).map((a) => [a.id, a.archived]),
        [
          ['p-ada', true],
          ['p-ada', false],
        ],
      );
      const pts = await plot.locator('g[data-series="central_rt"] polyline').getAttribute('points');
      const ys = pts.split(' ').map((p) => Number(p.split(',')[1]));
      assert.ok(ys[1] > ys[0], 'the faster later session sits lower');
    },
    { fixture: clinic },
  );

  test(
    'patient: the median plot joins like sessions only, one line each, and marks a disturbed one',
    async ({ page }) => {
      await page.evaluate(() => {
        const db = window.__mock.db;
        const s2 = db.sessions.find((x) => x.id === 's-2');
        db.sessions.push({
          ...s2,
          id: 's-6',
          started_at: '2026-03-06T10:00:00+00:00',
          protocol_snapshot_json: JSON.stringify({ name: 'Long central', params: { trials: 60 } }),
        });
      });
      await nav(page, 'Patients');
      await page.getByRole('row', { name: /Berg, Ada/ }).click();
      const plot = page.getByTestId('median-plot');
      await plot.waitFor();
      const lines = await plot
        .locator('g[data-series="central_rt"]')
        .evaluateAll((gs) =>
          gs.map((g) => [g.dataset.set, [...g.querySelectorAll('circle')].map((c) => c.dataset.marked ?? '')]),
        );
      assert.deepEqual(lines, [
        ['Central RT · central_rt protocol', ['', 'disturbed timing', '']],
        ['Central RT · Long central', ['']],
      ]);
      assert.match(
        await page.getByTestId('median-plot-legend').textContent(),
        /disturbed, timing doubtful or recovered/,
      );
    },
    { fixture: [clinic, disturbedRuns] },
  );

  test(
    'patient: an unknown id shows the not-found text',
    async ({ page }) => {
      await nav(page, 'Patients');
      // The list must have shown the patient before it disappears from the store.
      const row = page.getByRole('row', { name: /Soon, Gone/ });
      await row.waitFor();
      await page.evaluate(() => {
        window.__mock.db.patients = window.__mock.db.patients.filter((p) => p.id !== 'gone');
      });
      await row.click();
      await errorShown(page, 'patient gone');
    },
    {
      fixture: () =>
        window.__mock.db.patients.push({
          id: 'gone',
          external_id: null,
          first_name: 'Gone',
          last_name: 'Soon',
          dob: null,
          notes: '',
          archived: false,
          created_at: '',
          updated_at: '',
        }),
    },
  );
}
