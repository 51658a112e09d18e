// Browser tests of the session lists, a session's detail, its exports and the study files.
import assert from 'node:assert/strict';
import { clinic, leftover, years, yearsPatients } from './fixture.mjs';
import {
  calls,
  mockSet,
  nav,
  typeIntoFocused,
  errorShown,
  problemShown,
  disturbedRuns,
  decideLater,
} from './helpers.mjs';

export function register(test) {
  test(
    'sessions: a disturbed run is marked in every list, and a comparison with it says so and names an undisturbed one',
    async ({ page }) => {
      const marks = (row) => row.locator('.run-mark').allTextContents();
      const recent = page
        .getByRole('table')
        .filter({ has: page.getByRole('columnheader', { name: 'Median RT' }) })
        .first();
      await recent.locator('tbody tr').first().waitFor();
      assert.deepEqual(await marks(recent.locator('tbody tr').filter({ hasText: '2026-02-01' })), [
        'disturbed',
        'timing doubtful',
      ]);

      await nav(page, 'Sessions');
      const list = page.getByRole('table', { name: 'Sessions' });
      await list.locator('tbody tr').filter({ hasText: '2026-02-01' }).waitFor();
      assert.deepEqual(await marks(list.locator('tbody tr').filter({ hasText: '2026-02-01' })), [
        'disturbed',
        'timing doubtful',
      ]);
      assert.deepEqual(await marks(list.locator('tbody tr').filter({ hasText: '2026-01-15' })), []);

      await list.locator('tbody tr').filter({ hasText: '2026-03-01' }).click();
      const note = page.getByTestId('comparison-then-marked');
      await note.waitFor();
      assert.match(
        await note.textContent(),
        /^The session compared with \(2026-02-01 \d\d:\d\d\) was disturbed, timing doubtful: read its figures with care\. A like session that nothing disturbed is that of 2026-01-15 \d\d:\d\d\.$/,
      );

      await page.getByRole('button', { name: 'Patient', exact: true }).click();
      const own = page.getByRole('table', { name: 'Sessions of this patient' });
      await own.locator('tbody tr').first().waitFor();
      assert.deepEqual(await marks(own.locator('tbody tr').filter({ hasText: '2026-02-01' })), [
        'disturbed',
        'timing doubtful',
      ]);
      assert.deepEqual(await marks(own.locator('tbody tr').filter({ hasText: '2026-03-01' })), []);
    },
    { fixture: [clinic, disturbedRuns] },
  );

  test(
    'sessions: a first and a last day narrow the list to the sessions started between them',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const rows = page.getByRole('table', { name: 'Sessions' }).locator('tbody tr:not([data-gap])');
      await rows.first().waitFor();
      assert.equal(await rows.count(), 5);
      await page.getByRole('textbox', { name: 'From', exact: true }).fill('2026-03-02');
      await page.getByText('3 of 5 sessions').waitFor();
      await page.getByRole('textbox', { name: 'To', exact: true }).fill('2026-03-03');
      await page.getByText('2 of 5 sessions').waitFor();
      assert.equal(await rows.count(), 2);
      await page.getByRole('textbox', { name: 'From', exact: true }).fill('');
      await page.getByText('4 of 5 sessions').waitFor();
    },
    { fixture: clinic },
  );

  test(
    'sessions: filters, detail with trials, exports and refresh of the summary',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const rows = page.getByRole('table', { name: 'Sessions' }).locator('tbody tr');
      await rows.first().waitFor();
      assert.equal(await rows.count(), 5);
      await page.getByRole('button', { name: /^Label:/ }).click();
      await typeIntoFocused(page, 'post');
      await page.keyboard.press('Enter');
      assert.equal(await rows.count(), 2);
      await page.getByRole('button', { name: /^Status:/ }).click();
      await page.getByRole('option', { name: 'Completed' }).click();
      assert.equal(await rows.count(), 1);
      await page.getByRole('button', { name: /^Label:/ }).click();
      await page.getByRole('option', { name: 'All labels' }).click();
      await page.getByRole('button', { name: /^Patient:/ }).click();
      await typeIntoFocused(page, 'berg');
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: /^Test type:/ }).click();
      await page.getByRole('option', { name: 'Central RT' }).click();
      assert.equal(await rows.count(), 2);
      await rows.first().click();

      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      const trials = page.getByRole('table', { name: 'Trials' });
      assert.equal(await trials.locator('tbody tr').count(), 6);
      const stim = trials.locator('tbody tr').first().locator('td.stimulus');
      assert.equal(await stim.innerText(), 'centre, note a, "quoted" one'); // words, not the stored JSON
      assert.equal(await stim.getAttribute('title'), 'centre, note a, "quoted" one'); // on hover too
      for (const o of ['hit', 'miss', 'anticipation', 'false alarm'])
        await trials.locator(`.badge`, { hasText: o }).first().waitFor();
      await page.getByText('20 ms vs previous').waitFor(); // 290 against 310

      await mockSet(page, () => {
        window.__mock.dialogs.save.push('/exports/a.csv', '/exports/a.json', '/exports/a.pdf');
      });
      for (const b of ['Export CSV', 'Export JSON', 'PDF report']) {
        await page.getByRole('button', { name: b }).click();
        await page.getByRole('status').filter({ hasText: 'Saved to' }).waitFor();
      }
      const files = await page.evaluate(() =>
        window.__mock.savedFiles.map((f) => ({ path: f.path, text: String.fromCharCode(...f.contents) })),
      );
      assert.deepEqual(
        files.map((f) => f.path),
        ['/exports/a.csv', '/exports/a.json', '/exports/a.pdf'],
      );
      const csv = files[0].text.split('\r\n');
      assert.equal(csv.length, 8); // header, six trials, final line end
      assert.match(
        csv[0],
        /^session_id,patient_id,external_id,eye,test_type,protocol,session_label,session_status,started_at,trial_id,trial_index,/,
      );
      assert.match(csv[1], /,"\{""note"":""a, \\""quoted\\"" one""\}",/);
      assert.equal(JSON.parse(files[1].text).trials.length, 6);
      assert.ok(files[2].text.startsWith('%PDF-1.4'));
      const saveArgs = await calls(page, 'plugin:dialog|save');
      assert.deepEqual(saveArgs[0].options.filters, [{ name: 'CSV', extensions: ['csv'] }]);
      assert.match(saveArgs[0].options.defaultPath, /^MRN-1001_central_rt_pre_20260301-1000\.csv$/);
      // Each dialog says what it saves.
      assert.deepEqual(
        saveArgs.map((a) => a.options.title),
        ["Export the session's trials as CSV", 'Export the session as JSON', "Save the session's PDF report"],
      );

      await page.getByRole('button', { name: 'Refresh summary' }).click();
      await page.getByText('Summary recomputed').waitFor();
      const refreshed = JSON.parse((await calls(page, 'refresh_session_summary'))[0].summaryJson);
      assert.equal(refreshed.counts.hit, 3);
      assert.equal(refreshed.median_ms, 285); // hits at 280, 285 and 305 ms
    },
    { fixture: clinic },
  );

  test(
    'sessions: the shown sessions export as study files',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const rows = page.getByRole('table', { name: 'Sessions' }).locator('tbody tr');
      await rows.first().waitFor();
      await page.getByRole('button', { name: /^Test type:/ }).click();
      await page.getByRole('option', { name: 'Central RT' }).click();
      const shown = await rows.count();
      const ids = await page.evaluate(() =>
        window.__mock.db.sessions.filter((s) => s.test_type === 'central_rt').map((s) => s.id),
      );
      assert.equal(shown, ids.length);
      const trialCount = await page.evaluate(
        (ids) => window.__mock.db.trials.filter((t) => ids.includes(t.session_id)).length,
        ids,
      );

      const exportBox = page.getByLabel('Study export');
      await exportBox.getByText(`Export the ${shown} shown sessions`).waitFor();
      await exportBox.getByText(/as large as the disk has room for/).waitFor();
      await mockSet(page, () => {
        window.__mock.dialogs.save.push('/exports/t.csv', '/exports/s.csv', '/exports/all.json');
      });
      for (const b of ['Trials CSV', 'Session summary CSV', 'Both as JSON']) {
        await exportBox.getByRole('button', { name: b }).click();
        await exportBox
          .getByRole('status')
          .filter({ hasText: `Saved ${shown} sessions to` })
          .waitFor();
        await exportBox.getByRole('button', { name: b }).and(page.locator(':enabled')).waitFor();
      }
      const files = await page.evaluate(() =>
        window.__mock.savedFiles.map((f) => ({
          path: f.path,
          text: new TextDecoder().decode(new Uint8Array(f.contents)),
        })),
      );
      assert.deepEqual(
        files.map((f) => f.path),
        ['/exports/t.csv', '/exports/s.csv', '/exports/all.json'],
      );
      const trialsCsv = files[0].text.split('\r\n');
      assert.equal(trialsCsv.length, trialCount + 2); // header, the trials, final line end
      assert.ok(trialsCsv.slice(1, -1).every((l) => ids.includes(l.split(',')[0])));
      const summary = files[1].text.split('\r\n');
      assert.equal(summary.length, shown + 2);
      assert.match(
        summary[0],
        /^session_id,patient_id,external_id,eye,test_type,protocol,session_label,session_status,started_at,completed_at,trials,n_hit,/,
      );
      const doc = JSON.parse(files[2].text);
      assert.deepEqual(doc.sessions.map((s) => s.session_id).sort(), [...ids].sort());
      assert.equal(doc.trials.length, trialCount);
      const saves = await calls(page, 'plugin:dialog|save');
      for (const n of saves.map((c) => c.options.defaultPath))
        assert.match(n, /^study(-trials|-sessions)?_central_rt_\d{8}\.(csv|json)$/);
      assert.deepEqual(
        saves.map((c) => c.options.title),
        [
          "Export the shown sessions' trials as CSV",
          'Export a summary of the shown sessions as CSV',
          'Export the shown sessions and their trials as JSON',
        ],
      );

      await page.getByRole('button', { name: /^Test type:/ }).click();
      await page.getByRole('option', { name: 'Choice RT' }).click();
      await exportBox.getByText('Export the shown session:').waitFor();
      await mockSet(page, () => {
        window.__mock.dialogs.save.push('/exports/one.csv');
      });
      await exportBox.getByRole('button', { name: 'Session summary CSV' }).click();
      assert.equal(
        await exportBox.getByRole('status').filter({ hasText: '/exports/one.csv' }).innerText(),
        'Saved 1 session to /exports/one.csv',
      );
    },
    { fixture: clinic },
  );

  test(
    'sessions: a study of any size asks for its path before anything is read',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const exportBox = page.getByLabel('Study export');
      await exportBox.getByRole('button', { name: 'Trials CSV' }).waitFor();
      const listed = (await calls(page, 'list_all_sessions')).length;
      for (const b of ['Trials CSV', 'Both as JSON']) {
        // The dialog is cancelled: nothing is read, nothing is said.
        await exportBox.getByRole('button', { name: b }).click();
        await exportBox.getByRole('button', { name: b }).and(page.locator(':enabled')).waitFor();
      }
      assert.equal((await calls(page, 'plugin:dialog|save')).length, 2);
      assert.equal((await calls(page, 'list_all_sessions')).length, listed);
      assert.deepEqual(await calls(page, 'get_session_with_trials'), []);
      assert.equal(await exportBox.getByRole('status').count(), 0);
    },
    {
      fixture: [
        clinic,
        () => {
          for (const s of window.__mock.db.sessions) s.summary_json = JSON.stringify({ trials: 2_000_000 });
        },
      ],
    },
  );

  test(
    'sessions: a cancelled study export says so and that no file was written, at every stage',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const exportBox = page.getByLabel('Study export');
      await exportBox.getByRole('button', { name: 'Trials CSV' }).waitFor();
      const cases = [
        // Reading each session's trials, stopped with the pointer and with the keyboard; reading the list.
        { button: 'Trials CSV', slow: 'get_session_with_trials', shows: /^Reading session \d/, keys: false },
        { button: 'Both as JSON', slow: 'get_session_with_trials', shows: /^Reading session \d/, keys: true },
        { button: 'Session summary CSV', slow: 'list_all_sessions', shows: /^Reading the sessions/, keys: false },
      ];
      for (const c of cases) {
        await mockSet(
          page,
          (slow) => {
            window.__mock.slow = { [slow]: 600 };
            window.__mock.dialogs.save.push('/exports/cancelled');
          },
          c.slow,
        );
        await exportBox.getByRole('button', { name: c.button }).click();
        await exportBox.getByText(c.shows).waitFor();
        const cancel = exportBox.getByRole('button', { name: 'Cancel' });
        if (c.keys) {
          await cancel.focus();
          await page.keyboard.press('Enter');
        } else await cancel.click();
        await exportBox
          .getByRole('status')
          .filter({ hasText: 'The export was cancelled. No file was written.' })
          .waitFor();
        assert.equal(await exportBox.getByRole('progressbar').count(), 0, c.button);
        await exportBox.getByRole('button', { name: c.button }).and(page.locator(':enabled')).waitFor();
      }
      await mockSet(page, () => {
        window.__mock.slow = {};
      });
      assert.deepEqual(await calls(page, 'save_binary_file'), []);
      assert.deepEqual(await page.evaluate(() => window.__mock.savedFiles.length), 0);
    },
    { fixture: clinic },
  );

  test(
    'sessions: the reaction-time histogram has labelled axes with enough ticks that do not touch',
    async ({ page }) => {
      await nav(page, 'Sessions');
      await page.getByRole('row', { name: /Choice RT/ }).click();
      const plot = page.getByTestId('rt-histogram');
      await plot.waitFor();
      const texts = await plot.locator('text').evaluateAll((ts) => ts.map((t) => t.textContent));
      assert.ok(texts.includes('Reaction time (ms)') && texts.includes('Trials'), texts.join('|'));
      const yTicks = await plot.locator('[data-tick-y]').evaluateAll((gs) => gs.map((g) => Number(g.dataset.tickY)));
      assert.ok(yTicks.length >= 3 && yTicks[0] === 0 && yTicks.every(Number.isInteger), String(yTicks));
      const bars = await plot.locator('rect').evaluateAll((rs) => rs.map((r) => Number(r.dataset.count)));
      assert.ok(Math.max(...yTicks) >= Math.max(...bars));
      const xBoxes = await plot
        .locator('[data-tick-x] text')
        .evaluateAll((ts) => ts.map((t) => t.getBoundingClientRect()));
      assert.ok(xBoxes.length >= 4, `${xBoxes.length} labels on the time axis`);
      for (let i = 1; i < xBoxes.length; i++) assert.ok(xBoxes[i].left > xBoxes[i - 1].right, 'time labels overlap');
      const px = await plot
        .locator('[data-tick-x] text')
        .first()
        .evaluate((t) => t.getBoundingClientRect().height);
      assert.ok(px >= 10, `tick labels ${px} px high`);
    },
    {
      fixture: [
        clinic,
        () => {
          const db = window.__mock.db;
          // Forty answers spread from 230 to 620 ms in the choice session.
          for (let i = 0; i < 40; i++) {
            db.trials.push({
              id: 100 + i,
              session_id: 's-3',
              trial_index: i,
              is_catch: false,
              stim_json: '{"x_deg":0,"y_deg":0}',
              onset_ts_ms: 1000 * i,
              response_key: 'f',
              rt_ms: 230 + ((i * 37) % 390),
              outcome: 'correct',
              frame_drops: 0,
              extra_json: null,
            });
          }
        },
      ],
    },
  );

  test(
    'sessions: discard an in-progress session; a failed save shows the io error',
    async ({ page }) => {
      await decideLater(page);
      await nav(page, 'Sessions');
      await page.getByRole('row', { name: /In progress/ }).click();
      await page.getByText('No answered trials').waitFor();
      await mockSet(page, () => {
        window.__mock.dialogs.save.push('/missing/x.csv');
      });
      await page.getByRole('button', { name: 'Export CSV' }).click();
      await errorShown(page, 'io error: No such file or directory (os error 2)');
      await page.getByRole('button', { name: 'Discard', exact: true }).click();
      await page
        .getByRole('dialog')
        .getByText('No answered trial of this session was kept, so discarding removes only the session.')
        .waitFor();
      await page.getByRole('dialog').getByRole('button', { name: 'Discard session' }).click();
      await page.getByRole('heading', { name: 'Sessions' }).waitFor();
      assert.deepEqual(await calls(page, 'discard_session'), [{ sessionId: 's-4' }]);
      assert.equal(await page.getByRole('row', { name: /In progress/ }).count(), 0);
    },
    { fixture: [clinic, leftover] },
  );

  test(
    'sessions: 100,000 in one list; only the rows in view are rendered; search, sort and the keyboard reach them all',
    async ({ page }) => {
      const renderedRows = () => page.locator('table[aria-label="Sessions"] tbody tr:not([data-gap])').count();
      const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? '');
      await nav(page, 'Sessions');
      await page.getByText('100000 sessions', { exact: true }).waitFor();
      const first = await renderedRows();
      assert.ok(first > 5 && first < 100, `${first} rows rendered`);

      // The keyboard walks on past the rendered rows, and the window follows the focus.
      await page.getByRole('row', { name: /Protocol #0(?!\d)/ }).focus();
      for (let i = 0; i < 60; i++) await page.keyboard.press('Tab');
      assert.match(await focusedText(), /Protocol #60(?!\d)/);
      assert.ok((await renderedRows()) < 100);

      // Scrolled to the end, the oldest session is there, and only rows near it are rendered.
      await page.locator('#content').evaluate((el) => {
        el.scrollTop = el.scrollHeight;
      });
      await page.getByRole('row', { name: /Omega, Olga.*Protocol #99999(?!\d)/ }).waitFor();
      assert.ok((await renderedRows()) < 100);
      assert.match(await focusedText(), /Protocol #60(?!\d)/, 'the focused row stays rendered while scrolled away');

      const search = page.getByRole('searchbox', { name: 'Search sessions' });
      await search.fill('MULLER zoe');
      await page.getByText('20 of 100000 sessions').waitFor();
      await page
        .getByRole('row', { name: /Müller, Zoé/ })
        .first()
        .waitFor();
      assert.equal(
        await page
          .locator('table[aria-label="Sessions"] tbody tr:not([data-gap])')
          .filter({ hasNotText: 'Müller, Zoé' })
          .count(),
        0,
      );
      await search.fill('');
      await page.getByRole('button', { name: 'Started' }).click(); // oldest first
      await page.locator('#content').evaluate((el) => {
        el.scrollTop = 0;
      });
      await page
        .getByRole('table', { name: 'Sessions' })
        .locator('tbody tr')
        .first()
        .filter({ hasText: 'Protocol #99999' })
        .waitFor();
      await page.getByRole('button', { name: /^Status:/ }).click();
      await page.getByRole('option', { name: 'Aborted' }).click();
      await page.getByText('14286 of 100000 sessions').waitFor();
      await page
        .getByRole('table', { name: 'Sessions' })
        .locator('tbody tr')
        .first()
        .filter({ hasText: 'Protocol #99995' })
        .waitFor();
      await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').first().click();
      await page.getByRole('heading', { name: /Central RT/ }).waitFor();
      assert.equal((await calls(page, 'list_all_sessions')).length, 1);
    },
    { fixture: years },
  );

  test(
    'sessions: a row focused at the end of those rendered brings the next ones at once, so a quick Tab stays in the table',
    async ({ page }) => {
      await nav(page, 'Sessions');
      await page.getByText('100000 sessions', { exact: true }).waitFor();
      // Before any frame: only the tasks a key press could come between.
      const after = await page.evaluate(async () => {
        const rows = [...document.querySelectorAll('table[aria-label="Sessions"] tbody tr:not([data-gap])')];
        const last = rows[rows.length - 1];
        last.focus();
        await Promise.resolve();
        const next = last.nextElementSibling;
        return { focused: document.activeElement === last, nextIsRow: !!next && !next.hasAttribute('data-gap') };
      });
      assert.deepEqual(after, { focused: true, nextIsRow: true });
    },
    { fixture: years },
  );

  const byAddress = () => window.__mock.answerByAddress(['list_all_sessions']);

  test(
    "sessions: a list handed over as an address is read by workers, off the page's thread, all of it",
    async ({ page }) => {
      // Held after a fifth of its bytes: the views say how many sessions have arrived so far.
      const status = page.getByRole('status').filter({ hasText: /^Loading… \d+ sessions read so far$/ });
      await status.waitFor();
      await nav(page, 'Sessions');
      const read = Number((await status.innerText()).match(/\d+/)[0]);
      assert.ok(read > 0 && read < 100000, `${read} read`);
      await mockSet(page, () => window.__mock.release());
      await page.getByText('100000 sessions', { exact: true }).waitFor();
      await page.getByRole('row', { name: /Protocol #0(?!\d)/ }).waitFor();
      await page.locator('#content').evaluate((el) => {
        el.scrollTop = el.scrollHeight;
      });
      await page.getByRole('row', { name: /Omega, Olga.*Protocol #99999(?!\d)/ }).waitFor();
      await page.getByRole('searchbox', { name: 'Search sessions' }).fill('MULLER zoe');
      await page.getByText('20 of 100000 sessions').waitFor();
      // The page started its workers and never fetched the address itself.
      const fetched = await page.evaluate(() =>
        performance
          .getEntriesByType('resource')
          .map((e) => new URL(e.name).pathname)
          .filter((n) => /^\/__reply\/|sessionListWorker/.test(n))
          .map((n) => n.replace(/-[\w-]+\.js$/, '.js')),
      );
      assert.deepEqual([...new Set(fetched)], ['/assets/sessionListWorker.js']);
    },
    {
      fixture: [
        yearsPatients,
        byAddress,
        () => {
          window.__mock.prepared.list_all_sessions = 'years';
          window.__mock.holdAt = 8000000;
        },
      ],
    },
  );

  test(
    'sessions: an address that serves nothing, or a broken list, is a failed load with its reason',
    async ({ page }) => {
      await problemShown(
        page,
        'The sessions could not be loaded.',
        'The session list could not be fetched: the answer was 404 Not Found.',
      );
      assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '…');
      await mockSet(page, () => {
        window.__mock.addressed.list_all_sessions = '[{"id":"s-x","started_at":"2026"},{"id":';
      });
      await page.getByRole('button', { name: 'Try again' }).click();
      await page.getByRole('alert').filter({ hasText: 'closing ]' }).waitFor();
      await problemShown(
        page,
        'The sessions could not be loaded.',
        'The session list could not be read: the list ends before its closing ] (byte 40).',
      );
      await mockSet(page, () => {
        window.__mock.addressed.list_all_sessions = '[{"id":"s-x"},{id:1}]';
      });
      await page.getByRole('button', { name: 'Try again' }).click();
      await page
        .getByRole('alert')
        .filter({ hasText: 'The session list could not be read: the list is not valid JSON: ' })
        .waitFor();
      await page.getByRole('button', { name: 'Try again' }).click();
      await page.getByTestId('stat-sessions').locator('.stat-value').filter({ hasText: '5' }).waitFor();
      assert.equal(await page.getByRole('alert').count(), 0);
    },
    {
      fixture: [
        clinic,
        byAddress,
        () => {
          window.__mock.addressed.list_all_sessions = null;
        },
      ],
    },
  );

  test(
    "lists: fetched once for every view, and kept in line with the page's own changes",
    async ({ page }) => {
      await decideLater(page);
      for (const v of ['Sessions', 'Patients', 'Dashboard', 'Sessions']) await nav(page, v);
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .first()
        .waitFor();
      assert.equal((await calls(page, 'list_all_sessions')).length, 1);
      assert.equal((await calls(page, 'list_patients')).length, 1);

      await page.getByRole('row', { name: /In progress/ }).click();
      await page.getByRole('button', { name: 'Discard', exact: true }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Discard session' }).click();
      await page.getByRole('heading', { name: 'Sessions' }).waitFor();
      assert.equal(await page.getByRole('row', { name: /In progress/ }).count(), 0);
      assert.equal(
        (await calls(page, 'list_all_sessions')).length,
        1,
        'a discard is followed without fetching the list again',
      );
      await nav(page, 'Dashboard');
      assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '4');

      await nav(page, 'Patients');
      await page.getByRole('button', { name: 'New patient' }).click();
      await page.locator('#pf-first').fill('Zoé');
      await page.locator('#pf-last').fill('Müller');
      await page.getByRole('button', { name: 'Create patient' }).click();
      await page.getByRole('row', { name: /Müller, Zoé/ }).waitFor();
      await nav(page, 'Dashboard');
      assert.equal(await page.getByTestId('stat-patients').locator('.stat-value').textContent(), '3');

      await nav(page, 'Data');
      await page.getByRole('button', { name: 'Erase all data…' }).click();
      await typeIntoFocused(page, 'ERASE');
      await page.getByRole('button', { name: 'Erase everything' }).click();
      await page.getByRole('status').filter({ hasText: 'All data was erased' }).waitFor();
      await nav(page, 'Sessions');
      await page.getByText('No sessions yet').waitFor();
      await nav(page, 'Patients');
      await page.getByText('No patients yet').waitFor();
    },
    { fixture: [clinic, leftover] },
  );
}
