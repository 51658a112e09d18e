// Browser tests of what keeps a result from looking valid when it is not: the protocol checks,
// the fit of the planned locations, the readiness answers and the eye of a field test.
import assert from 'node:assert/strict';
import { bench, clinic, fields } from './fixture.mjs';

export function register({
  test,
  calls,
  nav,
  errorShown,
  answer,
  answerReadiness,
  lastSession,
  startDialogFor: openStart,
}) {
  const field = (page, id) => page.locator(`#${id}`);
  const faultOf = (page, id) => page.locator(`#${id}-fault`);

  test('protocols: every bad value is named beside its field and nothing is saved while one stands', async ({
    page,
  }) => {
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
    assert.deepEqual(
      [
        saved.trials,
        saved.practice_trials,
        saved.catch_ratio,
        saved.foreperiod.min_ms,
        saved.min_rt_ms,
        saved.max_rt_ms,
        saved.response_keys,
      ],
      [20, 2, 0.2, 500, 100, 500, [' ', 'f']],
    );
  });

  test('protocols: the first press on Save after typing in a list field counts, whether its message comes or goes', async ({
    page,
  }) => {
    await nav(page, 'Protocols');
    // A real press and release at the button's centre, as measured before the press.
    const pressSave = async (dialog) => {
      const save = dialog.getByRole('button', { name: 'Save protocol' });
      await save.evaluate((b) => b.scrollIntoView({ block: 'center' }));
      const box = await save.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.up();
    };
    await page.getByRole('button', { name: 'New protocol' }).click();
    const dialog = page.getByRole('dialog', { name: 'New protocol' });
    await dialog.getByLabel('Name').fill('Keys');
    // Typed, not committed: the field's message comes when the press takes the focus away.
    await dialog.getByLabel('Response keys').fill('f, F');
    await pressSave(dialog);
    await dialog.getByRole('alert').filter({ hasText: 'Nothing was saved: one value needs fixing first.' }).waitFor();
    assert.equal(
      await faultOf(page, 'pp-response_keys').textContent(),
      'Response key 2 is the same key as response key 1',
    );
    // And when the fix takes the messages away, the button they held down must still take the press.
    await dialog.getByLabel('Response keys').fill('f, j');
    await pressSave(dialog);
    await page.waitForFunction(() => window.__mock.calls.some((x) => x.cmd === 'save_protocol'));
    assert.deepEqual(JSON.parse((await calls(page, 'save_protocol'))[0].input.params_json).response_keys, ['f', 'j']);
  });

  test('protocols: a choice test needs one distinct key per stimulus; the JSON editor meets the same checks', async ({
    page,
  }) => {
    await nav(page, 'Protocols');
    await page.getByRole('button', { name: 'New protocol' }).click();
    const dialog = page.getByRole('dialog', { name: 'New protocol' });
    await dialog.getByLabel('Name').fill('Two keys');
    await dialog.getByLabel('Test type').selectOption('choice_rt');
    await field(page, 'pp-stimuli-1-key').fill('f');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    assert.equal(
      await faultOf(page, 'pp-stimuli-1-key').textContent(),
      'Stimulus 2 key is the same key as stimulus 1 key',
    );
    await dialog.getByRole('button', { name: 'Remove' }).first().click();
    assert.equal(
      await page.locator('#pp-stimuli-fault').textContent(),
      'Stimuli must hold at least 2 stimuli, one per choice',
    );

    await dialog.getByRole('radio', { name: 'JSON' }).click();
    await dialog
      .getByLabel('Parameters as JSON')
      .fill('{"trials": 10, "foreperiod": {"dist": "uniform", "min_ms": 5000, "max_ms": 1000}}');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    const list = dialog.getByRole('alert', { name: 'Faults of the parameters' });
    await list.getByText('Foreperiod minimum must not be above the maximum (1000 ms)').waitFor();
    // A misspelt key would run on its default: it is named, with the key meant.
    await dialog.getByLabel('Parameters as JSON').fill('{"trails": 10}');
    await dialog.getByRole('button', { name: 'Save protocol' }).click();
    await list.getByText('The parameter “trails” is not one this test knows (nearest known: “trials”)').waitFor();
    assert.equal((await calls(page, 'save_protocol')).length, 0);
  });

  test(
    "procedures: a stored protocol that breaks a check does not start, with the form's message",
    async ({ page }) => {
      await page.evaluate(() => {
        const p = window.__mock.db.protocols.find((x) => x.id === 'pr-long');
        p.params_json = JSON.stringify({
          ...JSON.parse(p.params_json),
          foreperiod: { dist: 'uniform', min_ms: 5000, max_ms: 1000 },
          response_keys: [],
        });
      });
      const dialog = await openStart(page, 'Bench long');
      await answerReadiness(dialog);
      await dialog.locator('#begin-hint', { hasText: 'Fix the protocol, or choose another, to begin.' }).waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
      await errorShown(
        page,
        '“Bench long” cannot run until its protocol is fixed: Foreperiod minimum must not be above the maximum (1000 ms); Response keys must not be empty.',
      );
      assert.equal(await page.locator('.test-layer').count(), 0);
      assert.equal((await calls(page, 'create_session')).length, 0);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: stored parameters with a key the test does not know, or that are no group, do not start',
    async ({ page }) => {
      for (const [params, message] of [
        ['{"trails": 10}', 'The parameter “trails” is not one this test knows (nearest known: “trials”)'],
        ['[1,2]', 'The parameters must be a group of values in braces { }, not a list'],
      ]) {
        await page.evaluate((text) => {
          window.__mock.db.protocols.find((x) => x.id === 'pr-long').params_json = text;
        }, params);
        await nav(page, 'Dashboard');
        const dialog = await openStart(page, 'Bench long');
        await errorShown(page, `“Bench long” cannot run until its protocol is fixed: ${message}.`);
        assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
        await dialog.getByRole('button', { name: 'Cancel' }).click();
      }
      assert.equal((await calls(page, 'create_session')).length, 0);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'readiness: every item starts unanswered, Begin asks for the missing ones, only answers are stored',
    async ({ page }) => {
      const dialog = await openStart(page, 'Bench central');
      const checked = await dialog.locator('.readiness [role=radio][aria-checked=true]').count();
      assert.equal(checked, 0);
      await dialog
        .getByRole('radiogroup', { name: 'Slept well last night' })
        .getByRole('radio', { name: 'Yes', exact: true })
        .click();
      await dialog
        .getByRole('radiogroup', { name: 'Caffeine in the last hours' })
        .getByRole('radio', { name: 'Not asked' })
        .click();
      await dialog
        .locator('#begin-hint', {
          hasText:
            'Answer every readiness item (yes, no or not asked) to begin: Glasses or other correction worn, Medication in the last hours, Alcohol in the last hours, Fatigue.',
        })
        .waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
      assert.equal((await calls(page, 'create_session')).length, 0);
      await answerReadiness(dialog, {
        'Slept well last night': 'Yes',
        'Caffeine in the last hours': 'Not asked',
        Fatigue: 'Not asked',
      });
      await dialog.getByRole('button', { name: 'Begin test' }).click();
      await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
      const stored = JSON.parse((await calls(page, 'create_session'))[0].input.readiness_json);
      assert.deepEqual(
        { ...stored, checked_at: 0 },
        {
          slept_well: true,
          correction_worn: false,
          medication: false,
          alcohol: false,
          not_asked: ['caffeine', 'fatigue'],
          notes: '',
          checked_at: 0,
        },
      );
      await page.keyboard.press('Escape');
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a location that does not fit the stage stops the start and says what it needs',
    async ({ page }) => {
      await page.evaluate(() => {
        const p = window.__mock.db.protocols.find((x) => x.id === 'pr-peripheral');
        p.params_json = JSON.stringify({ ...JSON.parse(p.params_json), eccentricities_deg: [5, 30], trials: 8 });
      });
      const dialog = await openStart(page, 'Bench peripheral');
      await dialog.getByRole('radiogroup', { name: 'Eye tested' }).getByRole('radio', { name: 'Right' }).click();
      await answerReadiness(dialog);
      await dialog.getByRole('button', { name: 'Begin test' }).click();
      const refusal = page.getByRole('dialog', { name: 'The test could not be started' });
      // 3.78 px per mm at 50 cm on 1280 × 800: atan(169 mm / 500 mm) = 18.7° to each side, 11.9° up and down.
      await refusal
        .getByText(
          '4 of the 8 planned locations do not fit on the screen: (0°, 30°), (−30°, 0°), (30°, 0°), (0°, −30°).',
        )
        .waitFor();
      await refusal
        .getByText(
          /reaches 18\.7° to each side and 11\.9° up and down at 50\.0 cm\. Seat the patient at 17\.[0-9] cm or closer/,
        )
        .waitFor();
      assert.equal((await calls(page, 'create_session')).length, 0);
      assert.equal(await page.locator('.test-layer').count(), 0);
    },
    { fixture: [clinic, bench] },
  );

  test(
    'procedures: a field test needs its eye; the left eye gets its blind spot on the left, stored with the session',
    async ({ page }) => {
      const dialog = await openStart(page, 'Bench field');
      await answerReadiness(dialog);
      await dialog.locator('#begin-hint', { hasText: 'Choose the eye tested to begin.' }).waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
      await dialog.getByRole('radiogroup', { name: 'Eye tested' }).getByRole('radio', { name: 'Left' }).click();
      await dialog.getByRole('button', { name: 'Begin test' }).click();
      await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
      await page.keyboard.press('Space');
      for (let n = 1; n <= 5; n++) await answer(page, n);
      await page.getByRole('heading', { name: /Visual field · Berg, Ada/ }).waitFor();
      const s = await lastSession(page);
      const env = JSON.parse(s.environment_json);
      assert.equal(env.eye, 'left');
      assert.deepEqual(Object.keys(env.stage).sort(), ['fullscreen', 'height_px', 'width_px']);
      assert.ok(env.field.half_width_deg > 18.5 && env.field.half_width_deg < 19, JSON.stringify(env.field));
      assert.equal(JSON.parse(s.calibration_json).projection, 'tangent');
      const checks = s.trials.map((t) => JSON.parse(t.stim_json)).filter((x) => x.blind_spot_check);
      assert.deepEqual(
        checks.map((c) => [c.x_deg, c.y_deg]),
        [[-15, 1.5]],
      );
    },
    { fixture: [clinic, bench] },
  );

  test(
    'sessions: trials are numbered from 1 for people; the stored index stays',
    async ({ page }) => {
      await nav(page, 'Sessions');
      await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').filter({ hasText: '2026-03-01' }).click();
      const rows = page.getByRole('table', { name: 'Trials' }).locator('tbody tr');
      await rows.first().waitFor();
      assert.deepEqual(await rows.locator('td:first-child').allTextContents(), ['1', '2', '3', '4', '5', '6']);
      const series = page.getByTestId('rt-series');
      assert.equal(await series.locator('[data-tick-x] text').first().textContent(), '1');
      assert.match(await series.locator('circle title').first().textContent(), /^Trial 1: /);
      assert.deepEqual(
        await page.evaluate(() => window.__mock.db.trials.map((t) => t.trial_index)),
        [0, 1, 2, 3, 4, 5],
      );
    },
    { fixture: clinic },
  );

  test(
    'settings: the default viewing distance is the one calibration, the start dialog and the run use',
    async ({ page }) => {
      await nav(page, 'Settings');
      await page.getByLabel('Viewing distance (cm)').fill('80');
      await page.getByRole('button', { name: 'Save defaults' }).click();
      await page.getByText('Saved.').waitFor();
      const card = page.getByTestId('calibration-card');
      await card.getByText('3.78 px per mm (card), viewing distance 80.0 cm').waitFor();
      await card.getByRole('button', { name: 'Measure again' }).click();
      assert.equal(await card.getByLabel('Viewing distance (cm)').inputValue(), '80');
      await card.getByRole('button', { name: 'Cancel' }).click();
      assert.equal(await page.getByText('Screen width').count(), 0);

      const dialog = await openStart(page, 'Bench central');
      await dialog.getByText('viewing distance 80.0 cm').waitFor();
      await answerReadiness(dialog);
      await dialog.getByRole('button', { name: 'Begin test' }).click();
      await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
      const cal = JSON.parse((await calls(page, 'create_session'))[0].input.calibration_json);
      assert.equal(cal.viewing_distance_mm, 800);
      assert.ok(Math.abs(cal.px_per_deg - 2 * 800 * Math.tan(Math.PI / 360) * 3.78) < 1e-9);
      // Escape asks; stopped before the first scored trial, the session is discarded.
      await page.keyboard.press('Escape');
      await page
        .getByRole('alertdialog', { name: 'The test is paused' })
        .getByRole('button', { name: 'Stop and discard the session' })
        .click();
      await page.locator('.test-layer').waitFor({ state: 'detached' });

      // Measured again from the start dialog at another distance: that becomes the default.
      const again = await openStart(page, 'Bench central');
      await again.getByRole('button', { name: 'Measure again' }).click();
      const measure = page.getByRole('dialog', { name: 'Measure the screen' });
      assert.equal(await measure.getByLabel('Viewing distance (cm)').inputValue(), '80');
      await measure.getByLabel('Viewing distance (cm)').fill('65');
      await measure.getByRole('button', { name: 'Save calibration' }).click();
      await page.getByRole('dialog', { name: 'Start a test' }).getByText('viewing distance 65.0 cm').waitFor();
      await page.getByRole('dialog', { name: 'Start a test' }).getByRole('button', { name: 'Cancel' }).click();
      await nav(page, 'Settings');
      assert.equal(await page.getByLabel('Viewing distance (cm)').inputValue(), '65');
    },
    { fixture: [clinic, bench] },
  );

  test('help: the onset lag says what it measures, from which clock, and what it cannot see', async ({ page }) => {
    await nav(page, 'Help');
    await page.getByRole('tab', { name: 'Sessions and export' }).click();
    const text = await page.getByTestId('help-onset-timing').textContent();
    for (const part of [
      /What is measured: the time stamp of the frame that first drew a stimulus/,
      /Which clock: the page's frame clock/,
      /What it cannot see: everything after the page's frame/,
    ])
      assert.match(text, part);
    await page.getByRole('tab', { name: 'Export columns' }).click();
    const row = page
      .getByRole('table', { name: 'Trial columns' })
      .locator('tr')
      .filter({ hasText: 'onset_frame_clock_lag_ms' });
    assert.match(await row.textContent(), /It is not the screen's latency/);
  });

  test('help: says how the screen is measured and where the viewing distance is set', async ({ page }) => {
    await nav(page, 'Help');
    const body = page.locator('main');
    await body.getByText(/hold a bank card against the screen/).waitFor();
    await body
      .getByText(
        /The viewing distance, from the patient's eyes to the screen, is entered with the measurement and under/,
      )
      .waitFor();
    assert.equal(await body.getByText(/measure the screen width/).count(), 0);
  });

  test(
    'visual field: no location mark covers the side labels of the map, even at the edge of a 24° field',
    async ({ page }) => {
      await page.evaluate(() => {
        const db = window.__mock.db;
        const f = db.sessions.find((x) => x.id === 'f-3');
        const summary = JSON.parse(f.summary_json);
        // A 6° grid out to 24°, as the screening protocol tests it.
        const locations = [];
        for (const x of [-21, -15, -9, -3, 3, 9, 15, 21])
          for (const y of [-21, -15, -9, -3, 3, 9, 15, 21]) {
            if (Math.hypot(x, y) <= 24)
              locations.push({ x_deg: x, y_deg: y, presented: 1, seen: (x + y) % 4 === 0 ? 0 : 1 });
          }
        summary.visual_field.locations = locations;
        f.summary_json = JSON.stringify(summary);
      });
      await nav(page, 'Sessions');
      await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').filter({ hasText: '2026-04-03' }).click();
      const map = page.getByTestId('field-map');
      await map.waitFor();
      const overlaps = await map.evaluate((svg) => {
        const box = (e) => e.getBoundingClientRect();
        const hit = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const marks = [...svg.querySelectorAll('[data-state] > :first-child')].map(box);
        return [...svg.querySelectorAll('[data-side]')].map((t) => [
          t.textContent,
          marks.filter((m) => hit(box(t), m)).length,
        ]);
      });
      assert.deepEqual(overlaps, [
        ['nasal', 0],
        ['temporal', 0],
      ]);
    },
    { fixture: [clinic, fields] },
  );

  test(
    'visual field: an aborted field flags nothing its checks cannot bear, and says what of its plan it never tested',
    async ({ page }) => {
      await page.evaluate(() => {
        const f = window.__mock.db.sessions.find((x) => x.id === 'f-3');
        const summary = JSON.parse(f.summary_json);
        // Stored with the flags raised on one check of each kind, as runs once stored them.
        Object.assign(summary.visual_field, {
          blind_spot_checks: 1,
          fixation_losses: 1,
          fixation_loss_rate: 1,
          catch_trials: 2,
          false_positives: 2,
          false_positive_rate: 1,
          reliability: { fixation_losses_high: true, false_positives_high: true, reliable: false },
        });
        Object.assign(f, { status: 'aborted', summary_json: JSON.stringify(summary) });
      });
      await nav(page, 'Sessions');
      await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').filter({ hasText: '2026-04-03' }).click();
      await page.getByTestId('tile-reliability').waitFor();
      assert.equal(await page.getByTestId('tile-reliability').getAttribute('data-state'), 'not assessed');
      assert.equal(
        await page.getByTestId('tile-fixation-losses').locator('.stat-value').textContent(),
        '1 of 1 (100 %)',
      );
      assert.equal(await page.getByTestId('summary-tiles').locator('[data-flag]').count(), 0);
      // The stored protocol's plan is the 24° screening grid: 51 locations, 4 of them tested.
      const seen = page.getByTestId('tile-seen');
      assert.equal(await seen.locator('.stat-value').textContent(), '3 of 4');
      assert.equal(await seen.locator('.stat-note').textContent(), '47 of the 51 planned locations were never tested');
    },
    { fixture: [clinic, fields] },
  );

  test(
    'visual field: the eye in list and header, the labelled map, flagged indices, and a field comparison of the same eye',
    async ({ page }) => {
      await nav(page, 'Sessions');
      const row = page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').filter({ hasText: '2026-04-03' });
      await row.getByText('Visual field · right eye').waitFor();
      await row.click();
      await page.getByRole('heading', { name: /Visual field · Berg, Ada/ }).waitFor();
      assert.equal(await page.getByTestId('session-eye').textContent(), 'right eye');

      const map = page.getByTestId('field-map');
      assert.equal(await map.getAttribute('data-eye'), 'right');
      assert.equal(await page.getByTestId('field-map-eye').textContent(), 'Right eye');
      assert.deepEqual(
        [await map.locator('[data-side=left]').textContent(), await map.locator('[data-side=right]').textContent()],
        ['nasal', 'temporal'],
      );
      assert.deepEqual(await map.locator('[data-ring] text').allTextContents(), ['2°', '4°', '6°']);
      // Seen and not seen differ in shape, not in colour alone.
      assert.equal(await map.locator('[data-state=seen] circle').count(), 3);
      assert.equal(await map.locator('[data-state=missed] rect').count(), 1);
      assert.equal(await page.getByTestId('field-legend').locator('svg').count(), 3);

      assert.equal(await page.getByTestId('tile-fixation-losses').locator('.stat-value').textContent(), '0 of 5 (0 %)');
      const fp = page.getByTestId('tile-false-positives');
      assert.equal(await fp.locator('.stat-value').textContent(), '2 of 4 (50 %)');
      assert.equal(await fp.locator('[data-flag=high]').textContent(), 'high: 33 % or more');
      assert.equal(await page.getByTestId('tile-fixation-losses').locator('[data-flag]').count(), 0);
      assert.equal(await page.getByText('False alarms').count(), 0);

      // The latest "pre" is the left eye's; the right eye's earlier one is the baseline.
      const pre = page.getByRole('table', { name: 'Latest “pre” session' });
      await pre.waitFor();
      assert.match(await page.getByTestId('comparison').locator('h3').textContent(), /2026-04-01/);
      const cell = (key, n) => pre.locator(`tr[data-measure=${key}] td`).nth(n).textContent();
      assert.equal(await cell('seen', 1), '3 of 4');
      assert.equal(await cell('seen', 2), '3 of 4');
      assert.deepEqual([await cell('newly_missed', 1), await cell('newly_missed', 3)], ['1', '(-3°, 3°)']);
      assert.deepEqual([await cell('newly_seen', 1), await cell('newly_seen', 3)], ['1', '(3°, -3°)']);
      assert.equal(await cell('false_positives', 1), '2 of 4 (50 %) – high');
      assert.deepEqual([await cell('reliability', 1), await cell('reliability', 2)], ['doubtful', 'reliable']);
      assert.equal(await pre.locator('tr[data-measure=median_ms]').count(), 0);
    },
    { fixture: [clinic, fields] },
  );
}
