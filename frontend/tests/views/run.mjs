// Browser tests of the views against the built page with a mocked native side.
// Usage: node tests/views/run.mjs [name filter]
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { bench, clinic, leftover, years, yearsPatients, yearsSessions } from './fixture.mjs';
import { DIST, launch, openPage, prepareReply, serve } from './harness.mjs';
import { register as registerValidity } from './validity.mjs';
import { register as registerLayout } from './layout.mjs';
import { register as registerContrast } from './contrast.mjs';

const tests = [];
const test = (name, fn, opts = {}) => tests.push({ name, fn, ...opts });

const calls = (page, cmd) => page.evaluate((c) => window.__mock.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const mockSet = (page, fn, arg) => page.evaluate(fn, arg);
// Waits until the mock got call number n + 1 of cmd and the page has done all that follows its answer:
// the mock answers from a 5 ms timer, and what the answer starts runs before a later timer fires.
const afterAnswer = async (page, cmd, n) => {
  await page.waitForFunction(([c, k]) => window.__mock.calls.filter((x) => x.cmd === c).length > k, [cmd, n]);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
};
const nav = (page, label) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: label }).click();
// Dialogs and pop-overs focus their field after they open; typing before that would go elsewhere.
const typeIntoFocused = async (page, text) => {
  await page.waitForFunction(() => ['INPUT', 'TEXTAREA'].includes(document.activeElement?.tagName ?? ''));
  await page.keyboard.type(text);
};
const errorShown = (page, text) => page.getByRole('alert').filter({ hasText: text }).first().waitFor();
/** A failure shown as what could not be done, then the reason, with the original text only on demand. */
async function problemShown(page, what, reason, detail) {
  const alert = page.getByRole('alert').filter({ hasText: what }).first();
  await alert.waitFor();
  assert.equal((await alert.innerText()).split('\n')[0].replace(/\s*Details$/, ''), `${what} ${reason}`);
  if (detail === undefined) return alert;
  const shown = alert.getByTestId('error-detail');
  assert.equal(await shown.isVisible(), false);
  await alert.getByRole('button', { name: 'Details' }).click();
  assert.equal(await shown.innerText(), detail);
  return alert;
}

// ---------------------------------------------------------------- shell and frame

test('the built page is eleven files and a shell without inline code', async () => {
  const files = [];
  const walk = (d) => readdirSync(d, { withFileTypes: true }).forEach((e) => (e.isDirectory() ? walk(join(d, e.name)) : files.push(join(d, e.name).slice(DIST.length))));
  walk(DIST);
  assert.equal(files.length, 11, files.join(' '));
  assert.equal(files.filter((f) => /^\/assets\/index-[\w-]+\.js$/.test(f)).length, 1);
  assert.equal(files.filter((f) => /^\/assets\/sessionListWorker-[\w-]+\.js$/.test(f)).length, 1);
  assert.equal(files.filter((f) => /^\/assets\/saveWorker-[\w-]+\.js$/.test(f)).length, 1);
  assert.equal(files.filter((f) => /^\/assets\/studyWorker-[\w-]+\.js$/.test(f)).length, 1);
  assert.equal(files.filter((f) => /^\/assets\/index-[\w-]+\.css$/.test(f)).length, 1);
  // The report's fallback fonts, read only when a report is made.
  for (const face of ['DroidSansFallback', 'BaekmukDotum', 'Symbola']) assert.equal(files.filter((f) => new RegExp(`^/assets/${face}-[\\w-]+\\.ttf$`).test(f)).length, 1, face);
  assert.ok(files.includes('/tessellane.svg') && files.includes('/logo.svg'));
  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  assert.match(html, /<html lang="en">/);
  const order = ['<meta charset="UTF-8"', '<link rel="icon" type="image/svg+xml" href="/tessellane.svg"', '<meta name="viewport" content="width=device-width, initial-scale=1.0"',
    '<title>Tessellane</title>', '<script type="module" crossorigin src="/assets/index-', '<link rel="stylesheet" crossorigin href="/assets/index-'];
  let at = -1;
  for (const part of order) {
    const i = html.indexOf(part);
    assert.ok(i > at, `${part} out of order`);
    at = i;
  }
  assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
  assert.doesNotMatch(html, /style=|<style|<script(?![^>]*src=)/);
  const css = readFileSync(join(DIST, files.find((f) => f.endsWith('.css')).slice(1)), 'utf8');
  for (const v of ['--bg:#f6f8fa', '--surface:#fff', '--primary:#2563eb', '--sidebar-w:220px', '--radius:8px']) assert.ok(css.replace(/\s/g, '').toLowerCase().includes(v), v);
  assert.match(css, /\[data-theme=(dark|"dark")\]\{[^}]*--bg:#0f172a/);
  const z = [...css.matchAll(/z-index:(\d+)/g)].map((m) => Number(m[1]));
  for (const level of [50, 60, 70, 80, 100]) assert.ok(z.includes(level), `z-index ${level}`);
});

test('frame: title bar, window buttons, drag and double click, sidebar', async ({ page }) => {
  const bar = await page.locator('.titlebar').boundingBox();
  assert.equal(bar.height, 38);
  const close = page.getByRole('button', { name: 'Close' });
  assert.equal((await close.boundingBox()).width, 46);
  assert.equal((await page.locator('.sidebar').boundingBox()).width, 220);
  await close.hover();
  const colours = await close.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
  assert.deepEqual(colours, ['rgb(220, 38, 38)', 'rgb(255, 255, 255)']);

  await page.getByRole('button', { name: 'Minimise' }).click();
  await page.getByRole('button', { name: 'Maximise' }).click();
  await page.getByRole('button', { name: 'Restore' }).waitFor();
  await close.click();
  const drag = page.getByTestId('titlebar-drag');
  await drag.dispatchEvent('mousedown', { button: 0, detail: 1 });
  await drag.dblclick();
  await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === 'plugin:window|toggle_maximize').length >= 2
    && window.__mock.calls.some((c) => c.cmd === 'plugin:window|start_dragging'));
  const names = await page.evaluate(() => window.__mock.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:window')));
  for (const c of ['minimize', 'toggle_maximize', 'close', 'start_dragging']) assert.ok(names.includes(`plugin:window|${c}`), c);
  assert.equal(names.filter((c) => c === 'plugin:window|toggle_maximize').length, 2);

  // Keyboard: the navigation is reachable with Tab and works with Enter.
  await page.getByRole('button', { name: 'Patients' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: 'Patients' }).waitFor();
});

test('frame: a refused window call is logged and the page goes on', async ({ page }) => {
  await mockSet(page, () => { window.__mock.failures['plugin:window|minimize'] = 'Command plugin:window|minimize not allowed by ACL'; });
  await page.getByRole('button', { name: 'Minimise' }).click();
  await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'plugin:log|log' && c.args.message?.includes('not allowed by ACL')));
  const logs = await calls(page, 'plugin:log|log');
  assert.ok(logs.some((l) => l.message.includes('not allowed by ACL')));
  await nav(page, 'Help');
  await page.getByRole('heading', { name: 'Help' }).waitFor();
});

// ---------------------------------------------------------------- dashboard

test('dashboard: counts, recent sessions, built-ins seeded at start', async ({ page }) => {
  const seeds = await calls(page, 'seed_builtin_protocols');
  assert.equal(seeds.length, 1);
  const types = new Set(seeds[0].defs.map((d) => d[1]));
  assert.deepEqual([...types].sort(), ['central_rt', 'choice_rt', 'peripheral_rt', 'visual_field']);
  for (const d of seeds[0].defs) JSON.parse(d[2]);
  assert.equal((await page.getByTestId('stat-patients').locator('.stat-value').textContent()), '2');
  assert.equal((await page.getByTestId('stat-sessions').locator('.stat-value').textContent()), '5');
  await page.getByRole('row', { name: /Dunn, Cal.*Central RT/ }).click();
  await page.getByRole('heading', { name: /Central RT · Dunn, Cal/ }).waitFor();
}, { fixture: clinic });

test('dashboard: a failing list shows the native text in every view that reads it, and Try again fetches it', async ({ page }) => {
  await problemShown(page, 'The sessions could not be loaded.', 'The disk could not be read or written.', 'database error: disk I/O error');
  assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '…');
  assert.equal(await page.getByText('No sessions yet').count(), 0);
  await nav(page, 'Sessions');
  await problemShown(page, 'The sessions could not be loaded.', 'The disk could not be read or written.');
  assert.equal(await page.getByText('No sessions yet').count(), 0);
  await page.getByRole('button', { name: 'Try again' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).first().waitFor();
  assert.equal(await page.getByRole('alert').count(), 0);
  await nav(page, 'Dashboard');
  assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '5');
}, { fixture: [clinic, () => { window.__mock.failures.list_all_sessions = 'database error: disk I/O error'; }] });

test('lists: one that cannot be read says what to do, and no view calls it empty', async ({ page }) => {
  const text = 'database error: column first_name holds text that is not valid UTF-8';
  const reason = 'The data file holds a record whose text cannot be read.';
  const advice = () => page.getByText('restore another backup', { exact: false }).first().waitFor();
  await problemShown(page, 'The patients could not be loaded.', reason, text);
  await advice();
  await nav(page, 'Patients');
  await problemShown(page, 'The patients could not be loaded.', reason, text);
  await advice();
  assert.equal(await page.getByText('No patients yet').count(), 0);

  await mockSet(page, (t) => { window.__mock.failures.list_protocols = t; }, text);
  await nav(page, 'Protocols');
  await problemShown(page, 'The protocols could not be loaded.', reason, text);
  await advice();
  assert.equal(await page.getByText('No built-in protocols').count(), 0);
  assert.equal(await page.getByText('No protocols of your own yet').count(), 0);
  await page.getByRole('button', { name: 'Go to Data' }).click();
  await page.getByRole('heading', { name: 'Data', exact: true }).waitFor();
}, { fixture: [clinic, () => { window.__mock.failures.list_patients = 'database error: column first_name holds text that is not valid UTF-8'; }] });

// ---------------------------------------------------------------- patients

