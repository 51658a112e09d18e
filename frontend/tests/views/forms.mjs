// Browser tests of the forms: refusals marked at their field, long texts and their limits, dates of birth.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';
import { calls, afterAnswer, nav, errorShown, problemShown } from './helpers.mjs';

export function register(test) {
  // Each refusal marks the field it names, in the danger colour, and gives it the focus.
  const refusals = [
    {
      name: 'a patient without a name',
      view: 'Patients',
      open: 'New patient',
      field: 'pf-first',
      type: [],
      save: 'Create patient',
      says: 'A patient needs a first name or a last name.',
    },
    {
      name: 'a protocol without a name',
      view: 'Protocols',
      open: 'New protocol',
      field: 'prf-name',
      type: [['prf-name', '']],
      save: 'Save protocol',
      says: 'The protocol needs a name',
    },
    {
      name: 'a protocol of no trials',
      view: 'Protocols',
      open: 'New protocol',
      field: 'pp-trials',
      type: [
        ['prf-name', 'Short'],
        ['pp-trials', '0'],
      ],
      save: 'Save protocol',
      says: 'Nothing was saved',
    },
    {
      name: 'a stored protocol name too long',
      view: 'Protocols',
      open: 'Edit',
      row: /Wolfeschlegel/,
      field: 'prf-name',
      type: [],
      save: 'Save protocol',
      says: 'Shorten the name',
    },
    {
      name: 'no viewing distance',
      view: 'Settings',
      open: null,
      field: 'st-dist',
      type: [['st-dist', '']],
      save: 'Save defaults',
      says: 'The viewing distance must be a positive number.',
    },
  ];

  test(
    'forms: a refusal marks the field it names and gives it the focus',
    async ({ page }) => {
      for (const c of refusals) {
        await nav(page, c.view);
        if (c.open)
          await (c.row ? page.getByRole('row', { name: c.row }) : page).getByRole('button', { name: c.open }).click();
        for (const [id, text] of c.type) {
          await page.locator(`#${id}`).click();
          await page.keyboard.press('Control+A');
          await page.keyboard.press('Backspace');
          if (text) await page.keyboard.type(text);
        }
        await page.getByRole('button', { name: c.save }).click();
        await page.getByRole('alert').filter({ hasText: c.says }).first().waitFor();
        // The answer of the native side comes from a timer; the focus follows it.
        await afterAnswer(page, c.view === 'Patients' ? 'create_patient' : 'list_protocols', 0);
        const got = await page.locator(`#${c.field}`).evaluate((el) => {
          const probe = document.createElement('span');
          probe.style.color = 'var(--danger)';
          document.body.append(probe);
          const danger = getComputedStyle(probe).color;
          probe.remove();
          return {
            focused: document.activeElement === el,
            invalid: el.getAttribute('aria-invalid'),
            edge: getComputedStyle(el).borderTopColor === danger,
            on: document.activeElement?.id || document.activeElement?.tagName,
          };
        });
        assert.deepEqual(got, { focused: true, invalid: 'true', edge: true, on: c.field }, c.name);
        if (c.open) {
          await page.keyboard.press('Escape');
          await page.getByRole('dialog').waitFor({ state: 'detached' });
        }
      }
    },
    { fixture: [clinic, longTexts] },
  );

  // ---------------------------------------------------------------- long texts

  const LONG = 'Wolfeschlegelsteinhausenbergerdorff'.repeat(9); // 315 letters, no place to break
  function longTexts() {
    const db = window.__mock.db;
    const long = 'Wolfeschlegelsteinhausenbergerdorff'.repeat(9);
    db.patients.push({
      id: 'p-long',
      external_id: `ID-${long}`,
      first_name: long,
      last_name: long,
      dob: '1970-01-01',
      notes: long,
      archived: false,
      created_at: '2026-01-05 09:00:00',
      updated_at: '2026-01-05 09:00:00',
    });
    db.protocols.push({
      id: 'pr-long-name',
      name: long,
      test_type: 'central_rt',
      params_json: '{}',
      is_builtin: false,
      archived: false,
      created_at: '2026-01-05 09:00:00',
    });
    db.sessions.push({
      id: 's-long',
      patient_id: 'p-long',
      protocol_id: null,
      protocol_snapshot_json: JSON.stringify({ name: long }),
      test_type: 'central_rt',
      session_label: long.slice(0, 40),
      rng_seed: 1,
      started_at: '2026-03-05T10:00:00+00:00',
      completed_at: '2026-03-05T10:00:00+00:00',
      status: 'completed',
      calibration_json: '{}',
      environment_json: null,
      summary_json: null,
      readiness_json: null,
    });
  }
  /** Every button on the page lies inside the scrolling content area, so none is out of reach. */
  async function buttonsInReach(page) {
    const out = await page.evaluate(() => {
      const content = document.querySelector('.content').getBoundingClientRect();
      return [...document.querySelectorAll('.content button')]
        .filter((b) => b.offsetParent !== null)
        .filter((b) => b.getBoundingClientRect().right > content.right + 1)
        .map((b) => b.textContent);
    });
    assert.deepEqual(out, []);
    const wide = await page.evaluate(() =>
      [...document.querySelectorAll('.card')]
        .filter((c) => c.scrollWidth > c.clientWidth + 1)
        .map((c) => c.querySelector('h2')?.textContent ?? c.className),
    );
    assert.deepEqual(wide, [], 'a card is wider than its box');
  }

  test(
    'long texts: lists cut them to one line with the whole text on hover, alike with focus; details wrap',
    async ({ page }) => {
      await nav(page, 'Patients');
      const row = page.getByRole('row', { name: /Wolfeschlegel/ });
      await row.waitFor();
      await buttonsInReach(page);
      const name = row.locator('.clip').first();
      assert.equal(await name.getAttribute('title'), `${LONG}, ${LONG}`);
      const cut = () => name.locator('.clip-text').evaluate((e) => e.scrollWidth > e.clientWidth);
      assert.equal(await cut(), true);
      const height = (await row.boundingBox()).height;
      await row.focus();
      assert.equal(await cut(), true, 'focus leaves the row as it was');
      assert.equal((await row.boundingBox()).height, height);
      await row.getByRole('button', { name: 'Edit' }).click();
      await page.getByRole('dialog').getByText(`${LONG.length} / 100`).first().waitFor();
      await page.getByRole('button', { name: 'Save changes' }).click();
      await errorShown(page, `Shorten the first name to at most 100 characters (it has ${LONG.length}).`);
      assert.equal((await calls(page, 'update_patient')).length, 0);
      await page.keyboard.press('Escape');

      await row.click();
      await page.getByRole('heading', { name: /Wolfeschlegel/ }).waitFor();
      await buttonsInReach(page);
      await nav(page, 'Sessions');
      await page.getByRole('row', { name: /Wolfeschlegel/ }).waitFor();
      await buttonsInReach(page);
      await page.getByRole('row', { name: /Wolfeschlegel/ }).click();
      await page.getByRole('heading', { name: /Central RT · Wolfeschlegel/ }).waitFor();
      await buttonsInReach(page);
      await nav(page, 'Protocols');
      await page
        .getByRole('table', { name: 'Your protocols' })
        .getByRole('row', { name: /Wolfeschlegel/ })
        .waitFor();
      await buttonsInReach(page);
      await nav(page, 'Dashboard');
      await page.getByRole('row', { name: /Wolfeschlegel/ }).waitFor();
      await buttonsInReach(page);
    },
    { fixture: [clinic, longTexts] },
  );

  test('long texts: the forms stop at their limit and count the characters', async ({ page }) => {
    await nav(page, 'Patients');
    await page.getByRole('button', { name: 'New patient' }).click();
    await page.locator('#pf-first').fill('x'.repeat(150));
    assert.equal((await page.locator('#pf-first').inputValue()).length, 100);
    await page.getByRole('dialog').getByText('100 / 100').waitFor();
    await page.locator('#pf-ext').fill('MRN-1');
    await page.getByRole('dialog').getByText('5 / 64').waitFor();
    await page.keyboard.press('Escape');
    await nav(page, 'Protocols');
    await page.getByRole('button', { name: 'New protocol' }).click();
    await page.locator('#prf-name').fill('p'.repeat(200));
    assert.equal((await page.locator('#prf-name').inputValue()).length, 120);
    await page.getByRole('dialog').getByText('120 / 120').waitFor();
  });

  test('patients: a date of birth in the future or before 1900 is refused with the reason', async ({ page }) => {
    await nav(page, 'Patients');
    await page.getByRole('button', { name: 'New patient' }).click();
    await page.locator('#pf-first').fill('Tom');
    const note = page.locator('#pf-dob-note');
    await page.locator('#pf-dob').fill('2099-01-01');
    await note.getByText('The date of birth cannot be in the future').waitFor();
    await page.getByRole('button', { name: 'Create patient' }).click();
    await problemShown(page, 'The patient could not be saved.', await note.innerText());
    await page.locator('#pf-dob').fill('1899-12-31');
    await note.getByText('The date of birth cannot be before 1900-01-01.').waitFor();
    await page.getByRole('button', { name: 'Create patient' }).click();
    await problemShown(page, 'The patient could not be saved.', 'The date of birth cannot be before 1900-01-01.');
    assert.equal((await calls(page, 'create_patient')).length, 0);

    // The month grid offers no day after today.
    await page.locator('#pf-dob').fill('');
    await page.getByRole('button', { name: 'Choose date of birth' }).click();
    const grid = page.getByRole('dialog', { name: 'Date of birth' });
    await grid.getByRole('button', { name: 'Next month' }).click();
    const tomorrow = await page.evaluate(() => {
      const t = new Date();
      t.setDate(t.getDate() + 1);
      return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`;
    });
    const day = grid.getByRole('gridcell', { name: tomorrow });
    if (await day.count()) {
      assert.equal(await day.getAttribute('aria-disabled'), 'true');
      await day.click({ force: true });
      assert.equal(await page.locator('#pf-dob').inputValue(), '');
    }
    await page.keyboard.press('Escape');
    await page.locator('#pf-dob').fill('1980-02-10');
    await note.getByText('From 1900 to today').waitFor();
    await page.getByRole('button', { name: 'Create patient' }).click();
    await page.getByRole('row', { name: /Tom/ }).waitFor();
    assert.equal((await calls(page, 'create_patient'))[0].input.dob, '1980-02-10');
  });
}
