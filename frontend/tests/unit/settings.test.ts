import { describe, expect, it } from 'vitest';
import { effectiveTheme, mergeTestDefaults, DEFAULT_TEST_DEFAULTS } from '../../src/state/settings';

describe('settings', () => {
  it('takes only sound values from a stored test defaults object', () => {
    expect(mergeTestDefaults('junk')).toEqual(DEFAULT_TEST_DEFAULTS);
    expect(
      mergeTestDefaults({ viewing_distance_cm: -3, screen_width_cm: 0, session_label: ' ', sound: 'yes' }),
    ).toEqual(DEFAULT_TEST_DEFAULTS);
    expect(
      mergeTestDefaults({ viewing_distance_cm: 60, screen_width_cm: 52.5, session_label: 'post', fullscreen: false }),
    ).toEqual({ ...DEFAULT_TEST_DEFAULTS, viewing_distance_cm: 60, session_label: 'post', fullscreen: false });
  });
  it.each([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ] as const)('theme %s with a dark desktop %s is %s', (t, dark, out) => expect(effectiveTheme(t, dark)).toBe(out));
});