test('patients: create with the keyboard and the month grid, search, archive and restore', async ({ page }) => {
  await nav(page, 'Patients');
  await page.getByRole('button', { name: 'New patient' }).click();
  await typeIntoFocused(page, 'Nora');
  await page.keyboard.press('Tab');
  await page.keyboard.type('Quist');
  await page.keyboard.press('Tab');
  await page.keyboard.type('MRN-7');
  await page.keyboard.press('Tab');
  await page.keyboard.type('1980-02-10');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter'); // opens the month grid on 10 February 1980
  await page.waitForFunction(() => document.activeElement?.classList.contains('focused'));
  await page.keyboard.press('ArrowDown'); // 17th
  await page.keyboard.press('ArrowRight'); // 18th
  await page.keyboard.press('PageDown'); // 18 March
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#pf-dob').inputValue(), '1980-03-18');
  await page.locator('#pf-notes').focus();
  await page.keyboard.type('left eye only');
  await page.keyboard.press('Tab'); // Cancel
  await page.keyboard.press('Tab'); // Create
  await page.keyboard.press('Enter');
  await page.getByRole('row', { name: /Quist, Nora/ }).waitFor();
  const created = (await calls(page, 'create_patient'))[0].input;
  assert.deepEqual(created, { external_id: 'MRN-7', first_name: 'Nora', last_name: 'Quist', dob: '1980-03-18', notes: 'left eye only' });

  await page.getByRole('searchbox', { name: 'Search patients' }).fill('mrn-1001');
  await page.getByRole('row', { name: /Berg, Ada/ }).waitFor();
  assert.equal(await page.getByRole('row', { name: /Quist/ }).count(), 0);
  await page.getByRole('searchbox', { name: 'Search patients' }).fill('');

  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Archive' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).waitFor({ state: 'detached' });
  // Archived at once, with the way back in the notice.
  const notice = page.getByRole('status').filter({ hasText: 'Berg, Ada was archived.' });
  await notice.getByRole('button', { name: 'Undo' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Archive' }).waitFor();
  const again = page.getByRole('status').filter({ hasText: 'Berg, Ada is active again.' });
  await again.waitFor();
  assert.equal(await again.getByRole('button', { name: 'Undo' }).count(), 0);
  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Archive' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).waitFor({ state: 'detached' });
  await page.getByRole('switch', { name: 'Show archived' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Restore' }).click();
  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Archive' }).waitFor();
  assert.deepEqual((await calls(page, 'archive_patient')).map((a) => a.archived), [true, false, true, false]);
  assert.ok((await calls(page, 'list_patients')).some((a) => a.includeArchived === true));
}, { fixture: clinic });

test('dialogs: an Escape pressed the moment a dialog shows closes it', async ({ page }) => {
  await nav(page, 'Patients');
  // Press Escape from the first moment the dialog is in the page, before it has been painted.
  await page.evaluate(() => {
    new MutationObserver((changes, observer) => {
      const dialog = document.querySelector('[role="dialog"]');
      if (!dialog) return;
      observer.disconnect();
      (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    }).observe(document.body, { childList: true, subtree: true });
  });
  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Edit' }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}, { fixture: clinic });

test('patients: a patient without a name gets the native refusal; edit keeps empty fields null', async ({ page }) => {
  await nav(page, 'Patients');
  await page.getByRole('button', { name: 'New patient' }).click();
  await page.locator('#pf-first').fill('   ');
  await page.getByRole('button', { name: 'Create patient' }).click();
  await problemShown(page, 'The patient could not be saved.', 'A patient needs a first name or a last name.', 'patient needs a name');
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });

  await page.getByRole('row', { name: /Berg, Ada/ }).getByRole('button', { name: 'Edit' }).click();
  await page.locator('#pf-ext').fill('');
  await page.locator('#pf-dob').fill('12/04/1961');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await errorShown(page, 'YYYY-MM-DD');
  await page.locator('#pf-dob').fill('');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  const upd = (await calls(page, 'update_patient'))[0];
  assert.equal(upd.id, 'p-ada');
  assert.deepEqual(upd.input, { external_id: null, first_name: 'Ada', last_name: 'Berg', dob: null, notes: 'Wears glasses' });
}, { fixture: clinic });

// Each refusal marks the field it names, in the danger colour, and gives it the focus.
const refusals = [
  { name: 'a patient without a name', view: 'Patients', open: 'New patient', field: 'pf-first', type: [], save: 'Create patient', says: 'A patient needs a first name or a last name.' },
  { name: 'a protocol without a name', view: 'Protocols', open: 'New protocol', field: 'prf-name', type: [['prf-name', '']], save: 'Save protocol', says: 'The protocol needs a name' },
  { name: 'a protocol of no trials', view: 'Protocols', open: 'New protocol', field: 'pp-trials', type: [['prf-name', 'Short'], ['pp-trials', '0']], save: 'Save protocol', says: 'Nothing was saved' },
  { name: 'a stored protocol name too long', view: 'Protocols', open: 'Edit', row: /Wolfeschlegel/, field: 'prf-name', type: [], save: 'Save protocol', says: 'Shorten the name' },
  { name: 'no viewing distance', view: 'Settings', open: null, field: 'st-dist', type: [['st-dist', '']], save: 'Save defaults', says: 'The viewing distance must be a positive number.' },
];
test('forms: a refusal marks the field it names and gives it the focus', async ({ page }) => {
  for (const c of refusals) {
    await nav(page, c.view);
    if (c.open) await (c.row ? page.getByRole('row', { name: c.row }) : page).getByRole('button', { name: c.open }).click();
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
      return { focused: document.activeElement === el, invalid: el.getAttribute('aria-invalid'), edge: getComputedStyle(el).borderTopColor === danger, on: document.activeElement?.id || document.activeElement?.tagName };
    });
    assert.deepEqual(got, { focused: true, invalid: 'true', edge: true, on: c.field }, c.name);
    if (c.open) {
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }
  }
}, { fixture: [clinic, longTexts] });

// ---------------------------------------------------------------- long texts

const LONG = 'Wolfeschlegelsteinhausenbergerdorff'.repeat(9); // 315 letters, no place to break
function longTexts() {
  const db = window.__mock.db;
  const long = 'Wolfeschlegelsteinhausenbergerdorff'.repeat(9);
  db.patients.push({ id: 'p-long', external_id: `ID-${long}`, first_name: long, last_name: long, dob: '1970-01-01', notes: long,
    archived: false, created_at: '2026-01-05 09:00:00', updated_at: '2026-01-05 09:00:00' });
  db.protocols.push({ id: 'pr-long-name', name: long, test_type: 'central_rt', params_json: '{}', is_builtin: false, archived: false, created_at: '2026-01-05 09:00:00' });
  db.sessions.push({ id: 's-long', patient_id: 'p-long', protocol_id: null, protocol_snapshot_json: JSON.stringify({ name: long }), test_type: 'central_rt',
    session_label: long.slice(0, 40), rng_seed: 1, started_at: '2026-03-05T10:00:00+00:00', completed_at: '2026-03-05T10:00:00+00:00', status: 'completed',
    calibration_json: '{}', environment_json: null, summary_json: null, readiness_json: null });
}
/** Every button on the page lies inside the scrolling content area, so none is out of reach. */
async function buttonsInReach(page) {
  const out = await page.evaluate(() => {
    const content = document.querySelector('.content').getBoundingClientRect();
    return [...document.querySelectorAll('.content button')].filter((b) => b.offsetParent !== null)
      .filter((b) => b.getBoundingClientRect().right > content.right + 1).map((b) => b.textContent);
  });
  assert.deepEqual(out, []);
  const wide = await page.evaluate(() => [...document.querySelectorAll('.card')].filter((c) => c.scrollWidth > c.clientWidth + 1)
    .map((c) => c.querySelector('h2')?.textContent ?? c.className));
  assert.deepEqual(wide, [], 'a card is wider than its box');
}

test('long texts: lists cut them to one line with the whole text on hover, alike with focus; details wrap', async ({ page }) => {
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
  await page.getByRole('table', { name: 'Your protocols' }).getByRole('row', { name: /Wolfeschlegel/ }).waitFor();
  await buttonsInReach(page);
  await nav(page, 'Dashboard');
  await page.getByRole('row', { name: /Wolfeschlegel/ }).waitFor();
  await buttonsInReach(page);
}, { fixture: [clinic, longTexts] });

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
  const tomorrow = await page.evaluate(() => { const t = new Date(); t.setDate(t.getDate() + 1); return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`; });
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

// ---------------------------------------------------------------- patient

test('patient: details, sessions and the median plot per test type', async ({ page }) => {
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
  await page.getByRole('status').filter({ hasText: 'Berg, Ada was archived.' }).getByRole('button', { name: 'Undo' }).click();
  await page.getByRole('button', { name: 'Start test' }).waitFor();
  assert.deepEqual((await calls(page, 'archive_patient')).map((a) => [a.id, a.archived]), [['p-ada', true], ['p-ada', false]]);
  const pts = await plot.locator('g[data-series="central_rt"] polyline').getAttribute('points');
  const ys = pts.split(' ').map((p) => Number(p.split(',')[1]));
  assert.ok(ys[1] > ys[0], 'the faster later session sits lower');
}, { fixture: clinic });

test('patient: the median plot joins like sessions only, one line each, and marks a disturbed one', async ({ page }) => {
  await page.evaluate(() => {
    const db = window.__mock.db;
    const s2 = db.sessions.find((x) => x.id === 's-2');
    db.sessions.push({ ...s2, id: 's-6', started_at: '2026-03-06T10:00:00+00:00', protocol_snapshot_json: JSON.stringify({ name: 'Long central', params: { trials: 60 } }) });
  });
  await nav(page, 'Patients');
  await page.getByRole('row', { name: /Berg, Ada/ }).click();
  const plot = page.getByTestId('median-plot');
  await plot.waitFor();
  const lines = await plot.locator('g[data-series="central_rt"]').evaluateAll((gs) => gs.map((g) => [g.dataset.set,
    [...g.querySelectorAll('circle')].map((c) => c.dataset.marked ?? '')]));
  assert.deepEqual(lines, [
    ['Central RT · central_rt protocol', ['', 'disturbed timing', '']],
    ['Central RT · Long central', ['']],
  ]);
  assert.match(await page.getByTestId('median-plot-legend').textContent(), /disturbed, timing doubtful or recovered/);
}, { fixture: [clinic, disturbedRuns] });

test('patient: an unknown id shows the not-found text', async ({ page }) => {
  await nav(page, 'Patients');
  // The list must have shown the patient before it disappears from the store.
  const row = page.getByRole('row', { name: /Soon, Gone/ });
  await row.waitFor();
  await page.evaluate(() => { window.__mock.db.patients = window.__mock.db.patients.filter((p) => p.id !== 'gone'); });
  await row.click();
  await errorShown(page, 'patient gone');
}, { fixture: () => window.__mock.db.patients.push({ id: 'gone', external_id: null, first_name: 'Gone', last_name: 'Soon', dob: null, notes: '', archived: false, created_at: '', updated_at: '' }) });

// ---------------------------------------------------------------- protocols

test('protocols: built-ins first and read-only; copy, edit in the form and in JSON, archive', async ({ page }) => {
  await nav(page, 'Protocols');
  const builtins = page.getByRole('table', { name: 'Built-in protocols' });
  await builtins.waitFor();
  assert.ok((await builtins.locator('tbody tr').count()) >= 4);
  assert.equal(await builtins.getByRole('button', { name: 'Edit' }).count(), 0);
  assert.equal(await builtins.getByRole('button', { name: 'Archive' }).count(), 0);

  await builtins.getByRole('row', { name: /Central RT – standard/ }).getByRole('button', { name: 'Copy' }).click();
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

test('protocols: a built-in protocol opens read-only with every parameter, and copies from there', async ({ page }) => {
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
  await page.evaluate(() => window.__mock.db.protocols.push({ id: 'u1', name: 'Mine', test_type: 'choice_rt', params_json: '{}', is_builtin: false, archived: false, created_at: '2026-01-01 00:00:00' }));
  await nav(page, 'Protocols');
  // The list must show the protocol as the user's own before the store turns it into a built-in.
  const archive = page.getByRole('table', { name: 'Your protocols' }).getByRole('button', { name: 'Archive' });
  await archive.waitFor();
  await page.evaluate(() => { window.__mock.db.protocols.find((p) => p.id === 'u1').is_builtin = true; });
  await archive.click();
  await page.getByRole('dialog').getByRole('button', { name: 'Archive' }).click();
  await errorShown(page, 'built-in protocols cannot be archived');
});

// ---------------------------------------------------------------- sessions

// Ada's first central "pre" was paused and its timing doubtful; an earlier like one went as planned.
function disturbedRuns() {
  const db = window.__mock.db;
  const first = db.sessions.find((x) => x.id === 's-1');
  first.summary_json = JSON.stringify({ ...JSON.parse(first.summary_json), timing: { recorded: true, flagged: true },
    interruptions: [{ kind: 'focus', reason: 'Another window took the focus during the run.', at: '2026-02-01T10:02:00.000Z', duration_ms: 3100,
      trial_index: 2, practice: false, outcome: 'went_on' }] });
  db.sessions.push({ ...first, id: 's-0', started_at: '2026-01-15T10:00:00+00:00', completed_at: '2026-01-15T10:00:00+00:00',
    summary_json: JSON.stringify({ median_ms: 330, rt: { median_ms: 330 }, interruptions: [] }) });
}

test('sessions: a disturbed run is marked in every list, and a comparison with it says so and names an undisturbed one', async ({ page }) => {
  const marks = (row) => row.locator('.run-mark').allTextContents();
  const recent = page.getByRole('table').filter({ has: page.getByRole('columnheader', { name: 'Median RT' }) }).first();
  await recent.locator('tbody tr').first().waitFor();
  assert.deepEqual(await marks(recent.locator('tbody tr').filter({ hasText: '2026-02-01' })), ['disturbed', 'timing doubtful']);

  await nav(page, 'Sessions');
  const list = page.getByRole('table', { name: 'Sessions' });
  await list.locator('tbody tr').filter({ hasText: '2026-02-01' }).waitFor();
  assert.deepEqual(await marks(list.locator('tbody tr').filter({ hasText: '2026-02-01' })), ['disturbed', 'timing doubtful']);
  assert.deepEqual(await marks(list.locator('tbody tr').filter({ hasText: '2026-01-15' })), []);

  await list.locator('tbody tr').filter({ hasText: '2026-03-01' }).click();
  const note = page.getByTestId('comparison-then-marked');
  await note.waitFor();
  assert.match(await note.textContent(), /^The session compared with \(2026-02-01 \d\d:\d\d\) was disturbed, timing doubtful: read its figures with care\. A like session that nothing disturbed is that of 2026-01-15 \d\d:\d\d\.$/);

  await page.getByRole('button', { name: 'Patient', exact: true }).click();
  const own = page.getByRole('table', { name: 'Sessions of this patient' });
  await own.locator('tbody tr').first().waitFor();
  assert.deepEqual(await marks(own.locator('tbody tr').filter({ hasText: '2026-02-01' })), ['disturbed', 'timing doubtful']);
  assert.deepEqual(await marks(own.locator('tbody tr').filter({ hasText: '2026-03-01' })), []);
}, { fixture: [clinic, disturbedRuns] });

test('sessions: a first and a last day narrow the list to the sessions started between them', async ({ page }) => {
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
}, { fixture: clinic });

test('sessions: filters, detail with trials, exports and refresh of the summary', async ({ page }) => {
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
  for (const o of ['hit', 'miss', 'anticipation', 'false alarm']) await trials.locator(`.badge`, { hasText: o }).first().waitFor();
  await page.getByText('20 ms vs previous').waitFor(); // 290 against 310

  await mockSet(page, () => { window.__mock.dialogs.save.push('/exports/a.csv', '/exports/a.json', '/exports/a.pdf'); });
  for (const b of ['Export CSV', 'Export JSON', 'PDF report']) {
    await page.getByRole('button', { name: b }).click();
    await page.getByRole('status').filter({ hasText: 'Saved to' }).waitFor();
  }
  const files = await page.evaluate(() => window.__mock.savedFiles.map((f) => ({ path: f.path, text: String.fromCharCode(...f.contents) })));
  assert.deepEqual(files.map((f) => f.path), ['/exports/a.csv', '/exports/a.json', '/exports/a.pdf']);
  const csv = files[0].text.split('\r\n');
  assert.equal(csv.length, 8); // header, six trials, final line end
  assert.match(csv[0], /^session_id,patient_id,external_id,eye,test_type,protocol,session_label,session_status,started_at,trial_id,trial_index,/);
  assert.match(csv[1], /,"\{""note"":""a, \\""quoted\\"" one""\}",/);
  assert.equal(JSON.parse(files[1].text).trials.length, 6);
  assert.ok(files[2].text.startsWith('%PDF-1.4'));
  const saveArgs = await calls(page, 'plugin:dialog|save');
  assert.deepEqual(saveArgs[0].options.filters, [{ name: 'CSV', extensions: ['csv'] }]);
  assert.match(saveArgs[0].options.defaultPath, /^MRN-1001_central_rt_pre_20260301-1000\.csv$/);
  // Each dialog says what it saves.
  assert.deepEqual(saveArgs.map((a) => a.options.title), ["Export the session's trials as CSV", 'Export the session as JSON', "Save the session's PDF report"]);

  await page.getByRole('button', { name: 'Refresh summary' }).click();
  await page.getByText('Summary recomputed').waitFor();
  const refreshed = JSON.parse((await calls(page, 'refresh_session_summary'))[0].summaryJson);
  assert.equal(refreshed.counts.hit, 3);
  assert.equal(refreshed.median_ms, 285); // hits at 280, 285 and 305 ms
}, { fixture: clinic });

test('sessions: the shown sessions export as study files', async ({ page }) => {
  await nav(page, 'Sessions');
  const rows = page.getByRole('table', { name: 'Sessions' }).locator('tbody tr');
  await rows.first().waitFor();
  await page.getByRole('button', { name: /^Test type:/ }).click();
  await page.getByRole('option', { name: 'Central RT' }).click();
  const shown = await rows.count();
  const ids = await page.evaluate(() => window.__mock.db.sessions.filter((s) => s.test_type === 'central_rt').map((s) => s.id));
  assert.equal(shown, ids.length);
  const trialCount = await page.evaluate((ids) => window.__mock.db.trials.filter((t) => ids.includes(t.session_id)).length, ids);

  const exportBox = page.getByLabel('Study export');
  await exportBox.getByText(`Export the ${shown} shown sessions`).waitFor();
  await exportBox.getByText(/as large as the disk has room for/).waitFor();
  await mockSet(page, () => { window.__mock.dialogs.save.push('/exports/t.csv', '/exports/s.csv', '/exports/all.json'); });
  for (const b of ['Trials CSV', 'Session summary CSV', 'Both as JSON']) {
    await exportBox.getByRole('button', { name: b }).click();
    await exportBox.getByRole('status').filter({ hasText: `Saved ${shown} sessions to` }).waitFor();
    await exportBox.getByRole('button', { name: b }).and(page.locator(':enabled')).waitFor();
  }
  const files = await page.evaluate(() => window.__mock.savedFiles.map((f) => ({ path: f.path, text: new TextDecoder().decode(new Uint8Array(f.contents)) })));
  assert.deepEqual(files.map((f) => f.path), ['/exports/t.csv', '/exports/s.csv', '/exports/all.json']);
  const trialsCsv = files[0].text.split('\r\n');
  assert.equal(trialsCsv.length, trialCount + 2); // header, the trials, final line end
  assert.ok(trialsCsv.slice(1, -1).every((l) => ids.includes(l.split(',')[0])));
  const summary = files[1].text.split('\r\n');
  assert.equal(summary.length, shown + 2);
  assert.match(summary[0], /^session_id,patient_id,external_id,eye,test_type,protocol,session_label,session_status,started_at,completed_at,trials,n_hit,/);
  const doc = JSON.parse(files[2].text);
  assert.deepEqual(doc.sessions.map((s) => s.session_id).sort(), [...ids].sort());
  assert.equal(doc.trials.length, trialCount);
  const saves = await calls(page, 'plugin:dialog|save');
  for (const n of saves.map((c) => c.options.defaultPath)) assert.match(n, /^study(-trials|-sessions)?_central_rt_\d{8}\.(csv|json)$/);
  assert.deepEqual(saves.map((c) => c.options.title), ["Export the shown sessions' trials as CSV",
    'Export a summary of the shown sessions as CSV', 'Export the shown sessions and their trials as JSON']);

  await page.getByRole('button', { name: /^Test type:/ }).click();
  await page.getByRole('option', { name: 'Choice RT' }).click();
  await exportBox.getByText('Export the shown session:').waitFor();
  await mockSet(page, () => { window.__mock.dialogs.save.push('/exports/one.csv'); });
  await exportBox.getByRole('button', { name: 'Session summary CSV' }).click();
  assert.equal(await exportBox.getByRole('status').filter({ hasText: '/exports/one.csv' }).innerText(), 'Saved 1 session to /exports/one.csv');
}, { fixture: clinic });

test('sessions: a study of any size asks for its path before anything is read', async ({ page }) => {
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
}, { fixture: [clinic, () => {
  for (const s of window.__mock.db.sessions) s.summary_json = JSON.stringify({ trials: 2_000_000 });
}] });

test('sessions: a cancelled study export says so and that no file was written, at every stage', async ({ page }) => {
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
    await mockSet(page, (slow) => { window.__mock.slow = { [slow]: 600 }; window.__mock.dialogs.save.push('/exports/cancelled'); }, c.slow);
    await exportBox.getByRole('button', { name: c.button }).click();
    await exportBox.getByText(c.shows).waitFor();
    const cancel = exportBox.getByRole('button', { name: 'Cancel' });
    if (c.keys) {
      await cancel.focus();
      await page.keyboard.press('Enter');
    } else await cancel.click();
    await exportBox.getByRole('status').filter({ hasText: 'The export was cancelled. No file was written.' }).waitFor();
    assert.equal(await exportBox.getByRole('progressbar').count(), 0, c.button);
    await exportBox.getByRole('button', { name: c.button }).and(page.locator(':enabled')).waitFor();
  }
  await mockSet(page, () => { window.__mock.slow = {}; });
  assert.deepEqual(await calls(page, 'save_binary_file'), []);
  assert.deepEqual(await page.evaluate(() => window.__mock.savedFiles.length), 0);
}, { fixture: clinic });

test('sessions: the reaction-time histogram has labelled axes with enough ticks that do not touch', async ({ page }) => {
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
  const xBoxes = await plot.locator('[data-tick-x] text').evaluateAll((ts) => ts.map((t) => t.getBoundingClientRect()));
  assert.ok(xBoxes.length >= 4, `${xBoxes.length} labels on the time axis`);
  for (let i = 1; i < xBoxes.length; i++) assert.ok(xBoxes[i].left > xBoxes[i - 1].right, 'time labels overlap');
  const px = await plot.locator('[data-tick-x] text').first().evaluate((t) => t.getBoundingClientRect().height);
  assert.ok(px >= 10, `tick labels ${px} px high`);
}, { fixture: [clinic, () => {
  const db = window.__mock.db;
  // Forty answers spread from 230 to 620 ms in the choice session.
  for (let i = 0; i < 40; i++) {
    db.trials.push({ id: 100 + i, session_id: 's-3', trial_index: i, is_catch: false, stim_json: '{"x_deg":0,"y_deg":0}', onset_ts_ms: 1000 * i,
      response_key: 'f', rt_ms: 230 + ((i * 37) % 390), outcome: 'correct', frame_drops: 0, extra_json: null });
  }
}] });

// A session left in progress is offered at start; these tests decide about it later.
const decideLater = (page) => page.getByRole('dialog', { name: 'Interrupted tests' }).getByRole('button', { name: 'Decide at the next start' }).click();

test('sessions: discard an in-progress session; a failed save shows the io error', async ({ page }) => {
  await decideLater(page);
  await nav(page, 'Sessions');
  await page.getByRole('row', { name: /In progress/ }).click();
  await page.getByText('No answered trials').waitFor();
  await mockSet(page, () => { window.__mock.dialogs.save.push('/missing/x.csv'); });
  await page.getByRole('button', { name: 'Export CSV' }).click();
  await errorShown(page, 'io error: No such file or directory (os error 2)');
  await page.getByRole('button', { name: 'Discard', exact: true }).click();
  await page.getByRole('dialog').getByText('No answered trial of this session was kept, so discarding removes only the session.').waitFor();
  await page.getByRole('dialog').getByRole('button', { name: 'Discard session' }).click();
  await page.getByRole('heading', { name: 'Sessions' }).waitFor();
  assert.deepEqual(await calls(page, 'discard_session'), [{ sessionId: 's-4' }]);
  assert.equal(await page.getByRole('row', { name: /In progress/ }).count(), 0);
}, { fixture: [clinic, leftover] });

test('sessions: 100,000 in one list; only the rows in view are rendered; search, sort and the keyboard reach them all', async ({ page }) => {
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
  await page.locator('#content').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.getByRole('row', { name: /Omega, Olga.*Protocol #99999(?!\d)/ }).waitFor();
  assert.ok((await renderedRows()) < 100);
  assert.match(await focusedText(), /Protocol #60(?!\d)/, 'the focused row stays rendered while scrolled away');

  const search = page.getByRole('searchbox', { name: 'Search sessions' });
  await search.fill('MULLER zoe');
  await page.getByText('20 of 100000 sessions').waitFor();
  await page.getByRole('row', { name: /Müller, Zoé/ }).first().waitFor();
  assert.equal(await page.locator('table[aria-label="Sessions"] tbody tr:not([data-gap])').filter({ hasNotText: 'Müller, Zoé' }).count(), 0);
  await search.fill('');
  await page.getByRole('button', { name: 'Started' }).click(); // oldest first
  await page.locator('#content').evaluate((el) => { el.scrollTop = 0; });
  await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').first().filter({ hasText: 'Protocol #99999' }).waitFor();
  await page.getByRole('button', { name: /^Status:/ }).click();
  await page.getByRole('option', { name: 'Aborted' }).click();
  await page.getByText('14286 of 100000 sessions').waitFor();
  await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').first().filter({ hasText: 'Protocol #99995' }).waitFor();
  await page.getByRole('table', { name: 'Sessions' }).locator('tbody tr').first().click();
  await page.getByRole('heading', { name: /Central RT/ }).waitFor();
  assert.equal((await calls(page, 'list_all_sessions')).length, 1);
}, { fixture: years });

test('sessions: a row focused at the end of those rendered brings the next ones at once, so a quick Tab stays in the table', async ({ page }) => {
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
}, { fixture: years });

const byAddress = () => window.__mock.answerByAddress(['list_all_sessions']);

test('sessions: a list handed over as an address is read by workers, off the page\'s thread, all of it', async ({ page }) => {
  // Held after a fifth of its bytes: the views say how many sessions have arrived so far.
  const status = page.getByRole('status').filter({ hasText: /^Loading… \d+ sessions read so far$/ });
  await status.waitFor();
  await nav(page, 'Sessions');
  const read = Number((await status.innerText()).match(/\d+/)[0]);
  assert.ok(read > 0 && read < 100000, `${read} read`);
  await mockSet(page, () => window.__mock.release());
  await page.getByText('100000 sessions', { exact: true }).waitFor();
  await page.getByRole('row', { name: /Protocol #0(?!\d)/ }).waitFor();
  await page.locator('#content').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.getByRole('row', { name: /Omega, Olga.*Protocol #99999(?!\d)/ }).waitFor();
  await page.getByRole('searchbox', { name: 'Search sessions' }).fill('MULLER zoe');
  await page.getByText('20 of 100000 sessions').waitFor();
  // The page started its workers and never fetched the address itself.
  const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)
    .filter((n) => /^\/__reply\/|sessionListWorker/.test(n)).map((n) => n.replace(/-[\w-]+\.js$/, '.js')));
  assert.deepEqual([...new Set(fetched)], ['/assets/sessionListWorker.js']);
}, { fixture: [yearsPatients, byAddress, () => { window.__mock.prepared.list_all_sessions = 'years'; window.__mock.holdAt = 8000000; }] });

test('sessions: an address that serves nothing, or a broken list, is a failed load with its reason', async ({ page }) => {
  await problemShown(page, 'The sessions could not be loaded.', 'The session list could not be fetched: the answer was 404 Not Found.');
  assert.equal(await page.getByTestId('stat-sessions').locator('.stat-value').textContent(), '…');
  await mockSet(page, () => { window.__mock.addressed.list_all_sessions = '[{"id":"s-x","started_at":"2026"},{"id":'; });
  await page.getByRole('button', { name: 'Try again' }).click();
  await page.getByRole('alert').filter({ hasText: 'closing ]' }).waitFor();
  await problemShown(page, 'The sessions could not be loaded.', 'The session list could not be read: the list ends before its closing ] (byte 40).');
  await mockSet(page, () => { window.__mock.addressed.list_all_sessions = '[{"id":"s-x"},{id:1}]'; });
  await page.getByRole('button', { name: 'Try again' }).click();
  await page.getByRole('alert').filter({ hasText: 'The session list could not be read: the list is not valid JSON: ' }).waitFor();
  await page.getByRole('button', { name: 'Try again' }).click();
  await page.getByTestId('stat-sessions').locator('.stat-value').filter({ hasText: '5' }).waitFor();
  assert.equal(await page.getByRole('alert').count(), 0);
}, { fixture: [clinic, byAddress, () => { window.__mock.addressed.list_all_sessions = null; }] });

test('lists: fetched once for every view, and kept in line with the page\'s own changes', async ({ page }) => {
  await decideLater(page);
  for (const v of ['Sessions', 'Patients', 'Dashboard', 'Sessions']) await nav(page, v);
  await page.getByRole('row', { name: /Berg, Ada/ }).first().waitFor();
  assert.equal((await calls(page, 'list_all_sessions')).length, 1);
  assert.equal((await calls(page, 'list_patients')).length, 1);

  await page.getByRole('row', { name: /In progress/ }).click();
  await page.getByRole('button', { name: 'Discard', exact: true }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Discard session' }).click();
  await page.getByRole('heading', { name: 'Sessions' }).waitFor();
  assert.equal(await page.getByRole('row', { name: /In progress/ }).count(), 0);
  assert.equal((await calls(page, 'list_all_sessions')).length, 1, 'a discard is followed without fetching the list again');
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
}, { fixture: [clinic, leftover] });

// ---------------------------------------------------------------- settings

test('settings: theme, test defaults and reset', async ({ page }) => {
  await nav(page, 'Settings');
  await page.getByRole('radio', { name: 'Dark' }).click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(bg, 'rgb(15, 23, 42)');
  await page.getByLabel('Viewing distance (cm)').fill('60');
  await page.getByRole('switch', { name: 'Sound at each response' }).click();
  await page.getByRole('button', { name: 'Save defaults' }).click();
  await page.getByText('Saved.').waitFor();
  const sets = await calls(page, 'set_setting');
  assert.deepEqual(sets[0], { key: 'theme', valueJson: '"dark"' });
  const defaults = JSON.parse(sets[1].valueJson);
  assert.equal(sets[1].key, 'test_defaults');
  assert.equal(defaults.viewing_distance_cm, 60);
  assert.equal(defaults.sound, true);

  // Reloaded from the data file on the next start.
  assert.equal(await page.evaluate(() => window.__mock.db.settings.get('theme')), '"dark"');
  await page.getByRole('button', { name: 'Reset all settings' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Reset' }).click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await page.waitForFunction(() => document.getElementById('st-dist')?.value === '57');
  assert.equal((await calls(page, 'reset_settings')).length, 1);
});

test('settings: stored settings are applied at start; a refused write is shown', async ({ page }) => {
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  await nav(page, 'Settings');
  assert.equal(await page.getByLabel('Viewing distance (cm)').inputValue(), '70');
  await mockSet(page, () => { window.__mock.failures.set_setting = 'database error: attempt to write a readonly database'; });
  await page.getByRole('radio', { name: 'Light' }).click();
  await errorShown(page, 'attempt to write a readonly database');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
}, { fixture: () => { window.__mock.db.settings.set('theme', '"dark"'); window.__mock.db.settings.set('test_defaults', '{"viewing_distance_cm":70}'); } });

// ---------------------------------------------------------------- data

test('data: path, backup, restore, move and erase', async ({ page }) => {
  await nav(page, 'Data');
  await page.getByTestId('data-path').filter({ hasText: 'tessellane.db' }).waitFor();
  await mockSet(page, () => {
    window.__mock.dialogs.save.push('/backups/monday.db');
    window.__mock.dialogs.open.push('/backups/monday.db', '/mnt/lab');
  });
  await page.getByRole('button', { name: 'Back up…' }).click();
  await page.getByText('Backup written to /backups/monday.db').waitFor();
  assert.deepEqual(await calls(page, 'backup_database'), [{ dest: '/backups/monday.db' }]);
  assert.match((await calls(page, 'plugin:dialog|save'))[0].options.defaultPath, /^tessellane-backup-\d{4}-\d{2}-\d{2}\.db$/);

  const home = '/home/clinic/.local/share/com.tessellane.app';
  const stamp = '\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}';
  await page.getByRole('button', { name: 'Restore from backup…' }).click();
  const confirm = page.getByRole('dialog', { name: 'Restore from backup?' });
  await confirm.getByTestId('contents').getByText('3 patients, 5 sessions, 0 protocols of your own and the settings').waitFor();
  assert.match(await confirm.innerText(), /will be replaced by the backup \/backups\/monday\.db/);
  assert.equal(await confirm.getByTestId('safety-copy').innerText(),
    `First, a safety copy of the data as it is now is kept as tessellane-before-restore-YYYY-MM-DD_HH-MM-SS.db (the time in UTC) in ${home}. Restore that copy to get the data back.`);
  await confirm.getByRole('button', { name: 'Restore' }).click();
  const restored = page.getByRole('status').filter({ hasText: 'Restored from /backups/monday.db' });
  await restored.waitFor();
  assert.match(await restored.innerText(), new RegExp(`The data as it was before is kept in ${home}/tessellane-before-restore-${stamp}\\.db`));
  assert.deepEqual(await calls(page, 'restore_database'), [{ src: '/backups/monday.db' }]);
  assert.equal((await calls(page, 'seed_builtin_protocols')).length, 2, 'built-ins seeded again after a restore');

  await page.getByRole('button', { name: 'Choose folder…' }).click();
  await page.getByRole('dialog').getByText(`The file in ${home} stays there as it is now`).waitFor();
  await page.getByRole('dialog').getByRole('button', { name: 'Move' }).click();
  await page.getByTestId('data-path').filter({ hasText: '/mnt/lab/tessellane.db' }).waitFor();
  await page.getByRole('status').filter({ hasText: `The old file stays in ${home}, as it was.` }).waitFor();
  const open = await calls(page, 'plugin:dialog|open');
  assert.equal(open[1].options.directory, true);

  await page.getByRole('button', { name: 'Erase all data…' }).click();
  await typeIntoFocused(page, 'ERASE');
  const erase = page.getByRole('dialog', { name: 'Erase all data?' });
  await erase.getByTestId('contents').getByText('0 patients, 0 sessions').waitFor(); // the restored backup was empty
  await erase.getByTestId('safety-copy').getByText('tessellane-before-erase-YYYY-MM-DD_HH-MM-SS.db').waitFor();
  assert.match(await erase.getByTestId('safety-copy').innerText(), / in \/mnt\/lab\./);
  await erase.getByRole('button', { name: 'Erase everything' }).click();
  const erased = page.getByRole('status').filter({ hasText: 'All data was erased' });
  await erased.waitFor();
  assert.match(await erased.innerText(), new RegExp(`A safety copy of it is kept in /mnt/lab/tessellane-before-erase-${stamp}\\.db`));
  assert.deepEqual(await calls(page, 'erase_all_data'), [{ confirmation: 'ERASE' }]);
}, { fixture: clinic });

test('data: the restore confirmation says what the chosen backup holds, read before anything is replaced', async ({ page }) => {
  await nav(page, 'Data');
  await mockSet(page, () => {
    window.__mock.backupContents = { patients: 1, sessions: 4, latest_record_at: '2026-12-15T09:00:00+00:00' };
    window.__mock.dialogs.open.push('/backups/friday.db', '/backups/blank.db');
  });
  const confirm = page.getByRole('dialog', { name: 'Restore from backup?' });
  await page.getByRole('button', { name: 'Restore from backup…' }).click();
  const at = new Date('2026-12-15T09:00:00Z');
  const two = (n) => String(n).padStart(2, '0');
  const local = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
  await confirm.getByTestId('backup-contents').filter({ hasText: 'changed' }).waitFor();
  assert.equal(await confirm.getByTestId('backup-contents').innerText(), `1 patient and 4 sessions, last changed ${local}`);
  await confirm.getByTestId('contents').getByText('3 patients, 5 sessions').waitFor();
  assert.deepEqual(await calls(page, 'describe_backup'), [{ src: '/backups/friday.db' }]);
  assert.equal((await calls(page, 'restore_database')).length, 0);
  assert.equal(await confirm.getByRole('button', { name: 'Restore' }).isEnabled(), true);
  await confirm.getByRole('button', { name: 'Cancel' }).click();

  // Each choice is read anew; a backup with nothing recorded has no date.
  await mockSet(page, () => { window.__mock.backupContents = { patients: 0, sessions: 0, latest_record_at: null }; });
  await page.getByRole('button', { name: 'Restore from backup…' }).click();
  await confirm.getByTestId('backup-contents').filter({ hasText: 'sessions' }).waitFor();
  assert.equal(await confirm.getByTestId('backup-contents').innerText(), '0 patients and 0 sessions');
  assert.deepEqual(await calls(page, 'describe_backup'), [{ src: '/backups/friday.db' }, { src: '/backups/blank.db' }]);
}, { fixture: clinic });

test('data: refusals of restore, erase and move are shown as they come', async ({ page }) => {
  await nav(page, 'Data');
  // A file the restore would refuse is refused as it is chosen, and cannot be restored.
  await mockSet(page, () => { window.__mock.dialogs.open.push('/home/notes.txt', '/backups/next-year.db', '/home/clinic'); });
  const refusedChoice = page.getByRole('dialog', { name: 'Restore from backup?' });
  await page.getByRole('button', { name: 'Restore from backup…' }).click();
  await problemShown(page, 'This backup cannot be restored.', 'The chosen file is not a Tessellane backup.', 'that file is not a Tessellane backup');
  assert.equal(await refusedChoice.getByRole('button', { name: 'Restore' }).isDisabled(), true);
  assert.equal(await refusedChoice.getByTestId('backup-contents').count(), 0);
  await refusedChoice.getByRole('button', { name: 'Cancel' }).click();
  const newer = 'that backup was written by a newer version of Tessellane; update Tessellane to restore it';
  await mockSet(page, (m) => { window.__mock.failures.describe_backup = m; }, newer);
  await page.getByRole('button', { name: 'Restore from backup…' }).click();
  await problemShown(page, 'This backup cannot be restored.', 'That backup was written by a newer version of Tessellane; update Tessellane to restore it.');
  assert.equal(await refusedChoice.getByRole('button', { name: 'Restore' }).isDisabled(), true);
  await refusedChoice.getByRole('button', { name: 'Cancel' }).click();
  assert.equal((await calls(page, 'restore_database')).length, 0);

  await page.getByRole('button', { name: 'Erase all data…' }).click();
  await typeIntoFocused(page, 'erase');
  await page.getByRole('dialog').getByRole('button', { name: 'Erase everything' }).click();
  await errorShown(page, 'confirmation phrase did not match');
  await page.keyboard.press('Escape');

  const msg = 'that folder already contains a Tessellane data file. Choose a different folder, or move that file away first.';
  await mockSet(page, (m) => { window.__mock.failures.set_data_location = m; }, msg);
  await page.getByRole('button', { name: 'Choose folder…' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Move' }).click();
  await errorShown(page, msg);
  await page.getByRole('dialog').getByRole('button', { name: 'Cancel' }).click();

  // The live data file is never the target of a backup or an export.
  await mockSet(page, () => { window.__mock.dialogs.save.push(window.__mock.dataPath); });
  await page.getByRole('button', { name: 'Back up…' }).click();
  await errorShown(page, 'that is the data file Tessellane is working with');

  // A cancelled dialog does nothing.
  const dialogsBefore = (await calls(page, 'plugin:dialog|save')).length;
  await page.getByRole('button', { name: 'Back up…' }).click();
  await afterAnswer(page, 'plugin:dialog|save', dialogsBefore);
  assert.equal((await calls(page, 'backup_database')).length, 0);
}, { fixture: clinic });

// ---------------------------------------------------------------- help and about

test('help: pages switch by keyboard', async ({ page }) => {
  await nav(page, 'Help');
  await page.getByRole('tab', { name: 'Data and backups' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: 'Data and backups', level: 2 }).waitFor();
  await page.getByRole('tabpanel').getByText('ERASE', { exact: true }).waitFor();
});

test('help: the export columns guide gives each column its unit and the signs of the places', async ({ page }) => {
  await nav(page, 'Help');
  await page.getByRole('tab', { name: 'Export columns' }).click();
  const table = page.getByRole('table', { name: 'Trial columns' });
  const row = (c) => table.getByRole('row').filter({ has: page.getByRole('cell', { name: c, exact: true }) });
  assert.match(await row('stim_y_deg').innerText(), /positive is DOWN/);
  assert.match(await row('onset_ts_ms').innerText(), /\bms\b[\s\S]*counted from/);
  assert.match(await row('rt_ms').innerText(), /\bms\b/);
});

test('about: version, update check, download with progress and install', async ({ page }) => {
  await nav(page, 'About');
  assert.equal(await page.getByTestId('version').textContent(), '0.1.0');
  assert.equal(await page.locator('.about-mark img').evaluate((i) => i.naturalWidth > 0), true);
  await page.getByRole('button', { name: 'Check for updates' }).click();
  await page.getByText('Tessellane is up to date.').waitFor();
  await mockSet(page, () => { window.__mock.update = { rid: 7, version: '0.2.0', currentVersion: '0.1.0', body: 'Fixes' }; });
  await page.getByRole('button', { name: 'Check for updates' }).click();
  const notice = page.locator('.update-notice');
  await notice.getByText('Update 0.2.0 is available').waitFor();
  await notice.getByRole('button', { name: 'Download and install' }).click();
  await notice.getByText('Downloading update 0.2.0').waitFor();
  await notice.getByText('Update 0.2.0 installed').waitFor();
  assert.deepEqual(await calls(page, 'plugin:updater|download_and_install'), [{ rid: 7 }]);
  await notice.getByRole('button', { name: 'Restart now' }).click();
  await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'plugin:process|restart'));
  assert.equal((await calls(page, 'plugin:process|restart')).length, 1);
});

test('about: a check without network says so in one line', async ({ page }) => {
  await nav(page, 'About');
  const raw = 'io error: could not reach the update server at https://updates.example.invalid/latest.json: Error resolving “updates.example.invalid”: Name or service not known';
  await mockSet(page, (text) => { window.__mock.failures['plugin:updater|check'] = text; }, raw);
  await page.getByRole('button', { name: 'Check for updates' }).click();
  const alert = await problemShown(page, 'Could not check for updates.', 'There is no connection to the update server.');
  const lines = await alert.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)));
  assert.equal(lines, 1);
  await alert.getByRole('button', { name: 'Details' }).click();
  assert.equal(await alert.getByTestId('error-detail').innerText(), raw);
});

test('about: a failed check and a failed download say why', async ({ page }) => {
  await nav(page, 'About');
  await mockSet(page, () => { window.__mock.failures['plugin:updater|check'] = 'Could not fetch a valid release JSON from the remote'; });
  await page.getByRole('button', { name: 'Check for updates' }).click();
  await errorShown(page, 'Could not fetch a valid release JSON');
  await mockSet(page, () => { window.__mock.update = { rid: 1, version: '0.3.0' }; window.__mock.updateFails = 'the signature did not verify'; });
  await page.getByRole('button', { name: 'Check for updates' }).click();
  await page.locator('.update-notice').getByRole('button', { name: 'Download and install' }).click();
  await problemShown(page, 'Update 0.3.0 could not be installed.', 'The downloaded update is not signed correctly, so it was not installed.', 'the signature did not verify');
});

// ---------------------------------------------------------------- test procedures

const onsetCount = (page) => page.evaluate(() => window.__onsets.length);
/** Waits for the n-th stimulus onset (practice included), then answers like a person would. */
async function answer(page, n, key = 'Space') {
  await page.waitForFunction((k) => window.__onsets.length >= k, n);
  await page.waitForTimeout(120);
  await page.keyboard.press(key);
}
const READINESS = ['Slept well last night', 'Glasses or other correction worn', 'Medication in the last hours', 'Alcohol in the last hours', 'Caffeine in the last hours'];
/** Answers every readiness item: "No" and fatigue 1 unless `answers` names another answer. */
async function answerReadiness(dialog, answers = {}) {
  for (const item of READINESS) await dialog.getByRole('radiogroup', { name: item }).getByRole('radio', { name: answers[item] ?? 'No', exact: true }).click();
  await dialog.getByRole('radiogroup', { name: 'Fatigue' }).getByRole('radio', { name: answers.Fatigue ?? '1', exact: true }).click();
}
/** The start dialog opened from Ada Berg's page with `protocol` chosen. */
async function startDialogFor(page, protocol) {
  await nav(page, 'Patients');
  await page.getByRole('row', { name: /Berg, Ada/ }).click();
  await page.getByRole('button', { name: 'Start test' }).click();
  const dialog = page.getByRole('dialog', { name: 'Start a test' });
  await dialog.getByRole('button', { name: /^Protocol:/ }).click();
  await typeIntoFocused(page, protocol);
  await page.keyboard.press('Enter');
  return dialog;
}
async function startFromPatient(page, protocol, label = 'pre', go = true, eye = null) {
  const dialog = await startDialogFor(page, protocol);
  if (label !== 'pre') await dialog.getByRole('radio', { name: label }).click();
  if (eye) await dialog.getByRole('radiogroup', { name: 'Eye tested' }).getByRole('radio', { name: eye }).click();
  await answerReadiness(dialog, { 'Slept well last night': 'Yes', 'Glasses or other correction worn': 'Not asked', 'Caffeine in the last hours': 'Yes', Fatigue: '3' });
  await dialog.getByRole('button', { name: 'Begin test' }).click();
  await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
  if (go) await page.keyboard.press('Space');
}
/** The last session the mock stored, with its trials in order. */
const lastSession = (page) => page.evaluate(() => {
  const s = window.__mock.db.sessions.at(-1);
  return { ...s, trials: window.__mock.db.trials.filter((t) => t.session_id === s.id).sort((a, b) => a.trial_index - b.trial_index) };
});

test('procedures: central RT with practice, a miss, results and the comparison with the latest pre', async ({ page }) => {
  // The older "pre" ran this protocol; the latest "pre", the data file's answer, another one.
  await page.evaluate(() => {
    const bench = window.__mock.db.protocols.find((p) => p.id === 'pr-central');
    Object.assign(window.__mock.db.sessions.find((x) => x.id === 's-1'), {
      protocol_id: bench.id, protocol_snapshot_json: JSON.stringify({ ...bench, params: JSON.parse(bench.params_json) }),
    });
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
  assert.deepEqual(s.trials.map((t) => t.outcome), ['hit', 'hit', 'miss']); // the practice trial is not stored
  assert.deepEqual(s.trials.map((t) => t.trial_index), [0, 1, 2]);
  const onsets = await page.evaluate(() => window.__onsets);
  assert.deepEqual(onsets.map((o) => [o.index, o.practice]), [[0, true], [0, false], [1, false], [2, false]]);
  for (const [i, t] of s.trials.entries()) {
    assert.equal(t.onset_ts_ms, onsets[i + 1].ts);
    if (t.outcome === 'hit') assert.ok(t.rt_ms >= 100 && t.rt_ms < 1000, `rt ${t.rt_ms}`);
  }
  assert.equal(s.trials[2].rt_ms, null);
  const create = (await calls(page, 'create_session'))[0].input;
  assert.equal(JSON.parse(create.calibration_json).px_per_mm, 3.78);
  assert.deepEqual({ ...JSON.parse(create.readiness_json), checked_at: 0 },
    { slept_well: true, medication: false, alcohol: false, caffeine: true, fatigue: 3, not_asked: ['correction_worn'], notes: '', checked_at: 0 });
  assert.ok(JSON.parse(create.environment_json).refresh_interval_ms > 0);
  assert.equal(JSON.parse(create.protocol_snapshot_json).params.trials, 3);
  assert.equal(JSON.parse(s.summary_json).counts.hit, 2);
  assert.deepEqual((await calls(page, 'plugin:window|set_fullscreen')).map((a) => a.value), [true, false]);

  const results = page.getByTestId('results');
  assert.equal(await results.getByTestId('tile-misses').locator('.stat-value').textContent(), '1');
  assert.ok((await page.locator('[data-testid=rt-histogram] rect').count()) >= 1);
  assert.equal(await page.locator('[data-testid=rt-series] circle').count(), 2);
  const pre = page.getByRole('table', { name: 'Latest “pre” session' });
  await pre.locator('tr[data-measure=median_ms]', { hasText: 'better' }).waitFor(); // against 310 ms
  assert.equal(await pre.locator('tr[data-measure=median_ms] td').nth(2).textContent(), '310 ms');
  assert.equal(await page.getByTestId('comparison-passed-over').textContent(),
    'The “pre” session of 2026-03-01 10:00 (“central_rt protocol”) ran another protocol, so it is not compared.');
  assert.equal(await page.getByRole('table', { name: /Previous “post”/ }).count(), 0);
  // Nothing disturbed this run, and it says so rather than nothing.
  assert.equal(await page.getByTestId('run-interruptions').textContent(), 'none: nothing disturbed the run');
  // A loaded machine may really deliver an onset a frame late; only that may warn here.
  const warning = page.getByTestId('run-warning');
  if (await warning.count()) assert.match(await warning.textContent(), /^The screen did not keep time:/);
}, { fixture: [clinic, bench] });

test('procedures: peripheral RT started from the dashboard', async ({ page }) => {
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
  assert.deepEqual(s.trials.map((t) => t.outcome), ['hit', 'hit', 'hit', 'hit']);
  const spots = s.trials.map((t) => JSON.parse(t.stim_json)).map((st) => `${st.x_deg},${st.y_deg}`).sort();
  assert.deepEqual(spots, ['-5,0', '0,-5', '0,5', '5,0']);
  assert.ok(s.trials.every((t) => t.response_key === ' ' && typeof t.onset_ts_ms === 'number' && Number.isInteger(t.frame_drops)));
}, { fixture: [clinic, bench] });

test('procedures: choice RT scores the right and the wrong key', async ({ page }) => {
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
}, { fixture: [clinic, bench] });

test('procedures: visual field with a blind-spot check, and the field map', async ({ page }) => {
  await startFromPatient(page, 'Bench field', 'pre', true, 'Right');
  for (let n = 1; n <= 5; n++) await answer(page, n);
  await page.getByRole('heading', { name: /Visual field · Berg, Ada/ }).waitFor();
  const s = await lastSession(page);
  const stims = s.trials.map((t) => JSON.parse(t.stim_json));
  assert.equal(stims.filter((x) => x.blind_spot_check).length, 1);
  for (const [i, t] of s.trials.entries()) assert.equal(t.outcome, stims[i].blind_spot_check ? 'false_alarm' : 'hit');
  const vf = JSON.parse(s.summary_json).visual_field;
  assert.equal(vf.locations.length, 4);
  assert.equal(vf.fixation_losses, 1);
  assert.equal(await page.locator('[data-testid=field-map] [data-seen="1"]').count(), 4);
  // One blind-spot check and no catch trial: too few to assess the field by, and the tile says why.
  const tile = page.getByTestId('tile-reliability');
  assert.equal(await tile.locator('.stat-value').textContent(), 'not assessed');
  assert.deepEqual(await tile.locator('.stat-note').allTextContents(), [
    'Fixation losses rest on 1 blind-spot check, and at least 3 are needed.', 'False positives were not checked: no catch trial was presented.']);
}, { fixture: [clinic, bench] });

test('procedures: Escape asks first; going on runs the trial under way again, stopping keeps the answered trials as aborted', async ({ page }) => {
  await startFromPatient(page, 'Bench long');
  await answer(page, 1);
  await answer(page, 2, 'Escape');
  const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
  await ask.getByText('Escape was pressed. Stop the test and keep the 1 answered trial as an aborted session, or go on.').waitFor();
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
  assert.deepEqual(s.trials.map((t) => [t.trial_index, t.outcome]), [[0, 'hit'], [2, 'hit']]);
  assert.equal(await onsetCount(page), 4);
  const summary = JSON.parse(s.summary_json);
  assert.equal(summary.counts.aborted ?? 0, 0);
  assert.deepEqual(summary.interruptions.map((i) => [i.kind, i.trial_index, i.outcome]), [['escape', 1, 'went_on'], ['escape', 3, 'stopped']]);
  assert.equal(summary.stop_reason, 'The examiner stopped the test with Escape.');
  await page.locator('.badge', { hasText: 'aborted' }).first().waitFor();
}, { fixture: [clinic, bench] });

/** Escape, then Escape again to stop: before the first scored trial the session is discarded. */
async function stopEmpty(page) {
  await page.keyboard.press('Escape');
  const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
  await ask.getByText('Escape was pressed. No scored trial was answered yet: stopping discards the session.').waitFor();
  await ask.getByRole('button', { name: 'Stop and discard the session' }).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.test-layer').waitFor({ state: 'detached' });
}

const paused = (page, reason) => page.getByRole('alertdialog', { name: 'The test is paused' }).filter({ hasText: reason }).waitFor();
/** Until the pause lets the examiner go on: nothing keeps the run back any longer. */
const goOnAllowed = (page) => page.locator('.test-pause .test-pause-blocked').waitFor({ state: 'hidden' });

test('procedures: focus lost mid-run pauses; the trial under way runs again at the end; only the examiner key goes on', async ({ page }) => {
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
  assert.deepEqual(s.trials.map((t) => t.outcome), ['hit', 'hit', 'hit', 'hit', 'hit'], 'the interrupted trial is not stored as a miss');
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
  assert.match(await rows.innerText(), /Another window took the focus during the run\.\s+trial 3 not scored, run again at the end of its block\s+went on/);
  assert.ok(typeof JSON.parse(s.trials[0].extra_json).onset_delay_ms === 'number');
  assert.equal(summary.timing.recorded, true);
  assert.equal(summary.timing.onsets, 5);
}, { fixture: [clinic, bench] });

test('procedures: a change of the window pauses; the stage is measured and drawn anew, or the run stops when a location no longer fits', async ({ page }) => {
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
    return [c.width, c.height, Math.round(c.clientWidth * devicePixelRatio), Math.round(c.clientHeight * devicePixelRatio), c.clientWidth];
  });
  assert.deepEqual(canvas, [canvas[2], canvas[3], canvas[2], canvas[3], 1000], 'the canvas bitmap is its CSS size times the pixel ratio');
  // 5° locations at 33 px per degree need more than 320 px across.
  await page.setViewportSize({ width: 320, height: 320 });
  const stopped = page.getByRole('alertdialog', { name: 'The test is paused' }).filter({ hasText: 'The test has stopped.' });
  await stopped.filter({ hasText: 'do not fit' }).waitFor();
  assert.equal(await stopped.getByRole('button', { name: 'Go on' }).count(), 0);
  await stopped.getByRole('button', { name: 'Close' }).click();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
  const s = await lastSession(page);
  assert.equal(s.status, 'aborted');
  const summary = JSON.parse(s.summary_json);
  assert.deepEqual(summary.interruptions.map((i) => [i.kind, i.outcome, i.stage?.width_px]), [['stage', 'went_on', 1000], ['stage', 'stopped', 320]]);
  assert.match(summary.stop_reason, /^The window changed size during the run, from 1000 × 700 px to 320 × 320 px\. \d of the 4 planned locations do not fit/);
  // Each change came while a trial was shown: neither is scored.
  assert.deepEqual(summary.interruptions.map((i) => i.trial_index), [0, 1]);
  assert.equal(s.trials.length, 0);
  await page.getByTestId('run-stop-reason').filter({ hasText: 'do not fit' }).waitFor();
}, { fixture: [clinic, bench] });

test('procedures: going on waits for the focus; the pause says what to do and lasts until the focus is back', async ({ page }) => {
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
  await box.getByRole('status').filter({ hasText: 'This window does not have the keyboard focus, so the patient’s keys would not reach it' }).waitFor();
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
  assert.deepEqual(s.trials.map((t) => t.outcome), ['hit', 'hit', 'hit', 'hit', 'hit']);
  const [i] = JSON.parse(s.summary_json).interruptions;
  const away = await page.evaluate(() => window.__backAt - window.__lostAt);
  assert.deepEqual([i.kind, i.trial_index, i.outcome], ['focus', 1, 'went_on']);
  assert.ok(i.duration_ms >= away, `${i.duration_ms} ms paused, ${away} ms without the focus`);
}, { fixture: [clinic, bench] });

test('procedures: a size passed through is never checked, and a change during a pause joins that pause', async ({ page }) => {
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
  const both = 'Another window took the focus during the run. The window changed size during the run, from 1000 × 700 px to 1100 × 750 px.';
  await paused(page, both);
  await goOnAllowed(page);
  await page.keyboard.press('Enter');
  for (let n = 4; n <= 6; n++) await answer(page, n);
  await page.getByRole('heading', { name: /Peripheral RT · Berg, Ada/ }).waitFor({ timeout: 30000 });
  const s = await lastSession(page);
  assert.equal(s.status, 'completed');
  assert.deepEqual(JSON.parse(s.summary_json).interruptions.map((i) => [i.kind, i.reason, i.stage?.width_px]), [
    ['stage', 'The window changed size during the run, from 1280 × 800 px to 1000 × 700 px.', 1000],
    ['focus', both, 1100],
  ]);
}, { fixture: [clinic, bench] });

test('procedures: a window changed while the instructions are up is checked again before the first trial', async ({ page }) => {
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
  assert.deepEqual(JSON.parse(s.summary_json).interruptions.map((i) => [i.kind, i.trial_index, i.outcome]), [['stage', 0, 'stopped']]);
}, { fixture: [clinic, bench] });

test('procedures: nothing of the views shows at the edge of the stage', async ({ page }) => {
  await startFromPatient(page, 'Bench long', 'pre', false);
  const stage = await page.evaluate(() => {
    const layer = document.querySelector('.test-layer');
    layer.focus();
    const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; };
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
}, { fixture: [clinic, bench] });

test('procedures: Escape before the first scored trial asks, and stopping discards the empty session', async ({ page }) => {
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
    await page.evaluate(() => { window.__onsets.length = 0; });
  }
  assert.equal((await calls(page, 'complete_session')).length, 0);
}, { fixture: [clinic, bench] });

test('procedures: no test without calibration; the screen is measured first and kept in settings', async ({ page }) => {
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
}, { fixture: clinic });

test('procedures: a refused completion keeps the trials and stores them on retry', async ({ page }) => {
  await mockSet(page, () => { window.__mock.failures.complete_session = 'database error: database is locked'; });
  await startFromPatient(page, 'Bench choice');
  for (let n = 1; n <= 4; n++) await answer(page, n, 'j');
  const dialog = page.getByRole('dialog', { name: 'The test could not be finished' });
  await dialog.getByRole('alert').filter({ hasText: 'The results could not be stored.' }).getByText('The data file is in use by another program.').waitFor();
  assert.equal((await lastSession(page)).status, 'in_progress');
  await dialog.getByRole('button', { name: 'Try again' }).click();
  await page.getByRole('heading', { name: /Choice RT · Berg, Ada/ }).waitFor();
  const s = await lastSession(page);
  assert.equal(s.status, 'completed');
  assert.equal(s.trials.length, 4);
}, { fixture: [clinic, bench] });

test('procedures: a journal two trials behind pauses the run with the reason; going on runs unprotected until it catches up', async ({ page }) => {
  const kept = () => page.evaluate(() => Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]?.trials.length ?? 0);
  await startFromPatient(page, 'Bench long');
  await answer(page, 1);
  await page.waitForFunction(() => Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]?.trials.length === 1);
  await mockSet(page, () => { window.__mock.failing.set_setting = 'database error: database or disk is full'; });
  await answer(page, 2);
  await answer(page, 3);
  const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
  await ask.getByText('The answered trials are not being kept: The disk is full. 2 answered trials are not in the data file', { exact: false }).waitFor();
  assert.equal(await onsetCount(page), 3, 'paused between trials, before the next one');
  await page.keyboard.press('Enter');
  await answer(page, 4);
  await answer(page, 5);
  await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
  assert.equal(await kept(), 1, 'the journal never took the later trials');
  await mockSet(page, () => { delete window.__mock.failing.set_setting; });
  const s = await lastSession(page);
  assert.equal(s.status, 'completed');
  assert.equal(s.trials.length, 5);
  const [i] = JSON.parse(s.summary_json).interruptions;
  assert.deepEqual([i.kind, i.trial_index, i.outcome], ['journal', null, 'went_on']);
  // Once nothing is owed, the emptied journal is stored again by itself.
  await page.waitForFunction(() => window.__mock.db.settings.get('trial_journal') === 'null');
}, { fixture: [clinic, bench] });

test('procedures: a refused completion says truly where the trials are; giving up discards them', async ({ page }) => {
  const journalled = () => page.evaluate(() => window.__mock.db.settings.get('trial_journal') ?? null);
  await startFromPatient(page, 'Bench choice');
  for (let n = 1; n <= 3; n++) await answer(page, n, 'j');
  await page.waitForFunction(() => Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})[0]?.trials.length === 3);
  await mockSet(page, () => {
    window.__mock.failing.set_setting = 'database error: database or disk is full';
    window.__mock.failures.complete_session = 'database error: database or disk is full';
  });
  await answer(page, 4, 'j');
  const dialog = page.getByRole('dialog', { name: 'The test could not be finished' });
  const unstored = dialog.getByTestId('unstored');
  await unstored.getByText('The 4 answered trials of this run are held only in this window, not in the data file', { exact: false }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Decide at the next start' }).count(), 0);
  await mockSet(page, () => { delete window.__mock.failing.set_setting; });
  // The journal is written again by itself, and the dialog says so.
  await unstored.getByText('The 4 answered trials of this run are kept in the data file\'s journal', { exact: false }).waitFor();
  await dialog.getByRole('button', { name: 'Decide at the next start' }).waitFor();
  const running = await lastSession(page);
  assert.equal(JSON.parse(await journalled()).sessions[running.id].trials.length, 4);
  await dialog.getByRole('button', { name: 'Give up the results' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await calls(page, 'discard_session'), [{ sessionId: running.id }]);
  assert.equal(await page.evaluate((id) => window.__mock.db.sessions.some((s) => s.id === id), running.id), false);
  assert.equal(await journalled(), 'null');
}, { fixture: [clinic, bench] });

test('procedures: a protocol with a wrong kind of value is refused before any session is made', async ({ page }) => {
  await mockSet(page, () => {
    const p = window.__mock.db.protocols.find((x) => x.id === 'pr-long');
    p.params_json = JSON.stringify({ ...JSON.parse(p.params_json), trials: '5' });
  });
  const dialog = await startDialogFor(page, 'Bench long');
  await errorShown(page, 'cannot run until its protocol is fixed: Trials must be a whole number');
  assert.equal(await dialog.getByRole('button', { name: 'Begin test' }).isDisabled(), true);
  assert.equal(await page.locator('.test-layer').count(), 0);
  assert.equal((await calls(page, 'create_session')).length, 0);
}, { fixture: [clinic, bench] });

registerValidity({ test, calls, nav, errorShown, typeIntoFocused, startFromPatient, answer, answerReadiness, lastSession, startDialogFor });
registerLayout({ test, nav });
registerContrast({ test, nav });

test('start dialog: Begin says what it waits for; the other label has its own labelled field', async ({ page }) => {
  await nav(page, 'Patients');
  await page.getByRole('row', { name: /Berg, Ada/ }).click();
  await page.getByRole('button', { name: 'Start test' }).click();
  const dialog = page.getByRole('dialog', { name: 'Start a test' });
  const begin = dialog.getByRole('button', { name: 'Begin test' });
  const hint = async () => (await begin.isDisabled()) ? page.locator(`#${await begin.getAttribute('aria-describedby')}`).innerText() : null;
  assert.equal(await hint(), 'Choose a protocol to begin.');
  await dialog.getByRole('button', { name: /^Protocol:/ }).click();
  await typeIntoFocused(page, 'Bench long');
  await page.keyboard.press('Enter');
  assert.match(await hint(), /^Answer every readiness item \(yes, no or not asked\) to begin: Slept well last night, /);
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
}, { fixture: [clinic, bench] });

test('procedures: a session the data file refuses to create is a test that could not be started', async ({ page }) => {
  await mockSet(page, () => { window.__mock.failures.create_session = 'database error: database is locked'; });
  const start = await startDialogFor(page, 'Bench long');
  await answerReadiness(start);
  await start.getByRole('button', { name: 'Begin test' }).click();
  const dialog = page.getByRole('dialog', { name: 'The test could not be started' });
  await dialog.getByText('The data file is in use by another program. Try again in a moment.').waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'The test could not be finished' }).count(), 0);
  assert.equal(await page.locator('.test-layer').count(), 0);
}, { fixture: [clinic, bench] });

