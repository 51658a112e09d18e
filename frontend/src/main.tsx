import { render } from 'preact';
import './style.css';
import { App } from './App';
import { applyTheme } from './state/settings';
import { startup } from './state/startup';
import { checkForUpdate } from './state/update';
import { installTestRunner } from './views/StartTest';

applyTheme();
installTestRunner();
const root = document.getElementById('root');
if (root) {
  startup().finally(() => {
    render(<App />, root);
    void checkForUpdate(true);
  });
}
