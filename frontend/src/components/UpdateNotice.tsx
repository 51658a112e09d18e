// The notice at the lower right while an update is available, downloading or installed.
import { installUpdate, restartNow, update } from '../state/update';
import { useStore } from '../state/store';
import { problem } from '../messages';
import { ErrorText } from './controls';

export function UpdateNotice() {
  const s = useStore(update);
  if (s.status === 'available' && !s.dismissed) {
    return (
      <div class="update-notice" role="status">
        <strong>Update {s.info.version} is available</strong>
        {s.info.body && <div class="muted">{s.info.body}</div>}
        <div class="row" style={{ marginTop: '10px' }}>
          <button type="button" class="btn primary small" onClick={() => installUpdate()}>
            Download and install
          </button>
          <button type="button" class="btn small" onClick={() => update.set({ ...s, dismissed: true })}>
            Later
          </button>
        </div>
      </div>
    );
  }
  if (s.status === 'downloading') {
    const pct = s.total ? Math.min(100, Math.round((s.received / s.total) * 100)) : null;
    return (
      <div class="update-notice" role="status">
        <strong>Downloading update {s.info.version}</strong>
        <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct ?? undefined}>
          <div class="progress-bar" style={{ width: `${pct ?? 0}%` }} />
        </div>
        <div class="muted">{pct === null ? `${Math.round(s.received / 1024)} KiB` : `${pct} %`}</div>
      </div>
    );
  }
  if (s.status === 'installed') {
    return (
      <div class="update-notice" role="status">
        <strong>Update {s.info.version} installed</strong>
        <div class="muted">It takes effect when Tessellane restarts.</div>
        <div class="row" style={{ marginTop: '10px' }}>
          <button type="button" class="btn primary small" onClick={() => restartNow()}>
            Restart now
          </button>
        </div>
      </div>
    );
  }
  if (s.status === 'error' && s.info) {
    return (
      <div class="update-notice">
        <ErrorText error={problem(`Update ${s.info.version} could not be installed.`, s.message)} />
        <div class="row">
          <button type="button" class="btn small" onClick={() => installUpdate()}>
            Try again
          </button>
          <button type="button" class="btn small" onClick={() => update.set({ status: 'idle' })}>
            Dismiss
          </button>
        </div>
      </div>
    );
  }
  return null;
}
