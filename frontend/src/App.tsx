import { useEffect, useRef } from 'preact/hooks';
import { Frame } from './components/Frame';
import { UpdateNotice } from './components/UpdateNotice';
import { ErrorText } from './components/controls';
import { problem } from './messages';
import { appInfo } from './state/app';
import { route } from './state/route';
import { useStore } from './state/store';
import { About } from './views/About';
import { Dashboard } from './views/Dashboard';
import { Data } from './views/Data';
import { Help } from './views/Help';
import { PatientView } from './views/Patient';
import { Patients } from './views/Patients';
import { Protocols } from './views/Protocols';
import { Recovery } from './views/Recovery';
import { SessionView } from './views/Session';
import { Sessions } from './views/Sessions';
import { Settings } from './views/Settings';
import { TestStarter } from './views/StartTest';

function View() {
  const r = useStore(route);
  switch (r.view) {
    case 'patients':
      return <Patients />;
    case 'patient':
      return r.id ? <PatientView key={r.id} id={r.id} /> : <Patients />;
    case 'protocols':
      return <Protocols />;
    case 'sessions':
      return <Sessions />;
    case 'session':
      return r.id ? <SessionView key={r.id} id={r.id} /> : <Sessions />;
    case 'settings':
      return <Settings />;
    case 'data':
      return <Data />;
    case 'help':
      return <Help />;
    case 'about':
      return <About />;
    default:
      return <Dashboard />;
  }
}

export function App() {
  const r = useStore(route);
  const info = useStore(appInfo);
  const first = useRef(true);
  useEffect(() => {
    // After navigation the keyboard starts again at the top of the new view.
    if (first.current) {
      first.current = false;
      return;
    }
    const main = document.getElementById('content');
    main?.scrollTo?.(0, 0);
    main?.focus({ preventScroll: true });
  }, [r]);
  return (
    <Frame>
      {info.seedError && (
        <ErrorText error={problem('The built-in protocols could not be brought up to date.', info.seedError)} />
      )}
      <View />
      <UpdateNotice />
      <TestStarter />
      <Recovery />
    </Frame>
  );
}
