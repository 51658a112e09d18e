import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { CharCount, ErrorText, Modal, Segmented, Toggle } from '../components/controls';
import { LIMITS } from '../limits';
import { CalibrationForm, CalibrationSummary } from './Calibration';
import { explain } from '../messages';
import { journal } from '../state/journal';
import {
  calibration,
  JournalNotRestored,
  mergeTestDefaults,
  resetAllSettings,
  saveTestDefaults,
  saveTheme,
  testDefaults,
  theme,
  type TestDefaults,
  type Theme,
} from '../state/settings';
import { useStore } from '../state/store';
import { useAction, useFieldFault } from '../components/hooks';
import { PageHeader } from '../components/page';

export function Settings() {
  const t = useStore(theme);
  const stored = useStore(testDefaults);
  const cal = useStore(calibration);
  const [measuring, setMeasuring] = useState(false);
  const [d, setD] = useState<TestDefaults>(stored);
  const [saved, setSaved] = useState(false);
  const [confirmReset, setConfirmReset] = useState(false);
  // What the journal holds for interrupted tests, read when the reset is asked for.
  const [keptTrials, setKeptTrials] = useState<{ sessions: number; trials: number } | null>(null);
  // After a reset whose journal could not be written back at once: whether it is safe now.
  const [journalBehind, setJournalBehind] = useState<string | null>(null);
  useEffect(() => {
    if (journalBehind === null) return;
    return journal.subscribe(() => {
      if (journal.current) setJournalBehind(null);
    });
  }, [journalBehind !== null]);
  const themeAction = useAction('The theme could not be changed.');
  const action = useAction('The test defaults could not be saved.');
  const fault = useFieldFault();
  useEffect(() => setD(stored), [stored]);

  const num = (k: 'viewing_distance_cm') => (e: Event) => {
    const text = (e.target as HTMLInputElement).value.trim();
    setSaved(false);
    setD({ ...d, [k]: text === '' ? Number.NaN : Number(text) });
  };
  const save = async (e: Event) => {
    e.preventDefault();
    setSaved(false);
    if (!(d.viewing_distance_cm > 0) || !Number.isFinite(d.viewing_distance_cm)) {
      action.setError('The viewing distance must be a positive number.');
      return fault.refuse('st-dist');
    }
    fault.clear();
    const ok = await action.run(async () => {
      await saveTestDefaults(mergeTestDefaults(d));
      return true;
    });
    if (ok) setSaved(true);
  };

  return (
    <div>
      <PageHeader title="Settings" subtitle="Kept in the data file, so a backup carries them too" />
      <div class="card">
        <h2>Appearance</h2>
        <div class="row">
          <span class="field-label">Theme</span>
          <Segmented<Theme>
            label="Theme"
            value={t}
            onChange={(v) => themeAction.run(() => saveTheme(v))}
            options={[
              { value: 'light', label: 'Light' },
              { value: 'dark', label: 'Dark' },
              { value: 'system', label: 'System' },
            ]}
          />
        </div>
        <ErrorText error={themeAction.error} />
      </div>
      <form class="card" onSubmit={save}>
        <h2>Test defaults</h2>
        <div class="form-grid">
          <div class="field">
            <label for="st-dist">Viewing distance (cm)</label>
            <input
              id="st-dist"
              aria-invalid={fault.invalid('st-dist')}
              type="number"
              step="any"
              min="1"
              value={Number.isNaN(d.viewing_distance_cm) ? '' : String(d.viewing_distance_cm)}
              onInput={num('viewing_distance_cm')}
            />
            <span class="hint">
              From the patient's eyes to the screen; every test and the screen calibration use it
            </span>
          </div>
          <div class="field">
            <label for="st-label">Label of a new session</label>
            <input
              id="st-label"
              type="text"
              value={d.session_label}
              aria-describedby="st-label-hint"
              onInput={(e) => {
                setSaved(false);
                setD({ ...d, session_label: (e.target as HTMLInputElement).value });
              }}
            />
            <div class="row nowrap">
              <span class="hint" id="st-label-hint">
                For example “pre” or “post”
              </span>
              <span class="spacer" />
              <CharCount field="st-label" value={d.session_label} max={LIMITS.label} />
            </div>
          </div>
          <div class="field" style={{ gap: '10px' }}>
            <Toggle
              label="Run tests in full screen"
              checked={d.fullscreen}
              onChange={(v) => {
                setSaved(false);
                setD({ ...d, fullscreen: v });
              }}
            />
            <Toggle
              label="Practice trials first"
              checked={d.practice}
              onChange={(v) => {
                setSaved(false);
                setD({ ...d, practice: v });
              }}
            />
            <Toggle
              label="Sound at each response"
              checked={d.sound}
              onChange={(v) => {
                setSaved(false);
                setD({ ...d, sound: v });
              }}
            />
          </div>
        </div>
        <ErrorText error={action.error} />
        {saved && (
          <div class="success-text" role="status">
            Saved.
          </div>
        )}
        <div class="row" style={{ marginTop: '12px' }}>
          <button type="submit" class="btn primary" disabled={action.busy}>
            Save defaults
          </button>
        </div>
      </form>
      <div class="card" data-testid="calibration-card">
        <h2>Screen calibration</h2>
        <CalibrationSummary cal={cal} />
        {measuring ? (
          <CalibrationForm onSaved={() => setMeasuring(false)} onCancel={() => setMeasuring(false)} />
        ) : (
          <button type="button" class="btn" onClick={() => setMeasuring(true)}>
            {cal ? 'Measure again' : 'Measure the screen'}
          </button>
        )}
      </div>
      <div class="card">
        <h2>Reset</h2>
        <p class="muted">
          Puts every setting back to its default. Patients, protocols and sessions stay, and so do the answered trials
          kept from interrupted tests.
        </p>
        <button
          type="button"
          class="btn danger"
          onClick={() => {
            action.setError(null);
            setKeptTrials(null);
            setConfirmReset(true);
            journal.load().then(
              (entries) => {
                const list = Object.values(entries);
                setKeptTrials({ sessions: list.length, trials: list.reduce((n, e) => n + e.trials.length, 0) });
              },
              () => undefined,
            );
          }}
        >
          Reset all settings
        </button>
        {journalBehind !== null && (
          <div class="error-text" role="alert" data-testid="journal-behind">
            The settings were reset, but the answered trials kept from interrupted tests could not be written back yet:{' '}
            {journalBehind} They are held in this window and written again every second; closing Tessellane before this
            message goes loses them.
          </div>
        )}
      </div>
      {confirmReset && (
        <Modal title="Reset all settings?" onClose={() => setConfirmReset(false)} busy={action.busy}>
          <p>The theme, the test defaults and the screen calibration go back to their defaults.</p>
          <p>
            {keptTrials && keptTrials.sessions > 0
              ? `The ${keptTrials.trials} answered ${keptTrials.trials === 1 ? 'trial' : 'trials'} kept from ${keptTrials.sessions === 1 ? 'an interrupted test' : `${keptTrials.sessions} interrupted tests`} stay: they are written back at once.`
              : 'Answered trials kept from interrupted tests stay: they are written back at once.'}
          </p>
          <ErrorText error={action.error} />
          <div class="modal-actions">
            <button type="button" class="btn" onClick={() => setConfirmReset(false)}>
              Cancel
            </button>
            <button
              type="button"
              class="btn danger"
              disabled={action.busy}
              onClick={async () => {
                setJournalBehind(null);
                const ok = await action.run(async () => {
                  try {
                    await resetAllSettings(journal);
                  } catch (e) {
                    if (!(e instanceof JournalNotRestored)) throw e;
                    setJournalBehind(explain(errorText(e.cause)).reason);
                  }
                  return true;
                }, 'The settings could not be reset.');
                if (ok) setConfirmReset(false);
              }}
            >
              Reset
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}
