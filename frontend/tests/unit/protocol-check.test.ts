import { describe, expect, expectTypeOf, it } from 'vitest';
import { BUILTIN_PROTOCOLS } from '../../src/protocols/builtins';
import type { TestType } from '../../src/api/types';
import { protocolFaults, resolveParams } from '../../src/protocols/check';
import type { ParamPath } from '../../src/protocols/schema';

const faultsOf = (test_type: TestType, params: Record<string, unknown>, name = 'A protocol') =>
  protocolFaults({ name, test_type, params_json: JSON.stringify(params) });
const paths = (test_type: TestType, params: Record<string, unknown>) => faultsOf(test_type, params).map((f) => f.path);

describe('protocol checks', () => {
  it('every built-in protocol passes them', () => {
    for (const p of BUILTIN_PROTOCOLS) {
      expect(faultsOf(p.test_type, p.params, p.name), p.name).toEqual([]);
    }
  });

  it.each([
    ['trials 0', 'central_rt', { trials: 0 }, 'trials', 'Trials must be a whole number from 1 to 1000'],
    ['trials -5', 'central_rt', { trials: -5 }, 'trials', 'Trials must be a whole number from 1 to 1000'],
    ['trials 2.5', 'central_rt', { trials: 2.5 }, 'trials', 'Trials must be a whole number from 1 to 1000'],
    ['trials 100000', 'central_rt', { trials: 100000 }, 'trials', 'Trials must be a whole number from 1 to 1000'],
    ['trials as text', 'central_rt', { trials: '5' }, 'trials', 'Trials must be a whole number'],
    ['an emptied field', 'central_rt', { max_rt_ms: null }, 'max_rt_ms', 'Longest response must be given'],
    [
      'catch ratio 1.5',
      'central_rt',
      { catch_ratio: 1.5 },
      'catch_ratio',
      'Catch ratio must be from 0 up to but not including 1',
    ],
    [
      'catch ratio 1',
      'central_rt',
      { catch_ratio: 1 },
      'catch_ratio',
      'Catch ratio must be from 0 up to but not including 1',
    ],
    [
      'catch ratio that leaves no stimulus',
      'central_rt',
      { trials: 1, catch_ratio: 0.5 },
      'catch_ratio',
      'Catch ratio leaves no trial with a stimulus',
    ],
    [
      'foreperiod min above max',
      'central_rt',
      { foreperiod: { dist: 'uniform', min_ms: 5000, max_ms: 1000 } },
      'foreperiod.min_ms',
      'Foreperiod minimum must not be above the maximum (1000 ms)',
    ],
    [
      'foreperiod min below 0',
      'central_rt',
      { foreperiod: { dist: 'uniform', min_ms: -1, max_ms: 1000 } },
      'foreperiod.min_ms',
      'Foreperiod minimum must be from 0 to 60000 ms',
    ],
    [
      'exponential foreperiod without a mean',
      'central_rt',
      { foreperiod: { dist: 'exponential', min_ms: 100, max_ms: 1000 } },
      'foreperiod.mean_ms',
      'Foreperiod mean must be given',
    ],
    [
      'shortest response above the longest',
      'central_rt',
      { min_rt_ms: 2000, max_rt_ms: 500 },
      'min_rt_ms',
      'Shortest response must be below the longest response (500 ms)',
    ],
    [
      'stimulus size 0',
      'central_rt',
      { stimulus: { size_deg: 0, color: '#fff' } },
      'stimulus.size_deg',
      'Stimulus size must be above 0 and at most 20°',
    ],
    [
      'stimulus size 500',
      'central_rt',
      { stimulus: { size_deg: 500, color: '#fff' } },
      'stimulus.size_deg',
      'Stimulus size must be above 0 and at most 20°',
    ],
    ['no response key', 'central_rt', { response_keys: [] }, 'response_keys', 'Response keys must not be empty'],
    [
      'Escape as a response key',
      'central_rt',
      { response_keys: ['Escape'] },
      'response_keys[0]',
      'Response key 1 cannot be Escape, which stops the test',
    ],
    [
      'a key twice, in two cases',
      'central_rt',
      { response_keys: ['f', 'F'] },
      'response_keys[1]',
      'Response key 2 is the same key as response key 1',
    ],
    [
      'a choice test with one stimulus',
      'choice_rt',
      { stimuli: [{ kind: 'a', color: '#fff', shape: 'circle', key: 'f' }] },
      'stimuli',
      'Stimuli must hold at least 2 stimuli, one per choice',
    ],
    [
      'a choice test with duplicate keys',
      'choice_rt',
      {
        stimuli: [
          { kind: 'a', color: '#fff', shape: 'circle', key: 'f' },
          { kind: 'b', color: '#000', shape: 'square', key: 'f' },
        ],
      },
      'stimuli[1].key',
      'Stimulus 2 key is the same key as stimulus 1 key',
    ],
    [
      'a choice stimulus without a key',
      'choice_rt',
      {
        stimuli: [
          { kind: 'a', color: '#fff', shape: 'circle', key: 'f' },
          { kind: 'b', color: '#000', shape: 'square', key: '' },
        ],
      },
      'stimuli[1].key',
      'Stimulus 2 key must be given',
    ],
    [
      'five choices',
      'choice_rt',
      {
        stimuli: ['a', 'b', 'c', 'd', 'e'].map((k) => ({ kind: k, color: '#fff', shape: 'circle', key: k })),
      },
      'stimuli',
      'Stimuli must hold at most 4 stimuli, one per choice',
    ],
    [
      'more locations than trials',
      'peripheral_rt',
      { trials: 10, catch_ratio: 0.1, eccentricities_deg: [10, 20], directions_deg: [0, 90, 180, 270, 45] },
      'trials',
      'Trials must show each of the 10 locations at least once: at least 11 at this catch ratio',
    ],
    [
      'a direction twice',
      'peripheral_rt',
      { directions_deg: [0, 360] },
      'directions_deg[1]',
      'Direction 2 is given twice',
    ],
    [
      'field grid without locations',
      'visual_field',
      { grid_spacing_deg: 6, max_eccentricity_deg: 4 },
      'max_eccentricity_deg',
      'Largest eccentricity leaves no location on a grid of 6°',
    ],
    ['contrast 0', 'visual_field', { contrast: 0 }, 'contrast', 'Contrast must be above 0 and at most 1'],
    [
      'a blind spot given as a side',
      'visual_field',
      { blind_spot_deg: -15 },
      'blind_spot_deg',
      'Blind spot distance must be above 0: the side follows the tested eye',
    ],
    [
      'flash longer than the window',
      'visual_field',
      { stimulus_duration_ms: 2000, response_window_ms: 1500 },
      'stimulus_duration_ms',
      'Stimulus duration must not be longer than the response window (1500 ms)',
    ],
    [
      'a group replaced by a number',
      'central_rt',
      { foreperiod: 800 },
      'foreperiod',
      'Foreperiod must be a group of values',
    ],
  ] as const)('%s', (_, type, params, path, message) => {
    const faults = faultsOf(type, params as Record<string, unknown>);
    expect(faults).toContainEqual({ path, message });
  });

  it('an empty name is a fault; other values keep their defaults', () => {
    expect(faultsOf('central_rt', {}, '  ')).toEqual([{ path: 'name', message: 'The protocol needs a name' }]);
    expect(paths('central_rt', {})).toEqual([]);
  });

  it('a stored protocol that breaks a check does not resolve, with the same messages', () => {
    const params = { trials: 0, foreperiod: { dist: 'uniform', min_ms: 5000, max_ms: 1000 } };
    const messages = faultsOf('central_rt', params).map((f) => f.message);
    expect(messages).toHaveLength(2);
    expect(() => resolveParams('central_rt', JSON.stringify(params))).toThrow(messages.join('; '));
  });
});

