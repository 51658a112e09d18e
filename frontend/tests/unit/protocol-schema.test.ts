import { describe, expect, it } from 'vitest';
import { TEST_TYPES } from '../../src/api/types';
import { paramFaults, protocolFaults } from '../../src/protocols/check';
import { defaultParams, PARAMS, type Param } from '../../src/protocols/schema';

function* every(p: Param, path: string): Generator<[string, Param]> {
  yield [path, p];
  if (p.kind === 'group') for (const [k, f] of Object.entries(p.fields)) yield* every(f, path ? `${path}.${k}` : k);
  if (p.kind === 'list') yield* every(p.item, `${path}[]`);
}

describe('parameter schema', () => {
  it.each(TEST_TYPES)('%s: its defaults pass its own checks, so a protocol may leave out any of them', (type) => {
    expect(paramFaults(type, defaultParams(type))).toEqual([]);
  });

  it('gives every parameter a label and a help text, and a unit its label names', () => {
    for (const type of TEST_TYPES) {
      for (const [path, p] of every(PARAMS[type], '')) {
        if (!path) continue;
        expect(p.label, `${type} ${path}`).not.toBe('');
        expect(p.help, `${type} ${path}`).not.toBe('');
        // A list's item is named by its place, as "Direction 2", so only whole fields show a unit.
        if (p.kind === 'number' && p.unit && !path.endsWith('[]'))
          expect(p.label, `${type} ${path}`).toContain(`(${p.unit})`);
      }
    }
  });
});

describe('test types', () => {
  it('are only the four this program runs, not the names every object has', () => {
    for (const test_type of ['constructor', 'toString', '__proto__']) {
      expect(protocolFaults({ name: 'A protocol', test_type, params_json: '{}' })).toEqual([
        { path: 'test_type', message: `The test type ${test_type} is not one this program runs` },
      ]);
    }
  });
});
