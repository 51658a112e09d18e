// Where the page is. Views are addressed by name and an optional record id.
import { createStore } from './store';

export type ViewName =
  'dashboard' | 'patients' | 'patient' | 'protocols' | 'sessions' | 'session' | 'settings' | 'data' | 'help' | 'about';

interface Route {
  view: ViewName;
  id?: string;
}

export const route = createStore<Route>({ view: 'dashboard' });
const history: Route[] = [];

export function navigate(view: ViewName, id?: string): void {
  history.push(route.get());
  if (history.length > 50) history.shift();
  route.set({ view, id });
}

export function back(fallback: ViewName): void {
  route.set(history.pop() ?? { view: fallback });
}
