import { describe, expect, it } from 'vitest';
import { TEST_TYPES } from '../../src/api/types';
import { protocolFaults } from '../../src/protocols/check';
import { defaultParamsFor, keysToText, normalizeParams, textToKeys, textToNumbers } from '../../src/protocols/editing';

describe('protocol form helpers', () => {
  it('round-trips keys with the space bar spelled out', () => {
    expect(keysToText([' ', 'f'])).toBe('space, f');
    expect(textToKeys('space, f, ,J')).toEqual([' ', 'f', 'J']);
    expect(textToNumbers('10, 20.5')).toEqual([10, 20.5]);
    expect(textToNumbers('10, x')).toBeNull();
  });
  it('gives an exponential foreperiod a mean and takes it from a uniform one', () => {
    // A third of the range, as a run takes it where a stored protocol gives no mean.
    expect(normalizeParams({ foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 4000 } })).toEqual({
      foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 4000, mean_ms: 1000 },
    });
    expect(normalizeParams({ foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2, mean_ms: 5 } })).toEqual({
      foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2 },
    });
  });
  it('starts a new protocol from the schema defaults, not from a built-in', () => {
    expect(defaultParamsFor('peripheral_rt')).toMatchObject({ trials: 30, practice_trials: 3 });
    for (const t of TEST_TYPES) {
      expect(protocolFaults({ name: 'new', test_type: t, params_json: JSON.stringify(defaultParamsFor(t)) })).toEqual(
        [],
      );
    }
  });
});
