import { describe, expect, it } from 'vitest';
import { BUILTIN_PROTOCOLS, builtinDefs } from '../../src/protocols/builtins';

describe('built-in protocols', () => {
  it('cover every test type under unique names, with JSON that reads back', () => {
    const defs = builtinDefs();
    expect(new Set(defs.map((d) => d[0])).size).toBe(defs.length);
    expect(new Set(defs.map((d) => d[1]))).toEqual(new Set(['peripheral_rt', 'central_rt', 'visual_field', 'choice_rt']));
    defs.forEach((d, i) => expect(JSON.parse(d[2])).toEqual(BUILTIN_PROTOCOLS[i].params));
    expect(builtinDefs()).toEqual(defs); // the same text every start, so seeding changes nothing
  });
  it('describe foreperiods the test procedures can draw from', () => {
    for (const p of BUILTIN_PROTOCOLS) {
      const fp = p.params.foreperiod as { dist: string; min_ms: number; max_ms: number; mean_ms?: number } | undefined;
      if (!fp) continue;
      expect(fp.min_ms).toBeLessThan(fp.max_ms);
      expect(fp.dist === 'uniform' || typeof fp.mean_ms === 'number').toBe(true);
    }
  });
});