test('procedures: each answered trial is journalled until the session is stored', async ({ page }) => {
  const journal = () => page.evaluate(() => JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null'));
  await startFromPatient(page, 'Bench long');
  // From the first trial on, the layer's elements stay as they are: the counter is drawn on the canvas.
  await page.waitForFunction(() => window.__onsets.length >= 1);
  await page.evaluate(() => {
    window.__layerChanges = 0;
    new MutationObserver((list) => { window.__layerChanges += list.length; })
      .observe(document.querySelector('.test-layer'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await answer(page, 1);
  await answer(page, 2);
  await page.waitForFunction(() => (JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions
    ? Object.values(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)[0].trials.length === 2 : false));
  const running = await lastSession(page);
  const kept = (await journal()).sessions[running.id];
  assert.equal(kept.test_type, 'central_rt');
  assert.deepEqual(kept.trials.map((t) => [t.trial_index, t.outcome, t.session_id]), [[0, 'hit', running.id], [1, 'hit', running.id]]);
  assert.equal(running.status, 'in_progress');
  assert.equal(await page.evaluate(() => window.__layerChanges), 0);
  await answer(page, 3, 'Escape');
  await page.getByRole('alertdialog', { name: 'The test is paused' }).getByRole('button', { name: 'Stop and keep 2 trials' }).click();
  await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
  assert.equal(await journal(), null);
}, { fixture: [clinic, bench] });

function interrupted() {
  const db = window.__mock.db;
  const cut = (id, patient, type, started) => ({
    id, patient_id: patient, protocol_id: null, protocol_snapshot_json: JSON.stringify({ name: `Cut ${type}`, params: {} }), test_type: type,
    session_label: 'pre', rng_seed: 1, started_at: started, completed_at: null, status: 'in_progress', calibration_json: '{}',
    environment_json: null, summary_json: null, readiness_json: null,
  });
  db.sessions.push(cut('s-cut', 'p-ada', 'central_rt', '2026-03-05T10:00:00+00:00'));
  const t = (session, i, outcome, rt) => ({
    id: null, session_id: session, trial_index: i, is_catch: false, stim_json: '{"x_deg":0,"y_deg":0}', onset_ts_ms: 100 + i,
    response_key: rt === null ? null : ' ', rt_ms: rt, outcome, frame_drops: 0, extra_json: '{"foreperiod_ms":500}',
  });
  const entry = (type, trials) => ({ test_type: type, trials, saved_at: '2026-03-05T10:01:00.000Z' });
  db.settings.set('trial_journal', JSON.stringify({ version: 1, sessions: {
    's-cut': entry('central_rt', [t('s-cut', 0, 'hit', 250), t('s-cut', 1, 'miss', null), t('s-cut', 2, 'hit', 270)]),
    's-4': entry('peripheral_rt', [t('s-4', 0, 'hit', 300)]),
    's-1': entry('central_rt', [t('s-1', 0, 'hit', 1)]),
    's-gone': entry('central_rt', [t('s-gone', 0, 'hit', 1)]),
  } }));
}

test('recovery: sessions cut off with journalled trials are stored as aborted or discarded at start', async ({ page }) => {
  const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
  const cut = dialog.locator('li[data-session=s-cut]');
  await cut.getByText('Berg, Ada').waitFor();
  await cut.getByText('3 trials kept').waitFor();
  await cut.getByText('Cut central_rt').waitFor();
  await dialog.locator('li[data-session=s-4]').getByText('Dunn, Cal').waitFor();
  assert.equal(await dialog.locator('li').count(), 2); // a completed session and a missing one are not offered
  const stored = () => page.evaluate(() => Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {}).sort());
  assert.deepEqual(await stored(), ['s-4', 's-cut']);

  await dialog.locator('li[data-session=s-4]').getByRole('button', { name: 'Discard…' }).click();
  await dialog.locator('li[data-session=s-4]').getByText('Discard the session and its 1 answered trial?').waitFor();
  await dialog.locator('li[data-session=s-4]').getByRole('button', { name: 'Discard 1 trial' }).click();
  await dialog.locator('li[data-session=s-4]').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => window.__mock.db.sessions.some((s) => s.id === 's-4')), false);
  assert.deepEqual(await stored(), ['s-cut']);

  await cut.getByRole('button', { name: 'Store as aborted' }).click();
  await dialog.waitFor({ state: 'detached' });
  const s = await page.evaluate(() => ({ ...window.__mock.db.sessions.find((x) => x.id === 's-cut'),
    trials: window.__mock.db.trials.filter((t) => t.session_id === 's-cut').map((t) => [t.trial_index, t.outcome, t.rt_ms]) }));
  assert.equal(s.status, 'aborted');
  assert.deepEqual(s.trials, [[0, 'hit', 250], [1, 'miss', null], [2, 'hit', 270]]);
  assert.equal(JSON.parse(s.summary_json).counts.hit, 2);
  assert.equal(await page.evaluate(() => window.__mock.db.settings.get('trial_journal')), 'null');
  await page.getByRole('heading', { name: /Central RT · Berg, Ada/ }).waitFor();
  // Journalled before pauses were: the results say the run was recovered, not that it was stored before pauses were kept.
  assert.equal(await page.getByTestId('run-interruptions').textContent(), 'not recorded: the run was cut off, and its journal did not keep its pauses');
  assert.match(await page.getByTestId('run-recovered').textContent(), /^the run was cut off after 2026-03-05 10:01, when the journal last kept it; found in the interrupted-tests dialog at start and stored \d{4}-/);
  assert.match(await page.getByTestId('run-warning').textContent(), /This session was stored from the journal/);
  assert.equal(JSON.parse(s.summary_json).recovered.found, 'start-up dialog');
}, { fixture: [clinic, leftover, interrupted] });

function answeredAndEmpty() {
  const db = window.__mock.db;
  const cut = (id, params) => ({
    id, patient_id: 'p-ada', protocol_id: null, protocol_snapshot_json: JSON.stringify({ name: `Cut ${id}`, params }), test_type: 'central_rt',
    session_label: 'pre', rng_seed: 1, started_at: `2026-03-05T1${db.sessions.length % 10}:00:00+00:00`, completed_at: null, status: 'in_progress',
    calibration_json: '{}', environment_json: null, summary_json: null, readiness_json: null,
  });
  db.sessions.push(cut('s-full', { trials: 2, practice_trials: 1, catch_ratio: 0 }), cut('s-empty', {}), cut('s-none', {}));
  const t = (i) => ({
    id: null, session_id: 's-full', trial_index: i, is_catch: false, stim_json: '{"x_deg":0,"y_deg":0}', onset_ts_ms: 100 + i,
    response_key: ' ', rt_ms: 250 + i, outcome: 'hit', frame_drops: 0, extra_json: '{"foreperiod_ms":500}',
  });
  db.settings.set('trial_journal', JSON.stringify({ version: 1, sessions: {
    // Written by hand: a test type that is not the session's, and a trial without a stimulus.
    's-full': { test_type: 'bogus', trials: [t(0), { ...t(5), stim_json: undefined }, t(1)], saved_at: '' },
    's-none': { test_type: 'central_rt', trials: [], saved_at: '' },
  } }));
}

test('recovery: a run answered to the end is stored as completed; sessions cut off before an answer are proposed for discarding', async ({ page }) => {
  const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
  const full = dialog.locator('li[data-session=s-full]');
  await full.getByText('2 trials kept, every planned trial answered').waitFor();
  await dialog.getByText('cut off before the first trial was answered').waitFor();
  for (const id of ['s-4', 's-empty', 's-none']) {
    const item = dialog.locator(`li[data-session=${id}]`);
    await item.getByText('no answered trials').waitFor();
    assert.equal(await item.getByRole('button', { name: /Store/ }).count(), 0);
  }
  await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'plugin:log|log' && c.args.message.includes('trial 1 of session s-full left out: stim_json is not JSON text')));

  await dialog.locator('li[data-session=s-none]').getByRole('button', { name: 'Discard the empty session' }).click();
  await dialog.locator('li[data-session=s-none]').waitFor({ state: 'detached' });
  await dialog.locator('li[data-session=s-empty]').getByRole('button', { name: 'Discard the empty session' }).click();
  await dialog.locator('li[data-session=s-empty]').waitFor({ state: 'detached' });
  assert.deepEqual(await page.evaluate(() => window.__mock.db.sessions.filter((s) => s.id === 's-empty' || s.id === 's-none').length), 0);
  assert.deepEqual(await page.evaluate(() => Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)), ['s-full']);

  await full.getByRole('button', { name: 'Store as completed' }).click();
  await full.waitFor({ state: 'detached' });
  const s = await page.evaluate(() => ({ ...window.__mock.db.sessions.find((x) => x.id === 's-full'),
    trials: window.__mock.db.trials.filter((t) => t.session_id === 's-full').map((t) => t.trial_index) }));
  assert.equal(s.status, 'completed');
  assert.deepEqual(s.trials, [0, 1]);
  assert.equal(JSON.parse(s.summary_json).test_type, 'central_rt');
  // The last one left: dismissed, it is offered again at the next start.
  await dialog.getByRole('button', { name: 'Decide at the next start' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => window.__mock.db.sessions.find((x) => x.id === 's-4').status), 'in_progress');
}, { fixture: [clinic, leftover, answeredAndEmpty] });

