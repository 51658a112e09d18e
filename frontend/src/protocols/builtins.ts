// The built-in protocols. They are sent to the native side at every start
// (seed_builtin_protocols), which inserts new names and refreshes changed parameters; a
// built-in is never edited in place, only copied into a user protocol. Each is its test type's
// defaults (schema.ts) with the changes given here, so a changed default changes the built-ins.
import type { BuiltinDef, TestType } from '../api/types';
import { withDefaults } from './schema';

interface BuiltinProtocol {
  name: string;
  test_type: TestType;
  params: Record<string, unknown>;
}

const builtin = (name: string, test_type: TestType, changes: Record<string, unknown> = {}): BuiltinProtocol => ({
  name,
  test_type,
  params: withDefaults(test_type, changes) as Record<string, unknown>,
});

export const BUILTIN_PROTOCOLS: readonly BuiltinProtocol[] = [
  builtin('Central RT – standard', 'central_rt'),
  builtin('Central RT – vigilance (exponential foreperiod)', 'central_rt', {
    trials: 60,
    foreperiod: { dist: 'exponential', min_ms: 2000, max_ms: 10000, mean_ms: 2000 },
  }),
  builtin('Peripheral RT – 10°/20°, four directions', 'peripheral_rt', { trials: 40, practice_trials: 4 }),
  builtin('Peripheral RT – 30°, eight directions', 'peripheral_rt', {
    trials: 48,
    practice_trials: 4,
    stimulus: { size_deg: 2 },
    eccentricities_deg: [15, 30],
    directions_deg: [0, 45, 90, 135, 180, 225, 270, 315],
  }),
  builtin('Choice RT – two choices', 'choice_rt'),
  builtin('Choice RT – four choices', 'choice_rt', {
    trials: 60,
    practice_trials: 6,
    max_rt_ms: 2500,
    stimuli: [
      { kind: 'blue', color: '#3b82f6', shape: 'circle', key: 'd' },
      { kind: 'amber', color: '#f59e0b', shape: 'square', key: 'f' },
      { kind: 'green', color: '#22c55e', shape: 'triangle', key: 'j' },
      { kind: 'pink', color: '#ec4899', shape: 'diamond', key: 'k' },
    ],
  }),
  builtin('Visual field – 24° screening', 'visual_field'),
  builtin('Visual field – 10° central', 'visual_field', {
    grid_spacing_deg: 2,
    max_eccentricity_deg: 10,
    repetitions: 2,
    contrast: 0.5,
  }),
];

/** The definitions in the form the native side takes; the params text is stable across starts. */
export function builtinDefs(): BuiltinDef[] {
  return BUILTIN_PROTOCOLS.map((p) => [p.name, p.test_type, JSON.stringify(p.params)]);
}
