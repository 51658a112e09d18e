import { useState } from 'preact/hooks';
import {
  backupDatabase,
  describeBackup,
  eraseAllData,
  getDataFilePath,
  listProtocols,
  restoreDatabase,
  setDataLocation,
} from '../api/commands';
import { dialog } from '../api/plugins';
import { ErrorText, Modal, useFlash } from '../components/controls';
import { DB_FILTER, isLiveDataFile, LIVE_FILE_REFUSAL } from '../export/save';
import { afterDataReplaced } from '../state/startup';
import { usePatients, useSessions } from '../state/records';
import { backupContentsText, contentsText, folderOf, safetyCopyPattern, safetyCopyWhere } from '../datafile';
import { problem } from '../messages';
import { useAction, useLoad } from '../components/hooks';
import { PageHeader } from '../components/page';

type Pending = { kind: 'restore'; path: string } | { kind: 'move'; path: string } | { kind: 'erase' } | null;

function backupName(now = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `tessellane-backup-${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}.db`;
}

/** How much the data file holds now, for the confirmation of what a restore or an erase replaces. */
function CurrentContents() {
  const patients = usePatients();
  const sessions = useSessions();
  const protocols = useLoad(listProtocols, [], 'What the data file holds could not be read.');
  const known = patients.items && sessions.items && protocols.data;
  const failed = patients.error || sessions.error || protocols.error;
  return (
    <strong data-testid="contents">
      {known
        ? contentsText({
            patients: patients.items!.length,
            sessions: sessions.items!.length,
            protocols: protocols.data!.filter((p) => !p.is_builtin).length,
          })
        : failed
          ? 'everything it holds'
          : '…'}
    </strong>
  );
}