describe('parameters as stored', () => {
  const json = (type: TestType, params_json: string) =>
    protocolFaults({ name: 'A protocol', test_type: type, params_json });
  it.each([
    ['a list', 'central_rt', '[1,2]', '', 'The parameters must be a group of values in braces { }, not a list'],
    ['a number', 'visual_field', '7', '', 'The parameters must be a group of values in braces { }, not a number'],
    ['null', 'choice_rt', 'null', '', 'The parameters must be a group of values in braces { }, not null'],
    [
      'an unknown key',
      'central_rt',
      '{"unknown_param":1}',
      'unknown_param',
      'The parameter “unknown_param” is not one this test knows (nearest known: “catch_ratio”)',
    ],
    [
      'a misspelt key',
      'central_rt',
      '{"trails":10}',
      'trails',
      'The parameter “trails” is not one this test knows (nearest known: “trials”)',
    ],
    [
      'a key of another test type',
      'central_rt',
      '{"eccentricities_deg":[10]}',
      'eccentricities_deg',
      'The parameter “eccentricities_deg” is not one this test knows (nearest known: “trials”)',
    ],
    [
      'a misspelt key in a group',
      'peripheral_rt',
      '{"fixation":{"size_deg":0.4,"colour":"#f00"}}',
      'fixation.colour',
      'The parameter “fixation.colour” is not one this test knows (nearest known: “fixation.color”)',
    ],
    [
      'a misspelt key in a list item',
      'choice_rt',
      '{"stimuli":[{"kind":"a","color":"#fff","shape":"circle","key":"f"},{"kind":"b","color":"#000","shape":"square","kee":"j"}]}',
      'stimuli[1].kee',
      'The parameter “stimuli[1].kee” is not one this test knows (nearest known: “stimuli[1].key”)',
    ],
  ] as const)('%s is refused, naming it', (_, type, text, path, message) => {
    expect(json(type, text)).toEqual([{ path, message }]);
    // The start refuses it with the same words, instead of running on the defaults.
    expect(() => resolveParams(type, text)).toThrow(message);
  });

  it('keys a group may leave out are known', () => {
    expect(
      json('central_rt', '{"foreperiod":{"dist":"exponential","min_ms":500,"max_ms":3000,"mean_ms":800}}'),
    ).toEqual([]);
  });

  it('keys its relations by paths the schema has, so a misspelt one does not compile (the type check sees it)', () => {
    expectTypeOf<'foreperiod.max_ms' | 'stimuli[].kind'>().toMatchTypeOf<ParamPath<'choice_rt'>>();
    expectTypeOf<'foreperiod.maxms'>().not.toMatchTypeOf<ParamPath<'central_rt'>>();
    expectTypeOf<'stimuli[].kind'>().not.toMatchTypeOf<ParamPath<'central_rt'>>();
  });
});
