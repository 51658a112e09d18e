// Browser tests of a run's start and journal, and the recovery of runs cut off.
import assert from 'node:assert/strict';
import { bench, clinic, leftover } from './fixture.mjs';
import {
  calls,
  mockSet,
  nav,
  typeIntoFocused,
  answer,
  answerReadiness,
  startDialogFor,
  startFromPatient,
  lastSession,
  stopEmpty,
  decideLater,
} from './helpers.mjs';

export function register(test) {
  test(
    'start dialog: Begin says what it waits for; the other label has its own labelled field',
    async ({ page }) => {
      await nav(page, 'Patients');
      await page.getByRole('row', { name: /Berg, Ada/ }).click();
      await page.getByRole('button', { name: 'Start test' }).click();
      const dialog = page.getByRole('dialog', { name: 'Start a test' });
      const begin = dialog.getByRole('button', { name: 'Begin test' });
      const hint = async () =>
        (await begin.isDisabled())
          ? page.locator(`#${await begin.getAttribute('aria-describedby')}`).innerText()
          : null;
      assert.equal(await hint(), 'Choose a protocol to begin.');
      await dialog.getByRole('button', { name: /^Protocol:/ }).click();
      await typeIntoFocused(page, 'Bench long');
      await page.keyboard.press('Enter');
      assert.match(
        await hint(),
        /^Answer every readiness item \(yes, no or not asked\) to begin: Slept well last night, /,
      );
      await answerReadiness(dialog);
      assert.equal(await hint(), null);
      await dialog.getByRole('radio', { name: 'Other…' }).click();
      assert.equal(await hint(), 'Type the label text to begin.');
      const other = dialog.getByLabel('Label text');
      await other.fill('   ');
      assert.equal(await hint(), 'Type the label text to begin.');
      await other.fill('follow-up');
      await dialog.getByText('9 / 40').waitFor();
      assert.equal(await hint(), null);
      await begin.click();
      await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
      assert.equal((await calls(page, 'create_session'))[0].input.session_label, 'follow-up');
      await stopEmpty(page);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a session the data file refuses to create is a test that could not be started',
    async ({ page }) => {
      await mockSet(page, () => {
        window.__mock.failures.create_session = 'database error: database is locked';
      });
      const start = await startDialogFor(page, 'Bench long');
      await answerReadiness(start);
      await start.getByRole('button', { name: 'Begin test' }).click();
      const dialog = page.getByRole('dialog', { name: 'The test could not be started' });
      await dialog.getByText('The data file is in use by another program. Try again in a moment.').waitFor();
      assert.equal(await page.getByRole('dialog', { name: 'The test could not be finished' }).count(), 0);
      assert.equal(await page.locator('.test-layer').count(), 0);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: each answered trial is journalled until the session is stored',
    async ({ page }) => {
      const journal = () => page.evaluate(() => JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null'));
      await startFromPatient(page, 'Bench long');
      // From the first trial on, the layer's elements stay as they are: the counter is drawn on the canvas.
      await page.waitForFunction(() => window.__onsets.length >= 1);
      await page.evaluate(() => {
        window.__layerChanges = 0;
        new MutationObserver((list) => {
          window.__layerChanges += list.length;
        }).observe(document.querySelector('.test-layer'), {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
      });
      await answer(page, 1);
      await answer(page, 2);
      await page.waitForFunction(() =>
        JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions
          ? Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)[0].trials.length === 2
          : false,
      );
      const running = await lastSession(page);
      const kept = (await journal()).sessions[running.id];
      assert.equal(kept.test_type, 'central_rt');
      assert.deepEqual(
        kept.trials.map((t) => [t.trial_index, t.outcome, t.session_id]),
        [
          [0, 'hit', running.id],
          [1, 'hit', running.id],
        ],
      );
      assert.equal(running.status, 'in_progress');
      assert.equal(await page.evaluate(() => window.__layerChanges), 0);
      await answer(page, 3, 'Escape');
      await page
        .getByRole('alertdialog', { name: 'The test is paused' })
        .getByRole('button', { name: 'Stop and keep 2 trials' })
        .click();
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      assert.equal(await journal(), null);
    },
    { fixture: [clinic, bench] },
  );

  function interrupted() {
    const db = window.__mock.db;
    const cut = (id, patient, type, started) => ({
      id,
      patient_id: patient,
      protocol_id: null,
      protocol_snapshot_json: JSON.stringify({ name: `Cut ${type}`, params: {} }),
      test_type: type,
      session_label: 'pre',
      rng_seed: 1,
      started_at: started,
      completed_at: null,
      status: 'in_progress',
      calibration_json: '{}',
      environment_json: null,
      summary_json: null,
      readiness_json: null,
    });
    db.sessions.push(cut('s-cut', 'p-ada', 'central_rt', '2026-03-05T10:00:00+00:00'));
    const t = (session, i, outcome, rt) => ({
      id: null,
      session_id: session,
      trial_index: i,
      is_catch: false,
      stim_json: '{"x_deg":0,"y_deg":0}',
      onset_ts_ms: 100 + i,
      response_key: rt === null ? null : ' ',
      rt_ms: rt,
      outcome,
      frame_drops: 0,
      extra_json: '{"foreperiod_ms":500}',
    });
    const entry = (type, trials) => ({ test_type: type, trials, saved_at: '2026-03-05T10:01:00.000Z' });
    db.settings.set(
      'trial_journal',
      JSON.stringify({
        version: 1,
        sessions: {
          's-cut': entry('central_rt', [
            t('s-cut', 0, 'hit', 250),
            t('s-cut', 1, 'miss', null),
            t('s-cut', 2, 'hit', 270),
          ]),
          's-4': entry('peripheral_rt', [t('s-4', 0, 'hit', 300)]),
          's-1': entry('central_rt', [t('s-1', 0, 'hit', 1)]),
          's-gone': entry('central_rt', [t('s-gone', 0, 'hit', 1)]),
        },
      }),
    );
  }

  test(
    'recovery: sessions cut off with journalled trials are stored as aborted or discarded at start',
    async ({ page }) => {
      const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
      const cut = dialog.locator('li[data-session=s-cut]');
      await cut.getByText('Berg, Ada').waitFor();
      await cut.getByText('3 trials kept').waitFor();
      await cut.getByText('Cut central_rt').waitFor();
      await dialog.locator('li[data-session=s-4]').getByText('Dunn, Cal').waitFor();
      assert.equal(await dialog.locator('li').count(), 2); // a completed session and a missing one are not offered
      const stored = () =>
        page.evaluate(() =>
          Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {}).sort(),
        );
      assert.deepEqual(await stored(), ['s-4', 's-cut']);

      await dialog.locator('li[data-session=s-4]').getByRole('button', { name: 'Discard…' }).click();
      await dialog.locator('li[data-session=s-4]').getByText('Discard the session and its 1 answered trial?').waitFor();
      await dialog.locator('li[data-session=s-4]').getByRole('button', { name: 'Discard 1 trial' }).click();
      await dialog.locator('li[data-session=s-4]').waitFor({ state: 'detached' });
      assert.equal(await page.evaluate(() => window.__mock.db.sessions.some((s) => s.id === 's-4')), false);
      assert.deepEqual(await stored(), ['s-cut']);

      await cut.getByRole('button', { name: 'Store as aborted' }).click();
      await dialog.waitFor({ state: 'detached' });
      const s = await page.evaluate(() => ({
        ...window.__mock.db.sessions.find((x) => x.id === 's-cut'),
        trials: window.__mock.db.trials
          .filter((t) => t.session_id === 's-cut')
          .map((t) => [t.trial_index, t.outcome, t.rt_ms]),
      }));
      assert.equal(s.status, 'aborted');
      assert.deepEqual(s.trials, [
        [0, 'hit', 250],
        [1, 'miss', null],
        [2, 'hit', 270],
      ]);
      assert.equal(JSON.parse(s.summary_json).counts.hit, 2);
      assert.equal(await page.evaluate(() => window.__mock.db.settings.get('trial_journal')), 'null');
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      // Journalled before pauses were: the results say the run was recovered, not that it was stored before pauses were kept.
      assert.equal(
        await page.getByTestId('run-interruptions').textContent(),
        'not recorded: the run was cut off, and its journal did not keep its pauses',
      );
      assert.match(
        await page.getByTestId('run-recovered').textContent(),
        /^the run was cut off after 2026-03-05 10:01, when the journal last kept it; found in the interrupted-tests dialog at start and stored \d{4}-/,
      );
      assert.match(await page.getByTestId('run-warning').textContent(), /This session was stored from the journal/);
      assert.equal(JSON.parse(s.summary_json).recovered.found, 'start-up dialog');
    },
    { fixture: [clinic, leftover, interrupted] },
  );

  function answeredAndEmpty() {
    const db = window.__mock.db;
    const cut = (id, params) => ({
      id,
      patient_id: 'p-ada',
      protocol_id: null,
      protocol_snapshot_json: JSON.stringify({ name: `Cut ${id}`, params }),
      test_type: 'central_rt',
      session_label: 'pre',
      rng_seed: 1,
      started_at: `2026-03-05T1${db.sessions.length % 10}:00:00+00:00`,
      completed_at: null,
      status: 'in_progress',
      calibration_json: '{}',
      environment_json: null,
      summary_json: null,
      readiness_json: null,
    });
    db.sessions.push(
      cut('s-full', { trials: 2, practice_trials: 1, catch_ratio: 0 }),
      cut('s-empty', {}),
      cut('s-none', {}),
    );
    const t = (i) => ({
      id: null,
      session_id: 's-full',
      trial_index: i,
      is_catch: false,
      stim_json: '{"x_deg":0,"y_deg":0}',
      onset_ts_ms: 100 + i,
      response_key: ' ',
      rt_ms: 250 + i,
      outcome: 'hit',
      frame_drops: 0,
      extra_json: '{"foreperiod_ms":500}',
    });
    db.settings.set(
      'trial_journal',
      JSON.stringify({
        version: 1,
        sessions: {
          // Written by hand: a test type that is not the session's, and a trial without a stimulus.
          's-full': { test_type: 'bogus', trials: [t(0), { ...t(5), stim_json: undefined }, t(1)], saved_at: '' },
          's-none': { test_type: 'central_rt', trials: [], saved_at: '' },
        },
      }),
    );
  }

  test(
    'recovery: a run answered to the end is stored as completed; sessions cut off before an answer are proposed for discarding',
    async ({ page }) => {
      const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
      const full = dialog.locator('li[data-session=s-full]');
      await full.getByText('2 trials kept, every planned trial answered').waitFor();
      await dialog.getByText('cut off before the first trial was answered').waitFor();
      for (const id of ['s-4', 's-empty', 's-none']) {
        const item = dialog.locator(`li[data-session=${id}]`);
        await item.getByText('no answered trials').waitFor();
        assert.equal(await item.getByRole('button', { name: /Store/ }).count(), 0);
      }
      await page.waitForFunction(() =>
        window.__mock.calls.some(
          (c) =>
            c.cmd === 'plugin:log|log' &&
            c.args.message.includes('trial 1 of session s-full left out: stim_json is not JSON text'),
        ),
      );

      await dialog
        .locator('li[data-session=s-none]')
        .getByRole('button', { name: 'Discard the empty session' })
        .click();
      await dialog.locator('li[data-session=s-none]').waitFor({ state: 'detached' });
      await dialog
        .locator('li[data-session=s-empty]')
        .getByRole('button', { name: 'Discard the empty session' })
        .click();
      await dialog.locator('li[data-session=s-empty]').waitFor({ state: 'detached' });
      assert.deepEqual(
        await page.evaluate(
          () => window.__mock.db.sessions.filter((s) => s.id === 's-empty' || s.id === 's-none').length,
        ),
        0,
      );
      assert.deepEqual(
        await page.evaluate(() => Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)),
        ['s-full'],
      );

      await full.getByRole('button', { name: 'Store as completed' }).click();
      await full.waitFor({ state: 'detached' });
      const s = await page.evaluate(() => ({
        ...window.__mock.db.sessions.find((x) => x.id === 's-full'),
        trials: window.__mock.db.trials.filter((t) => t.session_id === 's-full').map((t) => t.trial_index),
      }));
      assert.equal(s.status, 'completed');
      assert.deepEqual(s.trials, [0, 1]);
      assert.equal(JSON.parse(s.summary_json).test_type, 'central_rt');
      // The last one left: dismissed, it is offered again at the next start.
      await dialog.getByRole('button', { name: 'Decide at the next start' }).click();
      await dialog.waitFor({ state: 'detached' });
      assert.equal(
        await page.evaluate(() => window.__mock.db.sessions.find((x) => x.id === 's-4').status),
        'in_progress',
      );
    },
    { fixture: [clinic, leftover, answeredAndEmpty] },
  );

  test(
    'recovery: many sessions cut off before an answer are listed in part and go with one choice',
    async ({ page }) => {
      const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
      await dialog.getByText('…and 2 more sessions cut off before an answer.').waitFor();
      assert.equal(await dialog.locator('li').count(), 10);
      await dialog.getByRole('button', { name: 'Discard all 12 empty sessions' }).click();
      await dialog.waitFor({ state: 'detached' });
      assert.equal((await calls(page, 'discard_session')).length, 12);
      assert.equal(
        await page.evaluate(() => window.__mock.db.sessions.filter((s) => s.status === 'in_progress').length),
        0,
      );
    },
    {
      fixture: [
        clinic,
        leftover,
        () => {
          const db = window.__mock.db;
          const base = db.sessions.find((s) => s.id === 's-4');
          for (let i = 0; i < 11; i++)
            db.sessions.push({
              ...base,
              id: `s-left-${i}`,
              started_at: `2026-03-06T10:${String(i).padStart(2, '0')}:00+00:00`,
            });
        },
      ],
    },
  );

  test(
    'session view: a session in progress shows its journalled trials and offers the same choices',
    async ({ page }) => {
      await decideLater(page);
      await nav(page, 'Sessions');
      await page.getByRole('row', { name: /Berg, Ada.*In progress/ }).click();
      const card = page.getByTestId('interrupted');
      await card.getByText('The 3 answered trials until then are kept, not yet stored.', { exact: false }).waitFor();
      assert.equal(await page.locator('.stat', { hasText: 'Trials' }).locator('.stat-value').textContent(), '3');
      assert.equal(await page.getByRole('table', { name: 'Trials' }).locator('tbody tr:not([data-gap])').count(), 3);
      assert.equal(await page.getByText('No trials stored').count(), 0);
      await page.getByRole('button', { name: 'Discard', exact: true }).click();
      const ask = page.getByRole('dialog', { name: 'Discard this session?' });
      await ask.getByText('Discarding deletes the session and the 3 answered trials kept for it, for good.').waitFor();
      await ask.getByRole('button', { name: 'Discard session and 3 trials' }).waitFor();
      await ask.getByRole('button', { name: 'Keep it' }).click();
      await card.getByRole('button', { name: 'Store as aborted' }).click();
      await page.locator('.badge', { hasText: 'aborted' }).first().waitFor();
      await page.getByTestId('interrupted').waitFor({ state: 'detached' });
      const stored = await page.evaluate(() =>
        window.__mock.db.trials.filter((t) => t.session_id === 's-cut').map((t) => t.trial_index),
      );
      assert.deepEqual(stored, [0, 1, 2]);
      assert.deepEqual(
        await page.evaluate(() => Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)),
        ['s-4'],
      );
    },
    { fixture: [clinic, leftover, interrupted] },
  );

  test(
    'settings: a reset keeps the trials of interrupted tests, written back at once, again until it succeeds',
    async ({ page }) => {
      const journalled = () =>
        page.evaluate(() =>
          Object.entries(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})
            .map(([id, e]) => [id, e.trials.length])
            .sort(),
        );
      await decideLater(page);
      assert.deepEqual(await journalled(), [
        ['s-4', 1],
        ['s-cut', 3],
      ]);
      await nav(page, 'Settings');
      await page.getByRole('button', { name: 'Reset all settings' }).click();
      const ask = page.getByRole('dialog', { name: 'Reset all settings?' });
      await ask
        .getByText('The 4 answered trials kept from 2 interrupted tests stay: they are written back at once.')
        .waitFor();
      await mockSet(page, () => {
        window.__mock.failures.set_setting = 'database error: database is locked';
      });
      await ask.getByRole('button', { name: 'Reset' }).click();
      const behind = page.getByTestId('journal-behind');
      await behind
        .getByText('could not be written back yet: The data file is in use by another program.', { exact: false })
        .waitFor();
      assert.equal((await calls(page, 'reset_settings')).length, 1);
      await behind.waitFor({ state: 'detached' });
      assert.deepEqual(await journalled(), [
        ['s-4', 1],
        ['s-cut', 3],
      ]);
      assert.equal(await page.evaluate(() => window.__mock.db.settings.get('theme') ?? null), null);
    },
    { fixture: [clinic, leftover, interrupted] },
  );
}
