import { appInfo } from '../state/app';
import { useStore } from '../state/store';
import { checkForUpdate, installUpdate, update } from '../state/update';
import { PageHeader } from '../components/page';
import { ErrorText } from '../components/controls';
import { problem } from '../messages';

const LOGO_URL = '/logo.svg';

export function About() {
  const info = useStore(appInfo);
  const u = useStore(update);
  return (
    <div>
      <PageHeader title="About" />
      <div class="card">
        <div class="about-mark">
          <img src={LOGO_URL} alt="" />
          <div>
            <h2>Tessellane</h2>
            <div>
              Version <span data-testid="version">{info.version ?? 'unknown'}</span>
            </div>
            <div class="muted">Reaction-time and visual-field testing</div>
          </div>
        </div>
      </div>
      <div class="card">
        <h2>Updates</h2>
        <div class="row">
          <button
            type="button"
            class="btn"
            disabled={u.status === 'checking' || u.status === 'downloading'}
            onClick={() => checkForUpdate()}
          >
            {u.status === 'checking' ? 'Checking…' : 'Check for updates'}
          </button>
          {u.status === 'current' && <span role="status">Tessellane is up to date.</span>}
          {u.status === 'available' && (
            <>
              <span role="status">Version {u.info.version} is available.</span>
              <button type="button" class="btn primary" onClick={() => installUpdate()}>
                Download and install
              </button>
            </>
          )}
          {u.status === 'downloading' && <span role="status">Downloading…</span>}
          {u.status === 'installed' && <span role="status">Installed; restart Tessellane to use it.</span>}
        </div>
        {u.status === 'error' && (
          <ErrorText
            error={problem(
              u.info ? `Update ${u.info.version} could not be installed.` : 'Could not check for updates.',
              u.message,
            )}
          />
        )}
      </div>
    </div>
  );
}
