// Where the test procedures plug in. Until a runner is registered the page offers the choice of
// patient and protocol but cannot start a run.
import type { Patient, Protocol } from '../api/types';
import { createStore } from './store';

/** What the caller already knows; the rest is chosen before the run. */
export interface TestRequest {
  patient?: Patient;
  protocol?: Protocol;
  sessionLabel?: string;
}

type TestRunner = (req: TestRequest) => void;

export const testRunner = createStore<TestRunner | null>(null);

export function registerTestRunner(run: TestRunner): void {
  testRunner.set(() => run);
}
