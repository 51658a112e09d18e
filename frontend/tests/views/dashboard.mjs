// Browser tests of the dashboard: its counts, its recent sessions and a list that cannot be read.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';
import { calls, mockSet, nav, problemShown } from './helpers.mjs';

export function register(test) {
  test(
    'dashboard: counts, recent sessions, built-ins seeded at start',
    async ({ page }) => {
      const seeds = await calls(page, 'seed_builtin_protocols');
      assert.equal(seeds.length, 1);
      const types = new Set(seeds[0].defs.map((d) => d[1]));
      assert.deepEqual([...types].sort(), ['central_rt', 'choice_rt', 'peripheral_rt', 'visual_field']);
      for (const d of seeds[0].defs) JSON.parse(d[2]);
      assert.equal(await page.getByTestId('stat-patients').locator('.stat-value').textContent(), '2');
      assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '5');
      await page.getByRole('row', { name: /Dunn, Cal.*Central RT/ }).click();
      await page.getByRole('heading', { name: /Central RT · Dunn, Cal/ }).waitFor();
    },
    { fixture: clinic },
  );

  test(
    'dashboard: a failing list shows the native text in every view that reads it, and Try again fetches it',
    async ({ page }) => {
      await problemShown(
        page,
        'The sessions could not be loaded.',
        'The disk could not be read or written.',
        'database error: disk I/O error',
      );
      assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '…');
      assert.equal(await page.getByText('No sessions yet').count(), 0);
      await nav(page, 'Sessions');
      await problemShown(page, 'The sessions could not be loaded.', 'The disk could not be read or written.');
      assert.equal(await page.getByText('No sessions yet').count(), 0);
      await page.getByRole('button', { name: 'Try again' }).click();
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .first()
        .waitFor();
      assert.equal(await page.getByRole('alert').count(), 0);
      await nav(page, 'Dashboard');
      assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '5');
    },
    {
      fixture: [
        clinic,
        () => {
          window.__mock.failures.list_all_sessions = 'database error: disk I/O error';
        },
      ],
    },
  );

  test(
    'lists: one that cannot be read says what to do, and no view calls it empty',
    async ({ page }) => {
      const text = 'database error: column first_name holds text that is not valid UTF-8';
      const reason = 'The data file holds a record whose text cannot be read.';
      const advice = () => page.getByText('restore another backup', { exact: false }).first().waitFor();
      await problemShown(page, 'The patients could not be loaded.', reason, text);
      await advice();
      await nav(page, 'Patients');
      await problemShown(page, 'The patients could not be loaded.', reason, text);
      await advice();
      assert.equal(await page.getByText('No patients yet').count(), 0);

      await mockSet(
        page,
        (t) => {
          window.__mock.failures.list_protocols = t;
        },
        text,
      );
      await nav(page, 'Protocols');
      await problemShown(page, 'The protocols could not be loaded.', reason, text);
      await advice();
      assert.equal(await page.getByText('No built-in protocols').count(), 0);
      assert.equal(await page.getByText('No protocols of your own yet').count(), 0);
      await page.getByRole('button', { name: 'Go to Data' }).click();
      await page.getByRole('heading', { name: 'Data', exact: true }).waitFor();
    },
    {
      fixture: [
        clinic,
        () => {
          window.__mock.failures.list_patients = 'database error: column first_name holds text that is not valid UTF-8';
        },
      ],
    },
  );
}
