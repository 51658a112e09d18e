// What the view tests of several subjects share: reading and setting the mocked native side, finding
// the views and their messages, and starting a test procedure the way an examiner does.
import assert from 'node:assert/strict';

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__mock.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
export const mockSet = (page, fn, arg) => page.evaluate(fn, arg);
// Waits until the mock got call number n + 1 of cmd and the page has done all that follows its answer:
// the mock answers from a 5 ms timer, and what the answer starts runs before a later timer fires.
export const afterAnswer = async (page, cmd, n) => {
  await page.waitForFunction(([c, k]) => window.__mock.calls.filter((x) => x.cmd === c).length > k, [cmd, n]);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
};
export const nav = (page, label) =>
  page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: label }).click();
// Dialogs and pop-overs focus their field after they open; typing before that would go elsewhere.
export const typeIntoFocused = async (page, text) => {
  await page.waitForFunction(() => ['INPUT', 'TEXTAREA'].includes(document.activeElement?.tagName ?? ''));
  await page.keyboard.type(text);
};
export const errorShown = (page, text) => page.getByRole('alert').filter({ hasText: text }).first().waitFor();
/** A failure shown as what could not be done, then the reason, with the original text only on demand. */
export async function problemShown(page, what, reason, detail) {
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
/** Waits for the n-th stimulus onset (practice included), then answers like a person would. */
export async function answer(page, n, key = 'Space') {
  await page.waitForFunction((k) => window.__onsets.length >= k, n);
  await page.waitForTimeout(120);
  await page.keyboard.press(key);
}
const READINESS = [
  'Slept well last night',
  'Glasses or other correction worn',
  'Medication in the last hours',
  'Alcohol in the last hours',
  'Caffeine in the last hours',
];
/** Answers every readiness item: "No" and fatigue 1 unless `answers` names another answer. */
export async function answerReadiness(dialog, answers = {}) {
  for (const item of READINESS)
    await dialog
      .getByRole('radiogroup', { name: item })
      .getByRole('radio', { name: answers[item] ?? 'No', exact: true })
      .click();
  await dialog
    .getByRole('radiogroup', { name: 'Fatigue' })
    .getByRole('radio', { name: answers.Fatigue ?? '1', exact: true })
    .click();
}
/** The start dialog opened from Ada Berg's page with `protocol` chosen. */
export async function startDialogFor(page, protocol) {
  await nav(page, 'Patients');
  await page.getByRole('row', { name: /Berg, Ada/ }).click();
  await page.getByRole('button', { name: 'Start test' }).click();
  const dialog = page.getByRole('dialog', { name: 'Start a test' });
  await dialog.getByRole('button', { name: /^Protocol:/ }).click();
  await typeIntoFocused(page, protocol);
  await page.keyboard.press('Enter');
  return dialog;
}
export async function startFromPatient(page, protocol, label = 'pre', go = true, eye = null) {
  const dialog = await startDialogFor(page, protocol);
  if (label !== 'pre') await dialog.getByRole('radio', { name: label }).click();
  if (eye) await dialog.getByRole('radiogroup', { name: 'Eye tested' }).getByRole('radio', { name: eye }).click();
  await answerReadiness(dialog, {
    'Slept well last night': 'Yes',
    'Glasses or other correction worn': 'Not asked',
    'Caffeine in the last hours': 'Yes',
    Fatigue: '3',
  });
  await dialog.getByRole('button', { name: 'Begin test' }).click();
  await page.locator('.test-layer .test-instructions', { hasText: 'Press the space bar to begin' }).waitFor();
  if (go) await page.keyboard.press('Space');
}
/** The last session the mock stored, with its trials in order. */
export const lastSession = (page) =>
  page.evaluate(() => {
    const s = window.__mock.db.sessions.at(-1);
    return {
      ...s,
      trials: window.__mock.db.trials
        .filter((t) => t.session_id === s.id)
        .sort((a, b) => a.trial_index - b.trial_index),
    };
  });
/** Escape, then Escape again to stop: before the first scored trial the session is discarded. */
export async function stopEmpty(page) {
  await page.keyboard.press('Escape');
  const ask = page.getByRole('alertdialog', { name: 'The test is paused' });
  await ask.getByText('Escape was pressed. No scored trial was answered yet: stopping discards the session.').waitFor();
  await ask.getByRole('button', { name: 'Stop and discard the session' }).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.test-layer').waitFor({ state: 'detached' });
}
// Ada's first central "pre" was paused and its timing doubtful; an earlier like one went as planned.
export function disturbedRuns() {
  const db = window.__mock.db;
  const first = db.sessions.find((x) => x.id === 's-1');
  first.summary_json = JSON.stringify({
    ...JSON.parse(first.summary_json),
    timing: { recorded: true, flagged: true },
    interruptions: [
      {
        kind: 'focus',
        reason: 'Another window took the focus during the run.',
        at: '2026-02-01T10:02:00.000Z',
        duration_ms: 3100,
        trial_index: 2,
        practice: false,
        outcome: 'went_on',
      },
    ],
  });
  db.sessions.push({
    ...first,
    id: 's-0',
    started_at: '2026-01-15T10:00:00+00:00',
    completed_at: '2026-01-15T10:00:00+00:00',
    summary_json: JSON.stringify({ median_ms: 330, rt: { median_ms: 330 }, interruptions: [] }),
  });
}
// A session left in progress is offered at start; these tests decide about it later.
export const decideLater = (page) =>
  page
    .getByRole('dialog', { name: 'Interrupted tests' })
    .getByRole('button', { name: 'Decide at the next start' })
    .click();