test('recovery: many sessions cut off before an answer are listed in part and go with one choice', async ({ page }) => {
  const dialog = page.getByRole('dialog', { name: 'Interrupted tests' });
  await dialog.getByText('…and 2 more sessions cut off before an answer.').waitFor();
  assert.equal(await dialog.locator('li').count(), 10);
  await dialog.getByRole('button', { name: 'Discard all 12 empty sessions' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await calls(page, 'discard_session')).length, 12);
  assert.equal(await page.evaluate(() => window.__mock.db.sessions.filter((s) => s.status === 'in_progress').length), 0);
}, { fixture: [clinic, leftover, () => {
  const db = window.__mock.db;
  const base = db.sessions.find((s) => s.id === 's-4');
  for (let i = 0; i < 11; i++) db.sessions.push({ ...base, id: `s-left-${i}`, started_at: `2026-03-06T10:${String(i).padStart(2, '0')}:00+00:00` });
}] });

test('session view: a session in progress shows its journalled trials and offers the same choices', async ({ page }) => {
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
  const stored = await page.evaluate(() => window.__mock.db.trials.filter((t) => t.session_id === 's-cut').map((t) => t.trial_index));
  assert.deepEqual(stored, [0, 1, 2]);
  assert.deepEqual(await page.evaluate(() => Object.keys(JSON.parse(window.__mock.db.settings.get('trial_journal')).sessions)), ['s-4']);
}, { fixture: [clinic, leftover, interrupted] });

