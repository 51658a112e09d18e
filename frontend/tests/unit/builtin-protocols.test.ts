import { describe, expect, it } from 'vitest';
import { BUILTIN_PROTOCOLS, builtinDefs } from '../../src/protocols/builtins';
import { defaultParams } from '../../src/protocols/schema';

// The texts the native side stores: a change here rewrites the built-ins of every data file at
// its next start, so it must be one meant for them.
const STORED: [string, string, string][] = [
  [
    'Central RT – standard',
    'central_rt',
    '{"trials":30,"practice_trials":3,"catch_ratio":0.1,"foreperiod":{"dist":"uniform","min_ms":1000,"max_ms":3000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":1.5,"color":"#ffffff"},"response_keys":[" "]}',
  ],
  [
    'Central RT – vigilance (exponential foreperiod)',
    'central_rt',
    '{"trials":60,"practice_trials":3,"catch_ratio":0.1,"foreperiod":{"dist":"exponential","min_ms":2000,"max_ms":10000,"mean_ms":2000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":1.5,"color":"#ffffff"},"response_keys":[" "]}',
  ],
  [
    'Peripheral RT – 10°/20°, four directions',
    'peripheral_rt',
    '{"trials":40,"practice_trials":4,"catch_ratio":0.1,"foreperiod":{"dist":"uniform","min_ms":1000,"max_ms":3000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":1.5,"color":"#ffffff"},"response_keys":[" "],"eccentricities_deg":[10,20],"directions_deg":[0,90,180,270],"fixation":{"size_deg":0.4,"color":"#ff3b30"}}',
  ],
  [
    'Peripheral RT – 30°, eight directions',
    'peripheral_rt',
    '{"trials":48,"practice_trials":4,"catch_ratio":0.1,"foreperiod":{"dist":"uniform","min_ms":1000,"max_ms":3000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":2,"color":"#ffffff"},"response_keys":[" "],"eccentricities_deg":[15,30],"directions_deg":[0,45,90,135,180,225,270,315],"fixation":{"size_deg":0.4,"color":"#ff3b30"}}',
  ],
  [
    'Choice RT – two choices',
    'choice_rt',
    '{"trials":40,"practice_trials":4,"foreperiod":{"dist":"uniform","min_ms":800,"max_ms":2000},"max_rt_ms":2000,"min_rt_ms":100,"size_deg":2,"stimuli":[{"kind":"left","color":"#3b82f6","shape":"circle","key":"f"},{"kind":"right","color":"#f59e0b","shape":"square","key":"j"}]}',
  ],
  [
    'Choice RT – four choices',
    'choice_rt',
    '{"trials":60,"practice_trials":6,"foreperiod":{"dist":"uniform","min_ms":800,"max_ms":2000},"max_rt_ms":2500,"min_rt_ms":100,"size_deg":2,"stimuli":[{"kind":"blue","color":"#3b82f6","shape":"circle","key":"d"},{"kind":"amber","color":"#f59e0b","shape":"square","key":"f"},{"kind":"green","color":"#22c55e","shape":"triangle","key":"j"},{"kind":"pink","color":"#ec4899","shape":"diamond","key":"k"}]}',
  ],
  [
    'Visual field – 24° screening',
    'visual_field',
    '{"grid_spacing_deg":6,"max_eccentricity_deg":24,"repetitions":1,"stimulus_duration_ms":200,"stimulus_size_deg":0.43,"contrast":0.6,"catch_ratio":0.1,"blind_spot_checks":6,"blind_spot_deg":15,"response_window_ms":1500,"min_rt_ms":100,"interstimulus":{"min_ms":900,"max_ms":1600},"response_keys":[" "]}',
  ],
  [
    'Visual field – 10° central',
    'visual_field',
    '{"grid_spacing_deg":2,"max_eccentricity_deg":10,"repetitions":2,"stimulus_duration_ms":200,"stimulus_size_deg":0.43,"contrast":0.5,"catch_ratio":0.1,"blind_spot_checks":6,"blind_spot_deg":15,"response_window_ms":1500,"min_rt_ms":100,"interstimulus":{"min_ms":900,"max_ms":1600},"response_keys":[" "]}',
  ],
];

// What a run reads where a stored protocol leaves a parameter out.
const DEFAULTS = {
  central_rt:
    '{"trials":30,"practice_trials":3,"catch_ratio":0.1,"foreperiod":{"dist":"uniform","min_ms":1000,"max_ms":3000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":1.5,"color":"#ffffff"},"response_keys":[" "]}',
  peripheral_rt:
    '{"trials":30,"practice_trials":3,"catch_ratio":0.1,"foreperiod":{"dist":"uniform","min_ms":1000,"max_ms":3000},"max_rt_ms":1500,"min_rt_ms":100,"stimulus":{"size_deg":1.5,"color":"#ffffff"},"response_keys":[" "],"eccentricities_deg":[10,20],"directions_deg":[0,90,180,270],"fixation":{"size_deg":0.4,"color":"#ff3b30"}}',
  choice_rt:
    '{"trials":40,"practice_trials":4,"foreperiod":{"dist":"uniform","min_ms":800,"max_ms":2000},"max_rt_ms":2000,"min_rt_ms":100,"size_deg":2,"stimuli":[{"kind":"left","color":"#3b82f6","shape":"circle","key":"f"},{"kind":"right","color":"#f59e0b","shape":"square","key":"j"}]}',
  visual_field:
    '{"grid_spacing_deg":6,"max_eccentricity_deg":24,"repetitions":1,"stimulus_duration_ms":200,"stimulus_size_deg":0.43,"contrast":0.6,"catch_ratio":0.1,"blind_spot_checks":6,"blind_spot_deg":15,"response_window_ms":1500,"min_rt_ms":100,"interstimulus":{"min_ms":900,"max_ms":1600},"response_keys":[" "]}',
} as const;

describe('built-in protocols as stored', () => {
  it('send the same names, types and parameter texts, byte for byte', () => {
    expect(builtinDefs()).toEqual(STORED);
  });
});

describe('parameter defaults', () => {
  it.each(Object.entries(DEFAULTS))('of %s stay as they are', (type, json) => {
    expect(JSON.stringify(defaultParams(type as keyof typeof DEFAULTS))).toBe(json);
  });
});

describe('built-in protocols', () => {
  it('cover every test type under unique names, with JSON that reads back', () => {
    const defs = builtinDefs();
    expect(new Set(defs.map((d) => d[0])).size).toBe(defs.length);
    expect(new Set(defs.map((d) => d[1]))).toEqual(
      new Set(['peripheral_rt', 'central_rt', 'visual_field', 'choice_rt']),
    );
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
