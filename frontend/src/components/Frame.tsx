// The window's own chrome: the title bar (the window has no system decorations), the sidebar
// and the scrolling content area.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { appWindow, log } from '../api/plugins';
import { appInfo } from '../state/app';
import { navigate, route, type ViewName } from '../state/route';
import { useStore } from '../state/store';

function windowCall(what: string, p: Promise<unknown>) {
  p.catch((e) => log('warn', `window ${what} failed: ${errorText(e)}`));
}

function TitleBar() {
  const [maximized, setMaximized] = useState(false);
  const refresh = () => {
    appWindow
      .isMaximized()
      .then((m) => setMaximized(!!m))
      .catch(() => undefined);
  };
  useEffect(() => {
    refresh();
    window.addEventListener('resize', refresh);
    return () => window.removeEventListener('resize', refresh);
  }, []);
  const toggle = () => windowCall('maximize', appWindow.toggleMaximize().then(refresh));
  return (
    <header class="titlebar">
      <div
        class="titlebar-drag"
        data-testid="titlebar-drag"
        onMouseDown={(e) => {
          // The second press of a double click must not start a move.
          if (e.button === 0 && e.detail < 2) windowCall('drag', appWindow.startDragging());
        }}
        onDblClick={toggle}
      >
        <span class="brand-mark" aria-hidden="true" />
        <span class="brand-name">Tessellane</span>
      </div>
      <div class="window-buttons">
        <button
          type="button"
          class="window-button"
          aria-label="Minimise"
          title="Minimise"
          onClick={() => windowCall('minimize', appWindow.minimize())}
        >
          <span aria-hidden="true">—</span>
        </button>
        <button
          type="button"
          class="window-button"
          aria-label={maximized ? 'Restore' : 'Maximise'}
          title={maximized ? 'Restore' : 'Maximise'}
          onClick={toggle}
        >
          <span aria-hidden="true">{maximized ? '❐' : '☐'}</span>
        </button>
        <button
          type="button"
          class="window-button close"
          aria-label="Close"
          title="Close"
          onClick={() => windowCall('close', appWindow.close())}
        >
          <span aria-hidden="true">✕</span>
        </button>
      </div>
    </header>
  );
}

const NAV: { view: ViewName; label: string; icon: string; also?: ViewName[] }[] = [
  { view: 'dashboard', label: 'Dashboard', icon: '⌂' },
  { view: 'patients', label: 'Patients', icon: '☺', also: ['patient'] },
  { view: 'sessions', label: 'Sessions', icon: '≡', also: ['session'] },
  { view: 'protocols', label: 'Protocols', icon: '⚙' },
  { view: 'settings', label: 'Settings', icon: '☼' },
  { view: 'data', label: 'Data', icon: '⛁' },
  { view: 'help', label: 'Help', icon: '?' },
  { view: 'about', label: 'About', icon: 'i' },
];

function Sidebar() {
  const r = useStore(route);
  const info = useStore(appInfo);
  return (
    <nav class="sidebar" aria-label="Main">
      <div class="nav">
        {NAV.map((n) => {
          const active = r.view === n.view || !!n.also?.includes(r.view);
          return (
            <button
              type="button"
              class={`nav-link${active ? ' active' : ''}`}
              aria-current={active ? 'page' : undefined}
              onClick={() => navigate(n.view)}
            >
              <span class="nav-icon" aria-hidden="true">
                {n.icon}
              </span>
              {n.label}
            </button>
          );
        })}
      </div>
      <div class="sidebar-footer">
        <div>Tessellane{info.version ? ` ${info.version}` : ''}</div>
        <div>Reaction time and visual field</div>
      </div>
    </nav>
  );
}

export function Frame(props: { children: ComponentChildren; fullscreen?: boolean }) {
  return (
    <div class={`frame${props.fullscreen ? ' fullscreen' : ''}`}>
      <TitleBar />
      <div class="app-area">
        <Sidebar />
        <main class="content" id="content" tabIndex={-1}>
          {props.children}
        </main>
      </div>
    </div>
  );
}
