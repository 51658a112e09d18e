// What the protocol editor does to parameters, apart from the screen: a new protocol's values,
// the foreperiod kept consistent with its distribution, keys and numbers as typed in a field.
import { isTestType } from '../api/types';
import { keyName, SPACE_NAME } from '../format';
import { isPlainObject } from '../objects';
import { fallbackExponentialMean } from '../procedures/sequence';
import type { Fault } from './check';
import { defaultParams } from './schema';

export type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

export function defaultParamsFor(testType: string): Record<string, unknown> {
  return isTestType(testType) ? (defaultParams(testType) as Record<string, unknown>) : {};
}

/** An exponential foreperiod needs its mean; a uniform one has none. */
export function normalizeParams(p: Record<string, Json>): Record<string, Json> {
  const fp = p.foreperiod;
  if (isPlainObject(fp)) {
    if (fp.dist === 'exponential' && typeof fp.mean_ms !== 'number') {
      const min = typeof fp.min_ms === 'number' ? fp.min_ms : 0;
      const max = typeof fp.max_ms === 'number' ? fp.max_ms : min + 2000;
      return { ...p, foreperiod: { ...fp, mean_ms: Math.round(fallbackExponentialMean(min, max)) } };
    }
    if (fp.dist === 'uniform' && 'mean_ms' in fp) {
      const { mean_ms: _drop, ...rest } = fp;
      return { ...p, foreperiod: rest };
    }
  }
  return p;
}

/** Keys are shown by name; a blank is written "space" so it can be seen and typed. */
export function keysToText(keys: string[]): string {
  return keys.map((k) => keyName(k)).join(', ');
}

export function textToKeys(text: string): string[] {
  return text
    .split(',')
    .map((k) => k.trim())
    .filter((k) => k !== '')
    .map((k) => (k.toLowerCase() === SPACE_NAME ? ' ' : k));
}

export function textToNumbers(text: string): number[] | null {
  const parts = text
    .split(',')
    .map((x) => x.trim())
    .filter((x) => x !== '');
  const nums = parts.map(Number);
  return nums.every((n) => Number.isFinite(n)) ? nums : null;
}

/** The faults by field; several faults of one field show its first. */
export function faultsByPath(faults: Fault[]): Map<string, string> {
  const out = new Map<string, string>();
  for (const f of faults) if (!out.has(f.path)) out.set(f.path, f.message);
  return out;
}