export function Data() {
  const path = useLoad(getDataFilePath, [], 'The place of the data file could not be read.');
  const action = useAction();
  const [notice, setNotice] = useState<string | null>(null);
  const [pending, setPending] = useState<Pending>(null);
  const [phrase, setPhrase] = useState('');
  const [copied, flash] = useFlash();
  // What the chosen backup holds, read (and judged as a restore would judge it) before anything is replaced.
  const chosen = useLoad(
    () => (pending?.kind === 'restore' ? describeBackup(pending.path) : Promise.resolve(null)),
    [pending],
    'This backup cannot be restored.',
  );
  const chosenError = chosen.loading ? null : chosen.error;
  const chosenUnusable = pending?.kind === 'restore' && (chosen.loading || chosenError !== null);

  const begin = () => {
    setNotice(null);
    action.setError(null);
  };
  const backup = async () => {
    begin();
    const dest = await action.run(async () => {
      const d = await dialog.save(backupName(), [DB_FILTER], 'Back up the data file');
      if (d && (await isLiveDataFile(d))) throw LIVE_FILE_REFUSAL;
      if (d) await backupDatabase(d);
      return d;
    }, 'The backup could not be written.');
    if (dest) setNotice(`Backup written to ${dest}`);
  };
  const chooseRestore = async () => {
    begin();
    const src = await action.run(
      () => dialog.openFile([DB_FILTER], 'Restore from a backup'),
      'The backup could not be chosen.',
    );
    if (src) setPending({ kind: 'restore', path: src });
  };
  const chooseFolder = async () => {
    begin();
    const dir = await action.run(
      () => dialog.openFolder('Choose the folder for the data file'),
      'The folder could not be chosen.',
    );
    if (dir) setPending({ kind: 'move', path: dir });
  };
  const folder = path.data ? folderOf(path.data) : null;
  const confirm = async () => {
    if (!pending) return;
    const p = pending;
    const sent = new Date();
    const ok = await action.run(
      async () => {
        if (p.kind === 'restore') await restoreDatabase(p.path);
        else if (p.kind === 'move') await setDataLocation(p.path);
        else await eraseAllData(phrase);
        const done = new Date();
        if (p.kind !== 'move') await afterDataReplaced();
        return done;
      },
      p.kind === 'restore'
        ? 'The backup could not be restored.'
        : p.kind === 'move'
          ? 'The data folder could not be moved.'
          : 'The data could not be erased.',
    );
    if (ok) {
      setPending(null);
      setPhrase('');
      const copy = p.kind === 'move' ? '' : folder ? safetyCopyWhere(p.kind, folder, sent, ok) : 'the data folder';
      setNotice(
        p.kind === 'restore'
          ? `Restored from ${p.path}. The data as it was before is kept in ${copy}.`
          : p.kind === 'move'
            ? `The data file now lives in ${p.path}. The old file stays in ${folder ?? 'its folder'}, as it was.`
            : `All data was erased. A safety copy of it is kept in ${copy}.`,
      );
      path.reload();
    }
  };
  const copyPath = async () => {
    try {
      await navigator.clipboard.writeText(path.data ?? '');
      flash();
    } catch {
      action.setError(problem('The path could not be copied.', 'the clipboard did not take it'));
    }
  };

  return (
    <div class={action.busy ? 'busy-wrap' : ''}>
      <PageHeader title="Data" subtitle="The one file that holds patients, protocols, sessions and settings" />
      {!pending && <ErrorText error={action.error} />}
      {notice && (
        <div class="success-text" role="status">
          {notice}
        </div>
      )}
      {action.busy && (
        <div class="muted" role="status">
          Working…
        </div>
      )}
      <div class="card">
        <h2>Data file</h2>
        <div class="row">
          <span class="mono" data-testid="data-path">
            {path.data ?? (path.loading ? '…' : '')}
          </span>
          {path.data && (
            <button type="button" class={`btn small${copied ? ' copied' : ''}`} onClick={copyPath}>
              {copied ? 'Copied' : 'Copy'}
            </button>
          )}
        </div>
        <ErrorText error={path.error} />
      </div>
      <div class="card-row">
        <div class="card">
          <h2>Back up</h2>
          <p class="muted">Writes a complete copy of the data file wherever you choose.</p>
          <button type="button" class="btn primary" disabled={action.busy} onClick={backup}>
            Back up…
          </button>
        </div>
        <div class="card">
          <h2>Restore</h2>
          <p class="muted">Replaces all current data with a backup. The current data is kept as a safety copy first.</p>
          <button type="button" class="btn" disabled={action.busy} onClick={chooseRestore}>
            Restore from backup…
          </button>
        </div>
        <div class="card">
          <h2>Move the data folder</h2>
          <p class="muted">Copies the data file to another folder and works from there from now on.</p>
          <button type="button" class="btn" disabled={action.busy} onClick={chooseFolder}>
            Choose folder…
          </button>
        </div>
        <div class="card">
          <h2>Erase all data</h2>
          <p class="muted">
            Deletes every patient, protocol, session and setting. A safety copy is kept in the data folder.
          </p>
          <button
            type="button"
            class="btn danger"
            disabled={action.busy}
            onClick={() => {
              begin();
              setPhrase('');
              setPending({ kind: 'erase' });
            }}
          >
            Erase all data…
          </button>
        </div>
      </div>
      {pending && (
        <Modal
          title={
            pending.kind === 'restore'
              ? 'Restore from backup?'
              : pending.kind === 'move'
                ? 'Move the data folder?'
                : 'Erase all data?'
          }
          onClose={() => setPending(null)}
          busy={action.busy}
        >
          {pending.kind === 'restore' && (
            <>
              <p>
                All data in the data file now — <CurrentContents /> — will be replaced by the backup{' '}
                <span class="mono">{pending.path}</span>.
              </p>
              {!chosenError && (
                <p>
                  The backup holds{' '}
                  <strong data-testid="backup-contents">
                    {chosen.loading || !chosen.data ? '…' : backupContentsText(chosen.data)}
                  </strong>
                  .
                </p>
              )}
              <ErrorText error={chosenError} />
            </>
          )}
          {pending.kind === 'erase' && (
            <p>
              All data in the data file — <CurrentContents /> — will be deleted. Built-in protocols come back at once.
            </p>
          )}
          {pending.kind !== 'move' && (
            <p data-testid="safety-copy">
              First, a safety copy of the data as it is now is kept as{' '}
              <span class="mono">{safetyCopyPattern(pending.kind)}</span> (the time in UTC) in{' '}
              <span class="mono">{folder ?? 'the data folder'}</span>. Restore that copy to get the data back.
            </p>
          )}
          {pending.kind === 'move' && (
            <p>
              The data file will be copied to <span class="mono">{pending.path}</span> and used from there. The file in{' '}
              <span class="mono">{folder ?? 'the data folder'}</span> stays there as it is now, but is no longer used.
            </p>
          )}
          {pending.kind === 'erase' && (
            <div class="field">
              <label for="erase-phrase">Type ERASE to confirm</label>
              <input
                id="erase-phrase"
                type="text"
                autoComplete="off"
                value={phrase}
                data-autofocus
                onInput={(e) => setPhrase((e.target as HTMLInputElement).value)}
              />
            </div>
          )}
          <ErrorText error={action.error} />
          {action.busy && (
            <div class="muted" role="status">
              Working…
            </div>
          )}
          <div class="modal-actions">
            <button type="button" class="btn" disabled={action.busy} onClick={() => setPending(null)}>
              Cancel
            </button>
            <button
              type="button"
              class={`btn ${pending.kind === 'move' ? 'primary' : 'danger'}`}
              disabled={action.busy || (pending.kind === 'erase' && phrase === '') || chosenUnusable}
              onClick={confirm}
            >
              {pending.kind === 'restore' ? 'Restore' : pending.kind === 'move' ? 'Move' : 'Erase everything'}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}
