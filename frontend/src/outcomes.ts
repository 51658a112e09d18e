// Every outcome a trial can have, in the order summaries count them: its words, its colour on a
// plot, and whether it is an answer the test asked for.
import type { TestType } from './api/types';

interface OutcomeLook {
  words: string;
  colour: string;
  right: boolean;
}

export const OUTCOME_TABLE = {
  hit: { words: 'hit', colour: '#16a34a', right: true },
  miss: { words: 'miss', colour: '#dc2626', right: false },
  anticipation: { words: 'anticipation', colour: '#d97706', right: false },
  false_alarm: { words: 'false alarm', colour: '#d97706', right: false },
  wrong_key: { words: 'wrong key', colour: '#d97706', right: false },
  correct: { words: 'correct', colour: '#16a34a', right: true },
  aborted: { words: 'aborted', colour: '#64748b', right: false },
} as const satisfies Record<string, OutcomeLook>;

export type Outcome = keyof typeof OUTCOME_TABLE;
export const OUTCOMES = Object.keys(OUTCOME_TABLE) as readonly Outcome[];

export const isOutcome = (value: unknown): value is Outcome => (OUTCOMES as readonly unknown[]).includes(value);

export const isRightAnswer = (value: string): boolean => isOutcome(value) && OUTCOME_TABLE[value].right;

/** The outcome whose reaction times a test measures. */
export const goodOutcome = (testType: TestType): Outcome => (testType === 'choice_rt' ? 'correct' : 'hit');
