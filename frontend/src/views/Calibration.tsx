// Measuring the screen: a card outline is sized until a real card covers it exactly, or a line
// is measured with a ruler. With the viewing distance this gives pixels per degree.
import { useState } from 'preact/hooks';
import { ErrorText, Segmented } from '../components/controls';
import { calibration, saveCalibration, testDefaults } from '../state/settings';
import { useStore } from '../state/store';
import { CARD_WIDTH_MM, makeCalibration, type Calibration } from '../procedures/calibration';
import { useAction, useFieldFault } from '../components/hooks';

const CARD_HEIGHT_MM = 53.98;
const RULER_PX = 400;

type Method = 'card' | 'ruler';

export function CalibrationSummary(props: { cal: Calibration | null }) {
  const c = props.cal;
  if (!c)
    return (
      <p class="muted" data-testid="calibration-summary">
        The screen has not been measured yet.
      </p>
    );
  return (
    <p data-testid="calibration-summary">
      {c.px_per_mm.toFixed(2)} px per mm ({c.method}), viewing distance {(c.viewing_distance_mm / 10).toFixed(1)} cm,{' '}
      {c.px_per_deg.toFixed(1)} px per degree
    </p>
  );
}

export function CalibrationForm(props: { onSaved?: (c: Calibration) => void; onCancel?: () => void }) {
  const stored = useStore(calibration);
  const defaults = useStore(testDefaults);
  const [method, setMethod] = useState<Method>(stored?.method === 'ruler' ? 'ruler' : 'card');
  // A first guess from the nominal 96 px per inch of CSS.
  const [cardPx, setCardPx] = useState(Math.round((stored?.px_per_mm ?? 96 / 25.4) * CARD_WIDTH_MM));
  const [rulerMm, setRulerMm] = useState(stored ? (RULER_PX / stored.px_per_mm).toFixed(1) : '');
  const [distanceCm, setDistanceCm] = useState(String(defaults.viewing_distance_cm));
  const action = useAction('The calibration could not be saved.');
  const fault = useFieldFault();

  const save = async (e: Event) => {
    e.preventDefault();
    const distance = Number(distanceCm) * 10;
    const pxPerMm = method === 'card' ? cardPx / CARD_WIDTH_MM : RULER_PX / Number(rulerMm);
    const refuse = (id: string, text: string) => {
      action.setError(text);
      fault.refuse(id);
    };
    if (!(distance > 0) || !Number.isFinite(distance))
      return refuse('cal-distance', 'The viewing distance must be a positive number.');
    if (!(pxPerMm > 0) || !Number.isFinite(pxPerMm))
      return refuse(method === 'card' ? 'cal-card' : 'cal-ruler', 'The measured length must be a positive number.');
    fault.clear();
    const c = makeCalibration(pxPerMm, distance, method);
    const ok = await action.run(async () => {
      await saveCalibration(c);
      return true;
    });
    if (ok) props.onSaved?.(c);
  };

  return (
    <form onSubmit={save} aria-label="Screen calibration" noValidate>
      <div class="row">
        <span class="field-label">Measure with</span>
        <Segmented<Method>
          label="Measure with"
          value={method}
          onChange={setMethod}
          options={[
            { value: 'card', label: 'A bank card' },
            { value: 'ruler', label: 'A ruler' },
          ]}
        />
      </div>
      {method === 'card' ? (
        <div class="field" style={{ marginTop: '12px' }}>
          <span class="hint">
            Hold a bank card against the screen and resize the outline until the card covers it exactly.
          </span>
          <div
            data-testid="card-outline"
            style={{
              width: `${cardPx}px`,
              height: `${(cardPx * CARD_HEIGHT_MM) / CARD_WIDTH_MM}px`,
              border: '2px solid var(--primary)',
              borderRadius: `${(cardPx * 3.18) / CARD_WIDTH_MM}px`,
              margin: '10px 0',
              boxSizing: 'border-box',
            }}
          />
          <label for="cal-card">Outline width (px)</label>
          <div class="row">
            <input
              type="range"
              min="120"
              max="900"
              step="1"
              value={String(cardPx)}
              aria-label="Outline width slider"
              onInput={(e) => setCardPx(Number((e.target as HTMLInputElement).value))}
            />
            <input
              id="cal-card"
              aria-invalid={fault.invalid('cal-card')}
              type="number"
              min="120"
              max="900"
              step="1"
              value={String(cardPx)}
              style={{ width: '90px' }}
              onInput={(e) => {
                const v = Number((e.target as HTMLInputElement).value);
                if (v > 0) setCardPx(v);
              }}
            />
          </div>
        </div>
      ) : (
        <div class="field" style={{ marginTop: '12px' }}>
          <span class="hint">Measure the length of this line with a ruler.</span>
          <div
            data-testid="ruler-line"
            style={{ width: `${RULER_PX}px`, height: '0', borderTop: '2px solid var(--primary)', margin: '14px 0' }}
          />
          <label for="cal-ruler">Length of the line (mm)</label>
          <input
            id="cal-ruler"
            aria-invalid={fault.invalid('cal-ruler')}
            type="number"
            step="any"
            min="1"
            value={rulerMm}
            onInput={(e) => setRulerMm((e.target as HTMLInputElement).value)}
          />
        </div>
      )}
      <div class="field" style={{ marginTop: '12px' }}>
        <label for="cal-distance">Viewing distance (cm)</label>
        <input
          id="cal-distance"
          aria-invalid={fault.invalid('cal-distance')}
          type="number"
          step="any"
          min="1"
          value={distanceCm}
          onInput={(e) => setDistanceCm((e.target as HTMLInputElement).value)}
        />
        <span class="hint">From the patient's eyes to the screen; also the test default under Settings</span>
      </div>
      <ErrorText error={action.error} />
      <div class="modal-actions">
        {props.onCancel && (
          <button type="button" class="btn" onClick={props.onCancel}>
            Cancel
          </button>
        )}
        <button type="submit" class="btn primary" disabled={action.busy}>
          Save calibration
        </button>
      </div>
    </form>
  );
}
