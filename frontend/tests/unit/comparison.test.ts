import { describe, expect, it } from 'vitest';
import type { Session } from '../../src/api/types';
import { isLike, likeComparison, procedureKey, unlikeReason } from '../../src/state/comparison';
import { changeText } from '../../src/state/measures';
import type { Delta } from '../../src/procedures/scoring';

const short = { trials: 8, eccentricities_deg: [10, 20], directions_deg: [0, 180] };
const eight = { trials: 32, eccentricities_deg: [30], directions_deg: [0, 45, 90, 135, 180, 225, 270, 315] };
const snap = (id: string, name: string, params: unknown) =>
  JSON.stringify({ id, name, test_type: 'peripheral_rt', params });
const mk = (id: string, day: number, over: Partial<Session> = {}): Session => ({
  id,
  patient_id: 'p',
  protocol_id: 'pr-short',
  protocol_snapshot_json: snap('pr-short', 'Short peripheral horizontal', short),
  test_type: 'peripheral_rt',
  session_label: 'pre',
  rng_seed: 1,
  started_at: `2026-05-0${day}T10:00:00+00:00`,
  completed_at: `2026-05-0${day}T10:05:00+00:00`,
  status: 'completed',
  calibration_json: '{}',
  environment_json: '{"eye":"right"}',
  summary_json: '{}',
  readiness_json: null,
  ...over,
});

describe('like-for-like comparison', () => {
  const now = mk('now', 9);
  it.each([
    ['the same protocol and parameters', mk('a', 1), true, null],
    [
      'the same parameters, defaults written out',
      mk('a', 1, { protocol_snapshot_json: snap('pr-short', 'Short', { ...short, practice_trials: 3 }) }),
      true,
      null,
    ],
    [
      'another protocol',
      mk('a', 1, {
        protocol_id: 'pr-30',
        protocol_snapshot_json: snap('pr-30', 'Peripheral RT – 30°, eight directions', eight),
      }),
      false,
      'ran another protocol',
    ],
    [
      'the same protocol, edited since',
      mk('a', 1, { protocol_snapshot_json: snap('pr-short', 'Short peripheral horizontal', { ...short, trials: 16 }) }),
      false,
      'ran the same protocol with other parameters',
    ],
    ['the other eye', mk('a', 1, { environment_json: '{"eye":"left"}' }), false, 'tested another eye'],
    [
      'no readable snapshot',
      mk('a', 1, { protocol_snapshot_json: 'not json' }),
      false,
      'has no readable copy of its protocol to tell',
    ],
    ['an aborted run', mk('a', 1, { status: 'aborted' }), false, null],
  ] as const)('%s', (_, other, like, reason) => {
    expect(isLike(now, other)).toBe(like);
    if (reason !== null) expect(unlikeReason(now, other)).toBe(reason);
  });

  it('a snapshot with the parameters only as text reads like one with them parsed', () => {
    const text = mk('a', 1, {
      protocol_snapshot_json: JSON.stringify({ id: 'pr-short', name: 'x', params_json: JSON.stringify(short) }),
    });
    expect(procedureKey(text)).toBe(procedureKey(now));
  });

  const find = (answer: Session | null) => async () => answer;
  const list = (all: Session[]) => async () => all;
  const other = mk('other', 8, {
    protocol_id: 'pr-30',
    protocol_snapshot_json: snap('pr-30', 'Peripheral RT – 30°, eight directions', eight),
  });
  const like = mk('like', 3);
  const later = mk('later', 9, { started_at: '2026-05-10T10:00:00+00:00' });

  it("keeps the data file's answer when it is like", async () => {
    expect(await likeComparison(now, 'pre', find(like), list([]))).toEqual({ session: like, passedOver: null });
    expect(await likeComparison(now, 'pre', find(null), list([like]))).toEqual({ session: null, passedOver: null });
  });

  it('passes over an answer that is not like for the latest like earlier session, or none', async () => {
    const all = [later, other, mk('older', 1), like, now];
    expect(await likeComparison(now, 'pre', find(other), list(all))).toEqual({ session: like, passedOver: other });
    expect(await likeComparison(now, 'pre', find(other), list([later, other, now]))).toEqual({
      session: null,
      passedOver: other,
    });
  });

  // The latest like session stays "then"; when its run was disturbed the latest undisturbed like one is named.
  const summary = (o: object) => ({ summary_json: JSON.stringify({ interruptions: [], ...o }) });
  const paused = mk(
    'paused',
    5,
    summary({
      interruptions: [
        { kind: 'focus', reason: 'x', at: '', duration_ms: 1, trial_index: 1, practice: false, outcome: 'went_on' },
      ],
    }),
  );
  const late = mk('late', 6, summary({ timing: { flagged: true } }));
  const recovered = mk('recovered', 7, summary({ recovered: { found: 'start-up dialog' } }));
  it.each([
    ['paused', paused, [paused, like, now], like],
    ['timed badly', late, [late, like], like],
    ['recovered', recovered, [recovered, paused, like], like],
    ['paused, with no undisturbed like one', paused, [paused, other], null],
  ] as const)(
    'an earlier session that was %s is compared, and the undisturbed like one named',
    async (_, then, all, undisturbed) => {
      expect(await likeComparison(now, 'pre', find(then), list([...all]))).toEqual({
        session: then,
        passedOver: null,
        undisturbed,
      });
    },
  );

  it("names the undisturbed like one beside a disturbed session found among the patient's", async () => {
    expect(await likeComparison(now, 'pre', find(other), list([other, paused, like]))).toEqual({
      session: paused,
      passedOver: other,
      undisturbed: like,
    });
  });
});

describe('the change between two sessions, as the comparison words it', () => {
  const d = (key: string, current: number, previous: number, better: boolean | null): Delta => ({
    key,
    current,
    previous,
    delta: current - previous,
    better,
  });
  it.each<[string, Delta, string, boolean | null]>([
    ['a change that rounds to nothing is neither', d('sd_ms', 1.4, 1.6, true), 'unchanged', null],
    ['a change below half a point is neither', d('accuracy', 0.904, 0.9, false), 'unchanged', null],
    ['lower times are better', d('median_ms', 401, 420.6, true), '▼ 20 ms better', true],
    ['higher times are worse', d('mean_ms', 430, 410, false), '▲ 20 ms worse', false],
    ['accuracy in points', d('accuracy', 0.8, 0.9, false), '▼ 10 points worse', false],
    ['lapses as a count', d('lapses', 1, 3, true), '▼ 2 better', true],
    ['no earlier value', { key: 'mean_ms', current: 400, previous: null, delta: null, better: null }, '—', null],
  ])('%s', (_, delta, text, better) => expect(changeText(delta)).toEqual({ text, better }));
});
