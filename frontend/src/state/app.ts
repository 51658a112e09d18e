// Facts loaded once at start: the version and whether the built-in protocols were seeded.
import { createStore } from './store';

export const appInfo = createStore<{ version: string | null; seedError: string | null }>({
  version: null,
  seedError: null,
});
