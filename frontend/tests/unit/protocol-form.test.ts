import { describe, expect, it } from 'vitest';
import { normalizeParams } from '../../src/views/Protocols';
import { keysToText, textToKeys, textToNumbers } from '../../src/views/ParamsForm';

describe('protocol form helpers', () => {
  it('round-trips keys with the space bar spelled out', () => {
    expect(keysToText([' ', 'f'])).toBe('space, f');
    expect(textToKeys('space, f, ,J')).toEqual([' ', 'f', 'J']);
    expect(textToNumbers('10, 20.5')).toEqual([10, 20.5]);
    expect(textToNumbers('10, x')).toBeNull();
  });
  it('gives an exponential foreperiod a mean and takes it from a uniform one', () => {
    expect(normalizeParams({ foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 3000 } }))
      .toEqual({ foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 3000, mean_ms: 1000 } });
    expect(normalizeParams({ foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2, mean_ms: 5 } }))
      .toEqual({ foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2 } });
  });
});
