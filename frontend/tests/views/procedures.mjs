// Browser tests of the test procedures: the runs, their pauses and what is stored of them.
import assert from 'node:assert/strict';
import { bench, clinic } from './fixture.mjs';
import {
  calls,
  mockSet,
  nav,
  typeIntoFocused,
  errorShown,
  answer,
  answerReadiness,
  startDialogFor,
  startFromPatient,
  lastSession,
  stopEmpty,
} from './helpers.mjs';

export function register(test) {
  const onsetCount = (page) => page.evaluate(() => window.__onsets.length);

  test(
    'procedures: central RT with practice, a miss, results and the comparison with the latest pre',
    async ({ page }) => {
      // The older "pre" ran this protocol; the latest "pre", the data file's answer, another one.
      await page.evaluate(() => {
        const bench = window.__mock.db.protocols.find((p) => p.id === 'pr-central');
        Object.assign(
          window.__mock.db.sessions.find((x) => x.id === 's-1'),
          {
            protocol_id: bench.id,
            protocol_snapshot_json: JSON.stringify({ ...bench, params: JSON.parse(bench.params_json) }),
          },
        );
      });
      await startFromPatient(page, 'Bench central', 'post');
      await answer(page, 1); // practice
      await page.locator('.test-instructions', { hasText: 'Practice done' }).waitFor();
      assert.equal(await page.locator('.test-progress').textContent(), 'Practice 1 / 1');
      await page.keyboard.press('Space');
      await answer(page, 2);
      await answer(page, 3);
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      assert.equal(await page.locator('.test-layer').count(), 0);

      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.equal(s.session_label, 'post');
      assert.deepEqual(
        s.trials.map((t) => t.outcome),
        ['hit', 'hit', 'miss'],
      ); // the practice trial is not stored
      assert.deepEqual(
        s.trials.map((t) => t.trial_index),
        [0, 1, 2],
      );
      const onsets = await page.evaluate(() => window.__onsets);
      assert.deepEqual(
        onsets.map((o) => [o.index, o.practice]),
        [
          [0, true],
          [0, false],
          [1, false],
          [2, false],
        ],
      );
      for (const [i, t] of s.trials.entries()) {
        assert.equal(t.onset_ts_ms, onsets[i + 1].ts);
        if (t.outcome === 'hit') assert.ok(t.rt_ms >= 100 && t.rt_ms < 1000, `rt ${t.rt_ms}`);
      }
      assert.equal(s.trials[2].rt_ms, null);
      const create = (await calls(page, 'create_session'))[0].input;
      assert.equal(JSON.parse(create.calibration_json).px_per_mm, 3.78);
      assert.deepEqual(
        { ...JSON.parse(create.readiness_json), checked_at: 0 },
        {
          slept_well: true,
          medication: false,
          alcohol: false,
          caffeine: true,
          fatigue: 3,
          not_asked: ['correction_worn'],
          notes: '',
          checked_at: 0,
        },
      );
      assert.ok(JSON.parse(create.environment_json).refresh_interval_ms > 0);
      assert.equal(JSON.parse(create.protocol_snapshot_json).params.trials, 3);
      assert.equal(JSON.parse(s.summary_json).counts.hit, 2);
      assert.deepEqual(
        (await calls(page, 'plugin:window|set_fullscreen')).map((a) => a.value),
        [true, false],
      );

      const results = page.getByTestId('results');
      assert.equal(await results.getByTestId('tile-misses').locator('.stat-value').textContent(), '1');
      assert.ok((await page.locator('[data-testid=rt-histogram] rect').count()) >= 1);
      assert.equal(await page.locator('[data-testid=rt-series] circle').count(), 2);
      const pre = page.getByRole('table', { name: 'Latest “pre” session' });
      await pre.locator('tr[data-measure=median_ms]', { hasText: 'better' }).waitFor(); // against 310 ms
      assert.equal(await pre.locator('tr[data-measure=median_ms] td').nth(2).textContent(), '310 ms');
      assert.equal(
        await page.getByTestId('comparison-passed-over').textContent(),
        'The “pre” session of 2026-03-01 10:00 (“central_rt protocol”) ran another protocol, so it is not compared.',
      );
      assert.equal(await page.getByRole('table', { name: /Previous “post”/ }).count(), 0);
      // Nothing disturbed this run, and it says so rather than nothing.
      assert.equal(await page.getByTestId('run-interruptions').textContent(), 'none: nothing disturbed the run');
      // A loaded machine may really deliver an onset a frame late; only that may warn here.
      const warning = page.getByTestId('run-warning');
      if (await warning.count()) assert.match(await warning.textContent(), /^The screen did not keep time:/);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: peripheral RT started from the dashboard',
    async ({ page }) => {
      await page.getByRole('button', { name: /^Patient:/ }).click();
      await typeIntoFocused(page, 'Berg');
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: /^Protocol:/ }).click();
      await typeIntoFocused(page, 'Bench peripheral');
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: 'Start test' }).click();
      const dialog = page.getByRole('dialog', { name: 'Start a test' });
      await dialog.getByRole('radiogroup', { name: 'Eye tested' }).getByRole('radio', { name: 'Left' }).click();
      await answerReadiness(dialog);
      await dialog.getByRole('button', { name: 'Begin test' }).click();
      await page.locator('.test-instructions', { hasText: 'red dot' }).waitFor();
      await page.keyboard.press('Space');
      for (let n = 1; n <= 4; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.deepEqual(
        s.trials.map((t) => t.outcome),
        ['hit', 'hit', 'hit', 'hit'],
      );
      const spots = s.trials
        .map((t) => JSON.parse(t.stim_json))
        .map((st) => `${st.x_deg},${st.y_deg}`)
        .sort();
      assert.deepEqual(spots, ['-5,0', '0,-5', '0,5', '5,0']);
      assert.ok(
        s.trials.every(
          (t) => t.response_key === ' ' && typeof t.onset_ts_ms === 'number' && Number.isInteger(t.frame_drops),
        ),
      );
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: choice RT scores the right and the wrong key',
    async ({ page }) => {
      await startFromPatient(page, 'Bench choice');
      for (let n = 1; n <= 4; n++) await answer(page, n, 'f');
      await page.getByRole('heading', { name: /Choice RT · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      assert.equal(s.trials.length, 4);
      for (const t of s.trials) {
        const expected = JSON.parse(t.extra_json).expected_key;
        assert.equal(t.response_key, 'f');
        assert.equal(t.outcome, expected === 'f' ? 'correct' : 'wrong_key');
      }
      assert.deepEqual(s.trials.map((t) => t.outcome).sort(), ['correct', 'correct', 'wrong_key', 'wrong_key']);
      assert.equal(JSON.parse(s.summary_json).accuracy, 0.5);
      assert.equal(await page.getByTestId('tile-hits').locator('.stat-value').textContent(), '2');
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: visual field with a blind-spot check, and the field map',
    async ({ page }) => {
      await startFromPatient(page, 'Bench field', 'pre', true, 'Right');
      for (let n = 1; n <= 5; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Visual field · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      const stims = s.trials.map((t) => JSON.parse(t.stim_json));
      assert.equal(stims.filter((x) => x.blind_spot_check).length, 1);
      for (const [i, t] of s.trials.entries())
        assert.equal(t.outcome, stims[i].blind_spot_check ? 'false_alarm' : 'hit');
      const vf = JSON.parse(s.summary_json).visual_field;
      assert.equal(vf.locations.length, 4);
      assert.equal(vf.fixation_losses, 1);
      assert.equal(await page.locator('[data-testid=field-map] [data-seen="1"]').count(), 4);
      // One blind-spot check and no catch trial: too few to assess the field by, and the tile says why.
      const tile = page.getByTestId('tile-reliability');
      assert.equal(await tile.locator('.stat-value').textContent(), 'not assessed');
      assert.deepEqual(await tile.locator('.stat-note').allTextContents(), [
        'Fixation losses rest on 1 blind-spot check, and at least 3 are needed.',
        'False positives were not checked: no catch trial was presented.',
      ]);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: Escape asks first; going on runs the trial under way again, stopping keeps the answered trials as aborted',
    async ({ page }) => {
      await startFromPatient(page, 'Bench long');
      await answer(page, 1);
      await answer(page, 2, 'Escape');
      const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
      await ask
        .getByText('Escape was pressed. Stop the test and keep the 1 answered trial as an aborted session, or go on.')
        .waitFor();
      await page.keyboard.press('Enter');
      await ask.waitFor({ state: 'detached' });
      await answer(page, 3);
      await answer(page, 4, 'Escape');
      await ask.getByText('keep the 2 answered trials as an aborted session').waitFor();
      await ask.getByRole('button', { name: 'Stop and keep 2 trials' }).click();
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      assert.equal(s.status, 'aborted');
      // The trial Escape cut off first went back to the end; the one cut off at the stop has no row.
      assert.deepEqual(
        s.trials.map((t) => [t.trial_index, t.outcome]),
        [
          [0, 'hit'],
          [2, 'hit'],
        ],
      );
      assert.equal(await onsetCount(page), 4);
      const summary = JSON.parse(s.summary_json);
      assert.equal(summary.counts.aborted ?? 0, 0);
      assert.deepEqual(
        summary.interruptions.map((i) => [i.kind, i.trial_index, i.outcome]),
        [
          ['escape', 1, 'went_on'],
          ['escape', 3, 'stopped'],
        ],
      );
      assert.equal(summary.stop_reason, 'The examiner stopped the test with Escape.');
      await page.locator('.badge', { hasText: 'aborted' }).first().waitFor();
    },
    { fixture: [clinic, bench] },
  );

  const paused = (page, reason) =>
    page.getByRole('alertdialog', { name: 'The test is paused' }).filter({ hasText: reason }).waitFor();
  /** Until the pause lets the examiner go on: nothing keeps the run back any longer. */
  const goOnAllowed = (page) => page.locator('.test-pause .test-pause-blocked').waitFor({ state: 'hidden' });

  test(
    'procedures: focus lost mid-run pauses; the trial under way runs again at the end; only the examiner key goes on',
    async ({ page }) => {
      await startFromPatient(page, 'Bench long');
      await answer(page, 1);
      await answer(page, 2);
      await page.waitForFunction(() => window.__onsets.length >= 3);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await paused(page, 'Another window took the focus during the run.');
      // The patient's key neither answers nor goes on.
      await page.keyboard.press('Space');
      await page.waitForTimeout(150);
      assert.equal(await page.getByRole('alertdialog').count(), 1);
      assert.equal(await onsetCount(page), 3);
      await page.keyboard.press('Enter');
      for (let n = 4; n <= 6; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.deepEqual(
        s.trials.map((t) => t.outcome),
        ['hit', 'hit', 'hit', 'hit', 'hit'],
        'the interrupted trial is not stored as a miss',
      );
      const onsets = await page.evaluate(() => window.__onsets.map((o) => o.index));
      assert.deepEqual(onsets, [0, 1, 2, 3, 4, 2], 'the trial under way ran again last');
      const summary = JSON.parse(s.summary_json);
      assert.equal(summary.interruptions.length, 1);
      const [i] = summary.interruptions;
      assert.deepEqual([i.kind, i.trial_index, i.outcome], ['focus', 2, 'went_on']);
      assert.ok(i.duration_ms >= 150 && !Number.isNaN(Date.parse(i.at)), JSON.stringify(i));
      assert.equal(summary.stop_reason, undefined);
      // The results say so before any figure, and list the pause.
      await page.getByTestId('run-warning').filter({ hasText: 'This run was disturbed: paused once for' }).waitFor();
      const rows = page.getByRole('table', { name: 'Interruptions' }).locator('tbody tr');
      assert.equal(await rows.count(), 1);
      assert.match(
        await rows.innerText(),
        /Another window took the focus during the run\.\s+trial 3 not scored, run again at the end of its block\s+went on/,
      );
      assert.ok(typeof JSON.parse(s.trials[0].extra_json).onset_delay_ms === 'number');
      assert.equal(summary.timing.recorded, true);
      assert.equal(summary.timing.onsets, 5);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a change of the window pauses; the stage is measured and drawn anew, or the run stops when a location no longer fits',
    async ({ page }) => {
      await startFromPatient(page, 'Bench peripheral', 'pre', false, 'Left');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => window.__onsets.length >= 1);
      await page.setViewportSize({ width: 1000, height: 700 });
      await paused(page, 'The window changed size during the run, from 1280 × 800 px to 1000 × 700 px.');
      await goOnAllowed(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.__onsets.length >= 2);
      const canvas = await page.evaluate(() => {
        const c = document.querySelector('.test-canvas');
        return [
          c.width,
          c.height,
          Math.round(c.clientWidth * devicePixelRatio),
          Math.round(c.clientHeight * devicePixelRatio),
          c.clientWidth,
        ];
      });
      assert.deepEqual(
        canvas,
        [canvas[2], canvas[3], canvas[2], canvas[3], 1000],
        'the canvas bitmap is its CSS size times the pixel ratio',
      );
      // 5° locations at 33 px per degree need more than 320 px across.
      await page.setViewportSize({ width: 320, height: 320 });
      const stopped = page
        .getByRole('alertdialog', { name: 'The test is paused' })
        .filter({ hasText: 'The test has stopped.' });
      await stopped.filter({ hasText: 'do not fit' }).waitFor();
      assert.equal(await stopped.getByRole('button', { name: 'Go on' }).count(), 0);
      await stopped.getByRole('button', { name: 'Close' }).click();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
      const s = await lastSession(page);
      assert.equal(s.status, 'aborted');
      const summary = JSON.parse(s.summary_json);
      assert.deepEqual(
        summary.interruptions.map((i) => [i.kind, i.outcome, i.stage?.width_px]),
        [
          ['stage', 'went_on', 1000],
          ['stage', 'stopped', 320],
        ],
      );
      assert.match(
        summary.stop_reason,
        /^The window changed size during the run, from 1000 × 700 px to 320 × 320 px\. \d of the 4 planned locations do not fit/,
      );
      // Each change came while a trial was shown: neither is scored.
      assert.deepEqual(
        summary.interruptions.map((i) => i.trial_index),
        [0, 1],
      );
      assert.equal(s.trials.length, 0);
      await page.getByTestId('run-stop-reason').filter({ hasText: 'do not fit' }).waitFor();
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: going on waits for the focus; the pause says what to do and lasts until the focus is back',
    async ({ page }) => {
      await startFromPatient(page, 'Bench long');
      await answer(page, 1);
      await page.waitForFunction(() => window.__onsets.length >= 2);
      // Another window holds the focus, as without a window manager after a click on the pause.
      await page.evaluate(() => {
        window.__focused = false;
        document.hasFocus = () => window.__focused;
        window.__lostAt = performance.now();
        window.dispatchEvent(new Event('blur'));
      });
      await paused(page, 'Another window took the focus during the run.');
      const box = page.getByRole('alertdialog', { name: 'The test is paused' });
      await box.getByRole('button', { name: 'Go on' }).click();
      await page.keyboard.press('Enter');
      await box
        .getByRole('status')
        .filter({ hasText: 'This window does not have the keyboard focus, so the patient’s keys would not reach it' })
        .waitFor();
      await page.waitForTimeout(300);
      assert.equal(await box.count(), 1, 'the pause stays while the focus is elsewhere');
      assert.equal(await onsetCount(page), 2);
      await page.evaluate(() => {
        window.__focused = true;
        window.__backAt = performance.now();
        window.dispatchEvent(new Event('focus'));
      });
      await goOnAllowed(page);
      await box.getByRole('button', { name: 'Go on' }).click();
      for (let n = 3; n <= 6; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
      const s = await lastSession(page);
      assert.deepEqual(
        s.trials.map((t) => t.outcome),
        ['hit', 'hit', 'hit', 'hit', 'hit'],
      );
      const [i] = JSON.parse(s.summary_json).interruptions;
      const away = await page.evaluate(() => window.__backAt - window.__lostAt);
      assert.deepEqual([i.kind, i.trial_index, i.outcome], ['focus', 1, 'went_on']);
      assert.ok(i.duration_ms >= away, `${i.duration_ms} ms paused, ${away} ms without the focus`);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a size passed through is never checked, and a change during a pause joins that pause',
    async ({ page }) => {
      await startFromPatient(page, 'Bench peripheral', 'pre', false, 'Left');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => window.__onsets.length >= 1);
      // On its way to a size that fits, the stage passes through one where no location does.
      await page.setViewportSize({ width: 320, height: 320 });
      await page.setViewportSize({ width: 1000, height: 700 });
      await paused(page, 'The window changed size during the run, from 1280 × 800 px to 1000 × 700 px.');
      await goOnAllowed(page);
      const box = page.getByRole('alertdialog', { name: 'The test is paused' });
      assert.equal(await box.getByText('The test has stopped.').count(), 0);
      await page.keyboard.press('Enter');
      await answer(page, 2);
      await page.waitForFunction(() => window.__onsets.length >= 3);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await paused(page, 'Another window took the focus during the run.');
      await page.setViewportSize({ width: 1100, height: 750 });
      const both =
        'Another window took the focus during the run. The window changed size during the run, from 1000 × 700 px to 1100 × 750 px.';
      await paused(page, both);
      await goOnAllowed(page);
      await page.keyboard.press('Enter');
      for (let n = 4; n <= 6; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.deepEqual(
        JSON.parse(s.summary_json).interruptions.map((i) => [i.kind, i.reason, i.stage?.width_px]),
        [
          ['stage', 'The window changed size during the run, from 1280 × 800 px to 1000 × 700 px.', 1000],
          ['focus', both, 1100],
        ],
      );
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a window changed while the instructions are up is checked again before the first trial',
    async ({ page }) => {
      await startFromPatient(page, 'Bench peripheral', 'pre', false, 'Left');
      await page.setViewportSize({ width: 320, height: 320 });
      await page.keyboard.press('Space');
      await page.getByRole('alertdialog', { name: 'The test is paused' }).filter({ hasText: 'do not fit' }).waitFor();
      assert.equal(await onsetCount(page), 0, 'no stimulus was shown on a stage that was not checked');
      await page.keyboard.press('Escape');
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
      const s = await lastSession(page);
      assert.equal(s.status, 'aborted');
      assert.deepEqual(
        JSON.parse(s.summary_json).interruptions.map((i) => [i.kind, i.trial_index, i.outcome]),
        [['stage', 0, 'stopped']],
      );
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: nothing of the views shows at the edge of the stage',
    async ({ page }) => {
      await startFromPatient(page, 'Bench long', 'pre', false);
      const stage = await page.evaluate(() => {
        const layer = document.querySelector('.test-layer');
        layer.focus();
        const r = (e) => {
          const b = e.getBoundingClientRect();
          return [b.left, b.top, b.width, b.height];
        };
        return {
          outline: getComputedStyle(layer).outlineStyle,
          canvas: r(document.querySelector('.test-canvas')),
          window: [0, 0, innerWidth, innerHeight],
          scroll: getComputedStyle(document.querySelector('.content')).overflowY,
        };
      });
      assert.equal(stage.outline, 'none');
      assert.deepEqual(stage.canvas, stage.window);
      assert.equal(stage.scroll, 'hidden', 'the view under the stage keeps no scrollbar to draw over it');
      await stopEmpty(page);
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.content')).overflowY), 'auto');
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: Escape before the first scored trial asks, and stopping discards the empty session',
    async ({ page }) => {
      // At the instructions: going on keeps them; stopping leaves no session behind.
      await startFromPatient(page, 'Bench long', 'pre', false);
      await page.keyboard.press('Escape');
      const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
      await ask.getByText('Nothing was scored yet.', { exact: false }).waitFor();
      await ask.getByRole('button', { name: 'Go on' }).click();
      await page.locator('.test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
      const first = (await lastSession(page)).id;
      await stopEmpty(page);
      assert.deepEqual(await calls(page, 'discard_session'), [{ sessionId: first }]);
      assert.equal(await page.evaluate((id) => window.__mock.db.sessions.some((x) => x.id === id), first), false);
      assert.equal(await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).count(), 0);

      // At "Practice done", and during the practice.
      for (const when of ['practice done', 'practice']) {
        await startFromPatient(page, 'Bench central', 'pre', false);
        await page.keyboard.press('Space');
        if (when === 'practice done') {
          await answer(page, 1);
          await page.locator('.test-instructions', { hasText: 'Practice done' }).waitFor();
        } else {
          await page.waitForFunction(() => window.__onsets.length >= 1);
        }
        const id = (await lastSession(page)).id;
        await stopEmpty(page);
        assert.equal(await page.evaluate((x) => window.__mock.db.sessions.some((s) => s.id === x), id), false, when);
        await page.evaluate(() => {
          window.__onsets.length = 0;
        });
      }
      assert.equal((await calls(page, 'complete_session')).length, 0);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: no test without calibration; the screen is measured first and kept in settings',
    async ({ page }) => {
      await nav(page, 'Patients');
      await page.getByRole('row', { name: /Berg, Ada/ }).click();
      await page.getByRole('button', { name: 'Start test' }).click();
      const measure = page.getByRole('dialog', { name: 'Measure the screen' });
      await measure.getByRole('radio', { name: 'A ruler' }).click();
      await measure.getByLabel('Length of the line (mm)').fill('0');
      await measure.getByRole('button', { name: 'Save calibration' }).click();
      await errorShown(page, 'the measured length must be a positive number');
      await measure.getByLabel('Length of the line (mm)').fill('100');
      await measure.getByLabel('Viewing distance (cm)').fill('60');
      await measure.getByRole('button', { name: 'Save calibration' }).click();
      const start = page.getByRole('dialog', { name: 'Start a test' });
      await start.getByText('4.00 px per mm (ruler), viewing distance 60.0 cm').waitFor();
      const stored = JSON.parse((await calls(page, 'set_setting')).find((c) => c.key === 'calibration').valueJson);
      assert.equal(stored.px_per_mm, 4);
      assert.equal(stored.viewing_distance_mm, 600);
      assert.ok(Math.abs(stored.px_per_deg - 41.89) < 0.01);
      await start.getByRole('button', { name: 'Cancel' }).click();
      await nav(page, 'Settings');
      await page.getByTestId('calibration-card').getByText('4.00 px per mm').waitFor();
      assert.equal((await calls(page, 'create_session')).length, 0);
    },
    { fixture: clinic },
  );

  test(
    'procedures: a refused completion keeps the trials and stores them on retry',
    async ({ page }) => {
      await mockSet(page, () => {
        window.__mock.failures.complete_session = 'database error: database is locked';
      });
      await startFromPatient(page, 'Bench choice');
      for (let n = 1; n <= 4; n++) await answer(page, n, 'j');
      const dialog = page.getByRole('dialog', { name: 'The test could not be finished' });
      await dialog
        .getByRole('alert')
        .filter({ hasText: 'The results could not be stored.' })
        .getByText('The data file is in use by another program.')
        .waitFor();
      assert.equal((await lastSession(page)).status, 'in_progress');
      await dialog.getByRole('button', { name: 'Try again' }).click();
      await page.getByRole('heading', { name: /Choice RT · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.equal(s.trials.length, 4);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a journal two trials behind pauses the run with the reason; going on runs unprotected until it catches up',
    async ({ page }) => {
      const kept = () =>
        page.evaluate(
          () =>
            Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]
              ?.trials.length ?? 0,
        );
      await startFromPatient(page, 'Bench long');
      await answer(page, 1);
      await page.waitForFunction(
        () =>
          Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]?.trials
            .length === 1,
      );
      await mockSet(page, () => {
        window.__mock.failing.set_setting = 'database error: database or disk is full';
      });
      await answer(page, 2);
      await answer(page, 3);
      const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
      await ask
        .getByText(
          'The answered trials are not being kept: The disk is full. 2 answered trials are not in the data file',
          { exact: false },
        )
        .waitFor();
      assert.equal(await onsetCount(page), 3, 'paused between trials, before the next one');
      await page.keyboard.press('Enter');
      await answer(page, 4);
      await answer(page, 5);
      await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
      assert.equal(await kept(), 1, 'the journal never took the later trials');
      await mockSet(page, () => {
        delete window.__mock.failing.set_setting;
      });
      const s = await lastSession(page);
      assert.equal(s.status, 'completed');
      assert.equal(s.trials.length, 5);
      const [i] = JSON.parse(s.summary_json).interruptions;
      assert.deepEqual([i.kind, i.trial_index, i.outcome], ['journal', null, 'went_on']);
      // Once nothing is owed, the emptied journal is stored again by itself.
      await page.waitForFunction(() => window.__mock.db.settings.get('trial_journal') === 'null');
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a refused completion says truly where the trials are; giving up discards them',
    async ({ page }) => {
      const journalled = () => page.evaluate(() => window.__mock.db.settings.get('trial_journal') ?? null);
      await startFromPatient(page, 'Bench choice');
      for (let n = 1; n <= 3; n++) await answer(page, n, 'j');
      await page.waitForFunction(
        () =>
          Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]?.trials
            .length === 3,
      );
      await mockSet(page, () => {
        window.__mock.failing.set_setting = 'database error: database or disk is full';
        window.__mock.failures.complete_session = 'database error: database or disk is full';
      });
      await answer(page, 4, 'j');
      const dialog = page.getByRole('dialog', { name: 'The test could not be finished' });
      const unstored = dialog.getByTestId('unstored');
      await unstored
        .getByText('The 4 answered trials of this run are held only in this window, not in the data file', {
          exact: false,
        })
        .waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Decide at the next start' }).count(), 0);
      await mockSet(page, () => {
        delete window.__mock.failing.set_setting;
      });
      // The journal is written again by itself, and the dialog says so.
      await unstored
        .getByText("The 4 answered trials of this run are kept in the data file's journal", { exact: false })
        .waitFor();
      await dialog.getByRole('button', { name: 'Decide at the next start' }).waitFor();
      const running = await lastSession(page);
      assert.equal(JSON.parse(await journalled()).sessions[running.id].trials.length, 4);
      await dialog.getByRole('button', { name: 'Give up the results' }).click();
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await calls(page, 'discard_session'), [{ sessionId: running.id }]);
      assert.equal(await page.evaluate((id) => window.__mock.db.sessions.some((s) => s.id === id), running.id), false);
      assert.equal(await journalled(), 'null');
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a protocol with a wrong kind of value is refused before any session is made',
    async ({ page }) => {
      await mockSet(page, () => {
        const p = window.__mock.db.protocols.find((x) => x.id === 'pr-long');
        p.params_json = JSON.stringify({ ...JSON.parse(p.params_json), trials: '5' });
      });
      const dialog = await startDialogFor(page, 'Bench long');
      await errorShown(page, 'cannot run until its protocol is fixed: Trials must be a whole number');
      assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
      assert.equal(await page.locator('.test-layer').count(), 0);
      assert.equal((await calls(page, 'create_session')).length, 0);
    },
    { fixture: [clinic, bench] },
  );
}
