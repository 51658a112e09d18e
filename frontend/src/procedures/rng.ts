// A small seeded generator (splitmix64 folded to 32-bit output) so that a stored rng_seed
// reproduces the whole trial sequence on any machine.
export interface Rng {
  /** Uniform in [0, 1). */
  next(): number;
  /** Uniform integer in [min, max]. */
  int(min: number, max: number): number;
  /** Uniform real in [min, max). */
  range(min: number, max: number): number;
  shuffle<T>(items: T[]): T[];
}

const MASK = (1n << 64n) - 1n;

export function createRng(seed: number | bigint): Rng {
  let state = BigInt.asUintN(64, BigInt(seed));
  const next64 = (): bigint => {
    state = (state + 0x9e3779b97f4a7c15n) & MASK;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK;
    return z ^ (z >> 31n);
  };
  const rng: Rng = {
    next: () => Number(next64() >> 11n) / 2 ** 53,
    int: (min, max) => min + Math.floor(rng.next() * (max - min + 1)),
    range: (min, max) => min + rng.next() * (max - min),
    shuffle: (items) => {
      const out = items.slice();
      for (let i = out.length - 1; i > 0; i--) {
        const j = rng.int(0, i);
        [out[i], out[j]] = [out[j], out[i]];
      }
      return out;
    },
  };
  return rng;
}

/** A seed for a new session: a non-negative safe integer, so it survives JSON exactly. */
export function drawSeed(random: () => number = Math.random): number {
  const high = Math.floor(random() * 2 ** 21);
  const low = Math.floor(random() * 2 ** 32);
  return high * 2 ** 32 + low;
}