test('settings: a reset keeps the trials of interrupted tests, written back at once, again until it succeeds', async ({ page }) => {
  const journalled = () => page.evaluate(() => Object.entries(JSON.parse(window.__mock.db.settings.get('trial_journal') ?? 'null')?.sessions ?? {})
    .map(([id, e]) => [id, e.trials.length]).sort());
  await decideLater(page);
  assert.deepEqual(await journalled(), [['s-4', 1], ['s-cut', 3]]);
  await nav(page, 'Settings');
  await page.getByRole('button', { name: 'Reset all settings' }).click();
  const ask = page.getByRole('dialog', { name: 'Reset all settings?' });
  await ask.getByText('The 4 answered trials kept from 2 interrupted tests stay: they are written back at once.').waitFor();
  await mockSet(page, () => { window.__mock.failures.set_setting = 'database error: database is locked'; });
  await ask.getByRole('button', { name: 'Reset' }).click();
  const behind = page.getByTestId('journal-behind');
  await behind.getByText('could not be written back yet: The data file is in use by another program.', { exact: false }).waitFor();
  assert.equal((await calls(page, 'reset_settings')).length, 1);
  await behind.waitFor({ state: 'detached' });
  assert.deepEqual(await journalled(), [['s-4', 1], ['s-cut', 3]]);
  assert.equal(await page.evaluate(() => window.__mock.db.settings.get('theme') ?? null), null);
}, { fixture: [clinic, leftover, interrupted] });

// ---------------------------------------------------------------- runner

const filter = process.argv[2];
await build({ root: new URL('../..', import.meta.url).pathname, logLevel: 'warn' });
const server = await serve();
prepareReply('years', JSON.stringify(yearsSessions()));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
let passed = 0, failed = 0;
const started = Date.now();
for (const t of tests.filter((x) => !filter || x.name.includes(filter))) {
  const opts = t.fn.length ? {} : null;
  let ctx = null;
  const began = Date.now();
  const took = () => `(${((Date.now() - began) / 1000).toFixed(1)} s)`;
  try {
    if (opts !== null) {
      ctx = await openPage(browser.context, base, t.fixture);
    }
    await t.fn(ctx ?? {});
    if (ctx && ctx.problems.length) throw new Error(ctx.problems.join('\n'));
    passed++;
    console.log(`ok   ${t.name} ${took()}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${t.name} ${took()}\n     ${String(e?.stack ?? e).split('\n').slice(0, 6).join('\n     ')}`);
    if (ctx) await ctx.page.screenshot({ path: join(tmpdir(), `tessellane-fail-${passed + failed}.png`) }).catch(() => undefined);
  } finally {
    await ctx?.page.close();
  }
}
await browser.close();
server.close();
console.log(`views: ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
