// Browser tests of the layout with real names at their longest, in the window sizes clinics use:
// every control stays where the pointer found it, inside its card or dialog, and in reach.
import assert from 'node:assert/strict';
import { bench, clinic } from './fixture.mjs';

export const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 700 },
];

// Real names as typed, and texts at the longest the forms take (kept in step with limits.ts).
export function longTexts() {
  const db = window.__mock.db;
  const x = (n, word) => word.repeat(Math.ceil(n / word.length)).slice(0, n);
  const p = (id, first, last, external_id) => ({
    id,
    external_id,
    first_name: first,
    last_name: last,
    dob: '1961-04-12',
    notes: '',
    archived: false,
    created_at: '2026-01-05 09:00:00',
    updated_at: '2026-01-05 09:00:00',
  });
  db.patients.push(
    p('p-long', 'Maria Magdalena Alexandra', 'Konstantinopoulou-Papadimitriou', 'MRN-7'),
    p('p-max', x(100, 'Wolfeschlegelstein'), x(100, 'Hausenbergerdorff'), x(64, 'EXT0123456789')),
  );
  const prot = (id, name) => ({
    id,
    name,
    test_type: 'central_rt',
    is_builtin: false,
    archived: false,
    created_at: '2026-01-05 09:00:00',
    params_json: JSON.stringify({
      trials: 3,
      practice_trials: 0,
      catch_ratio: 0,
      foreperiod: { dist: 'uniform', min_ms: 250, max_ms: 400 },
      min_rt_ms: 60,
    }),
  });
  db.protocols.push(
    prot('pr-long', 'Central RT – vigilance (exponential foreperiod) (copy)'),
    prot('pr-max', x(120, 'Vigilance foreperiod ')),
  );
  const s = (id, patient, name, label, started, status, median) => ({
    id,
    patient_id: patient,
    protocol_id: null,
    protocol_snapshot_json: JSON.stringify({ name, params: {} }),
    test_type: 'central_rt',
    session_label: label,
    rng_seed: 1,
    started_at: started,
    completed_at: started,
    status,
    calibration_json: '{}',
    environment_json: null,
    readiness_json: null,
    summary_json: median === null ? null : JSON.stringify({ median_ms: median }),
  });
  db.sessions.push(
    s(
      's-long',
      'p-long',
      'Central RT – vigilance (exponential foreperiod) (copy)',
      'follow-up',
      '2026-05-01T10:00:00+00:00',
      'completed',
      321,
    ),
    s(
      's-max',
      'p-max',
      x(120, 'Vigilance foreperiod '),
      x(40, 'Nachuntersuchung'),
      '2026-05-02T10:00:00+00:00',
      'aborted',
      333,
    ),
  );
}

/**
 * Presses and releases the primary button at the element's centre; returns its box before and
 * while pressed, the button then under the pointer, and the height of `row` before and while pressed.
 */
async function press(page, locator, row) {
  await locator.scrollIntoViewIfNeeded();
  const before = await locator.boundingBox();
  const rows = [(await row.boundingBox()).height];
  const x = before.x + before.width / 2,
    y = before.y + before.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const pressed = await locator.boundingBox();
  rows.push((await row.boundingBox()).height);
  const under = await page.evaluate(
    ([px, py]) => document.elementFromPoint(px, py)?.closest('button')?.textContent ?? null,
    [x, y],
  );
  await page.mouse.up();
  return { before, pressed, under, rows };
}

/** Everything in `root` that reaches past its right edge, and how far the root scrolls sideways. */
const overflow = (page, selector) =>
  page.evaluate((sel) => {
    const root = document.querySelector(sel);
    const edge = root.getBoundingClientRect().right;
    const out = [];
    for (const el of root.querySelectorAll('button, input, select, textarea, label, span, td, th, h1, h2, h3, p')) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.right > edge + 0.5)
        out.push(
          `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? '').slice(0, 30)}" reaches ${Math.round(r.right)} (edge ${Math.round(edge)})`,
        );
    }
    return { out: out.slice(0, 5), sideways: root.scrollWidth - root.clientWidth };
  }, selector);

const pageScroll = (page) =>
  page.evaluate(() => {
    const c = document.querySelector('.content');
    return Math.max(
      c.scrollWidth - c.clientWidth,
      document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
  });

export function register({ test, nav }) {
  const rowButtons = [
    { view: 'Patients', row: /Konstantinopoulou-Papadimitriou/, button: 'Edit', opens: 'Edit patient' },
    { view: 'Patients', row: /Konstantinopoulou-Papadimitriou/, button: 'Archive', opens: null },
    { view: 'Protocols', row: /vigilance \(exponential foreperiod\) \(copy\)/, button: 'Edit', opens: 'Edit protocol' },
    { view: 'Protocols', row: /vigilance \(exponential foreperiod\) \(copy\)/, button: 'Copy', opens: 'New protocol' },
    {
      view: 'Protocols',
      row: /vigilance \(exponential foreperiod\) \(copy\)/,
      button: 'Archive',
      opens: 'Archive protocol',
    },
  ];
  for (const size of SIZES) {
    test(
      `layout ${size.width}×${size.height}: a row's buttons stay under the pointer and take the click on a long name`,
      async ({ page }) => {
        await page.setViewportSize(size);
        for (const c of rowButtons) {
          await nav(page, c.view);
          const row = page.getByRole('row', { name: c.row }).first();
          const button = row.getByRole('button', { name: c.button, exact: true });
          await button.waitFor();
          const { before, pressed, under, rows } = await press(page, button, button.locator('xpath=ancestor::tr'));
          const where = `${c.view} ${c.button}`;
          assert.deepEqual(
            [pressed.x, pressed.y],
            [before.x, before.y],
            `${where} moved from ${before.x},${before.y} to ${pressed.x},${pressed.y} while pressed`,
          );
          assert.equal(under, c.button, where);
          assert.equal(rows[1], rows[0], `${where}: the row's height went from ${rows[0]} to ${rows[1]} px`);
          if (c.opens) {
            const dialog = page.getByRole('dialog', { name: c.opens });
            await dialog.waitFor();
            await page.keyboard.press('Escape');
            await dialog.waitFor({ state: 'detached' });
          } else {
            await page.getByText('was archived', { exact: false }).first().waitFor();
            await page.getByRole('button', { name: 'Undo' }).click();
            await page.getByText('is active again', { exact: false }).first().waitFor();
          }
          assert.equal(
            await page.getByRole('heading', { name: /Konstantinopoulou/ }).count(),
            0,
            `${where} opened the patient`,
          );
        }
      },
      { fixture: [clinic, longTexts] },
    );

    test(
      `layout ${size.width}×${size.height}: pickers, buttons and texts stay inside the start dialog and the dashboard`,
      async ({ page }) => {
        await page.setViewportSize(size);
        const pick = async (scope, which, text) => {
          await scope.getByRole('button', { name: new RegExp(`^${which}:`) }).click();
          await page.keyboard.type(text);
          await page.keyboard.press('Enter');
        };
        const card = page.locator('.card', { has: page.getByRole('heading', { name: 'Start a test' }) });
        await pick(card, 'Patient', 'EXT0123');
        await pick(card, 'Protocol', 'Vigilance foreperiod Vigilance');
        await card.getByRole('button', { name: /^Protocol: Vigilance/ }).waitFor();
        const dash = await overflow(page, '.content .card');
        assert.deepEqual(dash.out, [], 'dashboard card');
        assert.equal(await pageScroll(page), 0, 'the dashboard scrolls sideways');

        await nav(page, 'Patients');
        await page.getByRole('row', { name: /Wolfeschlegel/ }).click();
        await page.getByRole('button', { name: 'Start test' }).click();
        const dialog = page.getByRole('dialog', { name: 'Start a test' });
        await pick(dialog, 'Protocol', 'Vigilance foreperiod Vigilance');
        await dialog.getByRole('radio', { name: 'Other…' }).click();
        await dialog.getByLabel('Label text').fill('N'.repeat(40));
        const modal = await overflow(page, '.modal');
        assert.deepEqual(modal.out, [], 'start dialog');
        assert.equal(modal.sideways, 0, 'the start dialog scrolls sideways');
        const begin = await dialog.getByRole('button', { name: 'Begin test' }).boundingBox();
        const box = await page.locator('.modal').boundingBox();
        assert.ok(begin.x + begin.width <= box.x + box.width, 'Begin test is inside the dialog');
        assert.equal(await pageScroll(page), 0, 'the page scrolls sideways');
      },
      { fixture: [clinic, bench, longTexts] },
    );
  }

  test(
    'layout 1024×700: session tables fit their cards with start, patient, status and median RT in view',
    async ({ page }) => {
      await page.setViewportSize({ width: 1024, height: 700 });
      const fits = async (table, view) => {
        await table.getByRole('row', { name: /Wolfeschlegel/ }).waitFor();
        const got = await table.evaluate((t) => {
          const card = t.closest('.card').getBoundingClientRect();
          const wrap = t.closest('.table-wrap');
          const heads = Object.fromEntries(
            [...t.querySelectorAll('th')].map((th) => {
              const r = th.getBoundingClientRect();
              return [th.textContent.replace(/[▲▼]/g, '').trim(), r.left >= card.left && r.right <= card.right];
            }),
          );
          return {
            width: Math.round(t.getBoundingClientRect().width),
            card: Math.round(card.width),
            sideways: wrap.scrollWidth - wrap.clientWidth,
            heads,
          };
        });
        assert.equal(got.sideways, 0, `${view}: the table is ${got.width} px wide in a ${got.card} px card`);
        for (const h of ['Started', 'Patient', 'Status', 'Median RT'])
          assert.equal(got.heads[h], true, `${view}: ${h} out of view`);
        const cells = await table.getByRole('row', { name: /Wolfeschlegel/ }).evaluate((tr) => {
          const card = tr.closest('.card').getBoundingClientRect();
          return [...tr.cells].map((td) => td.getBoundingClientRect().right <= card.right + 0.5);
        });
        assert.deepEqual(
          cells,
          cells.map(() => true),
          `${view}: a cell of the longest row reaches past the card`,
        );
      };
      await fits(page.getByRole('table').first(), 'Dashboard');
      await nav(page, 'Sessions');
      await fits(page.getByRole('table', { name: 'Sessions' }), 'Sessions');
      assert.equal(await pageScroll(page), 0);
    },
    { fixture: [clinic, longTexts] },
  );

  test(
    'small: names whole where the column has room, a single session, From and To shown, search placeholders whole',
    async ({ page }) => {
      const cut = (locator) => locator.evaluate((e) => e.scrollWidth > e.clientWidth);
      const placeholderFits = (page) =>
        page.locator('input[type=search]').evaluateAll((inputs) =>
          inputs.map((i) => {
            const cs = getComputedStyle(i);
            const ctx = document.createElement('canvas').getContext('2d');
            ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
            const room = i.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
            return [i.placeholder, Math.ceil(ctx.measureText(i.placeholder).width) <= room];
          }),
        );
      for (const size of SIZES) {
        await page.setViewportSize(size);
        await nav(page, 'Patients');
        for (const [placeholder, fits] of await placeholderFits(page))
          assert.ok(fits, `${size.width}: "${placeholder}" is cut`);
        await nav(page, 'Sessions');
        for (const [placeholder, fits] of await placeholderFits(page))
          assert.ok(fits, `${size.width}: "${placeholder}" is cut`);
      }
      await page.setViewportSize(SIZES[0]);
      await nav(page, 'Patients');
      const name = page
        .getByRole('row', { name: /Konstantinopoulou/ })
        .locator('.clip-text')
        .first();
      assert.equal(await cut(name), false, 'a 58-character name is cut in a column with room for it');
      assert.equal(
        await cut(
          page
            .getByRole('row', { name: /Wolfeschlegel/ })
            .locator('.clip-text')
            .first(),
        ),
        true,
      );

      await nav(page, 'Sessions');
      await page
        .getByRole('status')
        .filter({ hasText: /^1 session$/ })
        .waitFor();
      for (const [id, text] of [
        ['sessions-from', 'From'],
        ['sessions-to', 'To'],
      ]) {
        const label = page.locator(`label[for=${id}]`);
        assert.equal(await label.isVisible(), true, text);
        assert.equal(await label.innerText(), text);
      }
    },
    {
      fixture: [
        longTexts,
        () => {
          window.__mock.db.sessions.splice(1);
        },
      ],
    },
  );

  test(
    "dates and labels whole: the date fields, the Started column and a session's label, in both window sizes",
    async ({ page }) => {
      // Room inside a field for its placeholder and for the widest date it takes.
      const dateRoom = (page) =>
        page.locator('.datepicker input').evaluateAll((inputs) =>
          inputs.map((i) => {
            const cs = getComputedStyle(i);
            const ctx = document.createElement('canvas').getContext('2d');
            ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
            const room = i.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
            const needs = Math.ceil(Math.max(...['YYYY-MM-DD', '2028-08-28'].map((t) => ctx.measureText(t).width)));
            return `${i.id}: ${needs <= room ? 'fits' : `${room} px for ${needs}`}`;
          }),
        );
      // The lines a cell's text takes.
      const lines = (cell) =>
        cell.evaluate((td) => {
          const r = document.createRange();
          r.selectNodeContents(td);
          return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
        });
      for (const size of SIZES) {
        await page.setViewportSize(size);
        await nav(page, 'Sessions');
        assert.deepEqual(
          await dateRoom(page),
          ['sessions-from: fits', 'sessions-to: fits'],
          `${size.width}×${size.height}`,
        );
        const table = page.getByRole('table', { name: 'Sessions' });
        const row = table.getByRole('row', { name: /Wolfeschlegel/ });
        assert.equal(await lines(row.locator('td').first()), 1, `${size.width}: the start wraps`);
        await nav(page, 'Patients');
        await page.getByRole('button', { name: 'New patient' }).click();
        assert.deepEqual(await dateRoom(page), ['pf-dob: fits'], `${size.width}×${size.height}`);
        await page.keyboard.press('Escape');
        await nav(page, 'Sessions');
        await row.click();
        await page.getByRole('heading', { name: /Wolfeschlegel/ }).waitFor();
        const label = page.getByTestId('session-label');
        assert.equal(await label.count(), 1, 'the details have no Label row');
        assert.equal(await label.innerText(), 'Nachuntersuchung'.repeat(3).slice(0, 40));
        assert.equal(
          await label.evaluate((e) => e.scrollWidth <= e.clientWidth),
          true,
          `${size.width}: the label is cut`,
        );
      }
    },
    { fixture: [clinic, longTexts] },
  );

  test(
    'small: typing or pasting past a limit says so beside the field; a refused field is marked and focused',
    async ({ page }) => {
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      await nav(page, 'Patients');
      await page.getByRole('button', { name: 'New patient' }).click();
      const dialog = page.getByRole('dialog', { name: 'New patient' });
      const note = (id) => dialog.locator(`#${id}`).getByRole('status');
      await page.locator('#pf-first').click();
      await page.keyboard.type('x'.repeat(99));
      assert.equal(await note('pf-first-count').count(), 0);
      await page.keyboard.type('yzwv');
      assert.equal(await page.locator('#pf-first').inputValue(), `${'x'.repeat(99)}y`);
      assert.equal((await note('pf-first-count').innerText()).trim(), '· Cut to 100 characters: 3 left out');
      await page.keyboard.press('Backspace');
      assert.equal(await note('pf-first-count').count(), 0, 'the note goes with the next edit');
      // An input method's text is cut once it is put in, and the form keeps the cut text.
      const ime = await page.context().newCDPSession(page);
      await ime.send('Input.imeSetComposition', { text: 'かんじ', selectionStart: 3, selectionEnd: 3 });
      await ime.send('Input.imeSetComposition', { text: '漢字', selectionStart: 2, selectionEnd: 2 });
      await ime.send('Input.insertText', { text: '漢字' });
      await note('pf-first-count').waitFor();
      assert.equal(await page.locator('#pf-first').inputValue(), `${'x'.repeat(99)}漢`);
      assert.equal((await note('pf-first-count').innerText()).trim(), '· Cut to 100 characters: 1 left out');
      await page.keyboard.press('Backspace');
      await dialog.getByText('99 / 100').waitFor();

      // Pasted: characters of several code points count as one, and a cut never splits one.
      const doctor = '👩‍⚕️',
        eAcute = 'e\u0301';
      const paste = async (id, text) => {
        await page.evaluate((t) => navigator.clipboard.writeText(t), text);
        await page.locator(`#${id}`).click();
        await page.keyboard.press('Control+A');
        await page.keyboard.press('Control+V');
        return page.locator(`#${id}`).inputValue();
      };
      const cases = [
        { id: 'pf-last', text: `a${'😀'.repeat(60)}`, kept: `a${'😀'.repeat(60)}`, count: '61 / 100', note: null },
        {
          id: 'pf-last',
          text: 'Papadimitriou-'.repeat(10),
          kept: 'Papadimitriou-'.repeat(10).slice(0, 100),
          count: '100 / 100',
          note: '40',
        },
        {
          id: 'pf-last',
          text: 'x'.repeat(99) + doctor + doctor,
          kept: 'x'.repeat(99) + doctor,
          count: '100 / 100',
          note: '1',
        },
        {
          id: 'pf-ext',
          text: 'x'.repeat(62) + eAcute.repeat(3),
          kept: 'x'.repeat(62) + eAcute.repeat(2),
          count: '64 / 64',
          note: '1',
        },
      ];
      for (const c of cases) {
        assert.equal(await paste(c.id, c.text), c.kept, c.text);
        const count = dialog.locator(`#${c.id}`).locator('xpath=..').getByTestId('char-count');
        assert.equal((await count.innerText()).split(' · ')[0].trim(), c.count, c.text);
        const said = count.getByRole('status');
        if (c.note === null) assert.equal(await said.count(), 0, c.text);
        else
          assert.equal(
            (await said.innerText()).trim(),
            `· Cut to ${c.count.split(' / ')[1]} characters: ${c.note} left out`,
          );
      }

      await page.locator('#pf-dob').fill('1850-01-01');
      await page.locator('#pf-notes').click();
      await dialog.getByRole('button', { name: 'Create patient' }).click();
      await page.getByRole('alert').first().waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'pf-dob');
      assert.equal(await page.locator('#pf-dob').getAttribute('aria-invalid'), 'true');
      assert.equal(await page.locator('#pf-first').getAttribute('aria-invalid'), null);
    },
    { fixture: clinic },
  );

  test(
    'small: the plot of the trials has readable ticks, a unit and a legend; the readiness keys are shown',
    async ({ page }) => {
      await nav(page, 'Sessions');
      await page
        .getByRole('row', { name: /Berg, Ada.*Central RT/ })
        .first()
        .click();
      const plot = page.getByTestId('rt-series');
      await plot.waitFor();
      const texts = await plot.locator('text').evaluateAll((ts) => ts.map((t) => t.textContent));
      assert.ok(texts.includes('Reaction time (ms)') && texts.includes('Trial'), texts.join('|'));
      const yTicks = await plot.locator('[data-tick-y]').evaluateAll((gs) => gs.map((g) => Number(g.dataset.tickY)));
      assert.ok(yTicks.length >= 3 && yTicks[0] === 0 && yTicks.every(Number.isInteger), String(yTicks));
      const xTicks = await plot.locator('[data-tick-x]').evaluateAll((gs) => gs.map((g) => Number(g.dataset.tickX)));
      assert.ok(xTicks.length >= 3 && xTicks[0] === 1, String(xTicks));
      const px = await plot
        .locator('[data-tick-y] text')
        .first()
        .evaluate((t) => t.getBoundingClientRect().height);
      assert.ok(px >= 10, `tick labels ${px} px high`);
      assert.deepEqual(await page.getByTestId('rt-series-legend').locator(':scope > span').allInnerTexts(), [
        'hit',
        'anticipation',
        'answers in order',
      ]);

      await nav(page, 'Patients');
      await page.getByRole('row', { name: /Berg, Ada/ }).click();
      await page.getByRole('button', { name: 'Start test' }).click();
      const keys = page.getByRole('dialog', { name: 'Start a test' }).locator('#readiness-keys');
      assert.match(await keys.innerText(), /Tab goes from question to question, ← → move between its answers/);
    },
    { fixture: [clinic, bench] },
  );
}
