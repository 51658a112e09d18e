import { useEffect, useRef, useState } from 'preact/hooks';
import { archiveProtocol, listProtocols, saveProtocol } from '../api/commands';
import { isTestType, TEST_TYPES, type Protocol } from '../api/types';
import { CharCount, EmptyState, ErrorText, Modal, Notice, Segmented } from '../components/controls';
import { useSteadyWhilePressed } from '../components/steady';
import { LIMITS, overLimit } from '../limits';
import { formatDate, testTypeLabel } from '../format';
import { protocolFaults, type Fault } from '../protocols/check';
import { defaultParamsFor, faultsByPath, normalizeParams, type Json } from '../protocols/editing';
import { PARAMS } from '../protocols/schema';
import { useAction, useLoad } from '../components/hooks';
import { Loading, PageHeader, UnreadableAdvice } from '../components/page';
import { Clip, rowProps } from '../components/table';
import { ParamsForm } from './ParamsForm';
import { isPlainObject } from '../objects';

type Draft = { id: string | null; name: string; test_type: string; paramsText: string };

export function Protocols() {
  const list = useLoad(listProtocols, [], 'The protocols could not be loaded.');
  const [draft, setDraft] = useState<Draft | null>(null);
  const [archiving, setArchiving] = useState<Protocol | null>(null);
  const [archived, setArchived] = useState<Protocol | null>(null);
  const [viewing, setViewing] = useState<Protocol | null>(null);
  const action = useAction('The protocol could not be archived.');
  const protocols = list.data ?? [];
  const builtins = protocols.filter((p) => p.is_builtin);
  const user = protocols.filter((p) => !p.is_builtin);

  const open = (p: Protocol, copy: boolean) =>
    setDraft({
      id: copy ? null : p.id,
      name: copy ? `${p.name} (copy)` : p.name,
      test_type: p.test_type,
      paramsText: prettyJson(p.params_json),
    });

  const table = (rows: Protocol[], builtin: boolean) => (
    <div class="table-wrap">
      <table class="table" aria-label={builtin ? 'Built-in protocols' : 'Your protocols'}>
        <thead>
          <tr>
            <th>Name</th>
            <th>Test</th>
            <th>Created</th>
            <th></th>
          </tr>
        </thead>
        <tbody>
          {rows.map((p) => (
            <tr {...(builtin ? rowProps(() => setViewing(p)) : {})}>
              <td>
                <div class="row nowrap">
                  {p.name ? <Clip text={p.name} /> : <span class="muted">(no name)</span>}
                  {builtin && <span class="badge builtin">built-in</span>}
                </div>
              </td>
              <td>{testTypeLabel(p.test_type)}</td>
              <td>{formatDate(p.created_at)}</td>
              <td class="num">
                <div class="row nowrap row-actions">
                  {builtin ? (
                    <>
                      <button
                        type="button"
                        class="btn small"
                        onClick={(e) => {
                          e.stopPropagation();
                          setViewing(p);
                        }}
                      >
                        View
                      </button>
                      <button
                        type="button"
                        class="btn small"
                        onClick={(e) => {
                          e.stopPropagation();
                          open(p, true);
                        }}
                      >
                        Copy
                      </button>
                    </>
                  ) : (
                    <>
                      <button type="button" class="btn small" onClick={() => open(p, false)}>
                        Edit
                      </button>
                      <button type="button" class="btn small" onClick={() => open(p, true)}>
                        Copy
                      </button>
                      <button
                        type="button"
                        class="btn small"
                        onClick={() => {
                          action.setError(null);
                          setArchiving(p);
                        }}
                      >
                        Archive
                      </button>
                    </>
                  )}
                </div>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );

  return (
    <div>
      <PageHeader title="Protocols" subtitle="What a test presents and how it is scored">
        <button
          type="button"
          class="btn primary"
          onClick={() =>
            setDraft({
              id: null,
              name: '',
              test_type: 'central_rt',
              paramsText: JSON.stringify(defaultParamsFor('central_rt'), null, 2),
            })
          }
        >
          New protocol
        </button>
      </PageHeader>
      <ErrorText error={list.error} />
      {list.error && <UnreadableAdvice />}
      {archived && (
        <Notice onClose={() => setArchived(null)}>
          <strong>{archived.name || '(no name)'}</strong> was archived. It is no longer offered for new tests; sessions
          run with it keep their copy of it.
        </Notice>
      )}
      {!list.data ? (
        list.error ? null : (
          <Loading />
        )
      ) : (
        <>
          <div class="card">
            <h2>Built-in</h2>
            <p class="muted">These come with Tessellane and cannot be changed; copy one to adapt it.</p>
            {builtins.length ? table(builtins, true) : <EmptyState title="No built-in protocols" />}
          </div>
          <div class="card">
            <h2>Your protocols</h2>
            {user.length ? (
              table(user, false)
            ) : (
              <EmptyState title="No protocols of your own yet">
                Copy a built-in protocol or create a new one.
              </EmptyState>
            )}
          </div>
        </>
      )}
      {viewing && (
        <ProtocolView
          protocol={viewing}
          onClose={() => setViewing(null)}
          onCopy={() => {
            setViewing(null);
            open(viewing, true);
          }}
        />
      )}
      {draft && (
        <ProtocolForm
          draft={draft}
          onClose={() => setDraft(null)}
          onSaved={() => {
            setDraft(null);
            list.reload();
          }}
        />
      )}
      {archiving && (
        <Modal title="Archive protocol" onClose={() => setArchiving(null)} busy={action.busy}>
          <p>
            Archive “{archiving.name}”? It will no longer be offered for new sessions; sessions run with it keep their
            copy of it. An archived protocol cannot be brought back.
          </p>
          <ErrorText error={action.error} />
          <div class="modal-actions">
            <button type="button" class="btn" onClick={() => setArchiving(null)}>
              Cancel
            </button>
            <button
              type="button"
              class="btn danger"
              disabled={action.busy}
              onClick={async () => {
                const ok = await action.run(async () => {
                  await archiveProtocol(archiving.id);
                  return true;
                });
                if (ok) {
                  setArchived(archiving);
                  setArchiving(null);
                  list.reload();
                }
              }}
            >
              Archive
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}

function prettyJson(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

function parseObject(text: string): Record<string, Json> | null {
  try {
    const v: unknown = JSON.parse(text);
    return isPlainObject(v) ? (v as Record<string, Json>) : null;
  } catch {
    return null;
  }
}

/** Whether the form shows a field for the parameter at `path`. */
function hasField(params: Record<string, Json>, path: string): boolean {
  let v: unknown = params;
  for (const part of path.split('.')) {
    const m = /^(\w+)\[(\d+)\]$/.exec(part);
    if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
    const o = v as Record<string, unknown>;
    v = m ? (Array.isArray(o[m[1]]) ? (o[m[1]] as unknown[])[Number(m[2])] : undefined) : o[part];
  }
  return path !== '' && v !== undefined;
}

function isJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/** A built-in protocol as it is: every parameter shown, none editable. */
function ProtocolView(props: { protocol: Protocol; onClose: () => void; onCopy: () => void }) {
  const p = props.protocol;
  const [mode, setMode] = useState<'form' | 'json'>('form');
  const params = parseObject(p.params_json);
  return (
    <Modal title={p.name || '(no name)'} onClose={props.onClose} wide>
      <p class="muted">
        {testTypeLabel(p.test_type)} · built-in, so it cannot be changed. Copy it to make a protocol of your own from
        it.
      </p>
      <div class="row" style={{ margin: '6px 0 10px' }}>
        <span class="field-label">Parameters</span>
        <span class="spacer" />
        <Segmented
          label="Show as"
          value={mode}
          onChange={setMode}
          options={[
            { value: 'form', label: 'Form' },
            { value: 'json', label: 'JSON' },
          ]}
        />
      </div>
      {mode === 'form' && params ? (
        <fieldset class="read-only" disabled aria-label="Parameters (read-only)">
          <ParamsForm
            value={params}
            idPrefix="pv"
            onChange={() => undefined}
            schema={isTestType(p.test_type) ? PARAMS[p.test_type] : undefined}
          />
        </fieldset>
      ) : (
        <textarea
          class="code"
          aria-label="Parameters as JSON"
          readOnly
          spellcheck={false}
          value={prettyJson(p.params_json)}
        />
      )}
      <div class="modal-actions">
        <button type="button" class="btn" onClick={props.onClose}>
          Close
        </button>
        <button type="button" class="btn primary" onClick={props.onCopy}>
          Copy to change it
        </button>
      </div>
    </Modal>
  );
}

function ProtocolForm(props: { draft: Draft; onClose: () => void; onSaved: (p: Protocol) => void }) {
  const [d, setD] = useState(props.draft);
  const [mode, setMode] = useState<'form' | 'json'>(parseObject(props.draft.paramsText) ? 'form' : 'json');
  const [modeError, setModeError] = useState<string | null>(null);
  const [tried, setTried] = useState(false);
  const action = useAction('The protocol could not be saved.');
  const params = parseObject(d.paramsText);
  // Text that is not JSON goes to the native side, which says where it breaks.
  const faults: Fault[] = isJson(d.paramsText)
    ? protocolFaults({ name: d.name, test_type: d.test_type, params_json: d.paramsText })
    : [];
  // What the form shows of them; the save itself always reads `faults`.
  const shown = useSteadyWhilePressed(faults);
  const nameFault = tried ? shown.find((f) => f.path === 'name') : undefined;
  const paramFaults = shown.filter((f) => f.path !== 'name');
  const byPath = faultsByPath(paramFaults);
  const unplaced = mode === 'form' && params ? paramFaults.filter((f) => !hasField(params, f.path)) : paramFaults;
  const [longName, setLongName] = useState(false);
  const nameInvalid = nameFault !== undefined || longName;
  const jsonInvalid = tried && unplaced.length > 0;
  // A refused save hands the focus to the first field it marked, so that it can be put right at once.
  const formRef = useRef<HTMLFormElement>(null);
  const [focusFault, setFocusFault] = useState(0);
  useEffect(() => {
    if (focusFault) formRef.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  }, [focusFault]);

  const switchMode = (m: 'form' | 'json') => {
    if (m === 'form' && !parseObject(d.paramsText)) {
      setModeError('The parameters must be a JSON object to be edited in the form; fix the JSON first.');
      return;
    }
    setModeError(null);
    setMode(m);
  };
  const changeType = (t: string) => {
    // A new test type starts from its own parameters; the old ones would not fit.
    setD({ ...d, test_type: t, paramsText: JSON.stringify(defaultParamsFor(t), null, 2) });
  };
  const submit = async (e: Event) => {
    e.preventDefault();
    setTried(true);
    action.setError(null);
    if (faults.length) return setFocusFault((n) => n + 1);
    const long = overLimit([{ label: 'the name', value: d.name, max: LIMITS.protocolName }]);
    setLongName(long !== null);
    if (long) {
      action.setError(long);
      return setFocusFault((n) => n + 1);
    }
    // The text goes as typed: the native side checks that it is JSON and says where it is not.
    const saved = await action.run(() =>
      saveProtocol(d.id, { name: d.name, test_type: d.test_type, params_json: d.paramsText }),
    );
    if (saved) props.onSaved(saved);
  };

  return (
    <Modal title={d.id ? 'Edit protocol' : 'New protocol'} onClose={props.onClose} busy={action.busy} wide>
      <form onSubmit={submit} ref={formRef}>
        <div class="form-grid">
          <div class="field">
            <label for="prf-name">Name</label>
            <input
              id="prf-name"
              type="text"
              value={d.name}
              onInput={(e) => {
                setLongName(false);
                setD({ ...d, name: (e.target as HTMLInputElement).value });
              }}
              data-autofocus
              aria-describedby={nameFault ? 'prf-name-count prf-name-fault' : 'prf-name-count'}
              {...(nameInvalid ? { 'aria-invalid': true } : {})}
            />
            <CharCount id="prf-name-count" field="prf-name" value={d.name} max={LIMITS.protocolName} />
            {nameFault && (
              <span class="field-error" id="prf-name-fault" role="alert">
                {nameFault.message}
              </span>
            )}
          </div>
          <div class="field">
            <label for="prf-type">Test type</label>
            <select
              id="prf-type"
              value={d.test_type}
              onChange={(e) => changeType((e.target as HTMLSelectElement).value)}
            >
              {TEST_TYPES.map((t) => (
                <option value={t}>{testTypeLabel(t)}</option>
              ))}
            </select>
          </div>
        </div>
        <div class="row" style={{ margin: '16px 0 10px' }}>
          <span class="field-label">Parameters</span>
          <span class="spacer" />
          <Segmented
            label="Editor"
            value={mode}
            onChange={switchMode}
            options={[
              { value: 'form', label: 'Form' },
              { value: 'json', label: 'JSON' },
            ]}
          />
        </div>
        <ErrorText error={modeError} />
        {mode === 'form' && params ? (
          <ParamsForm
            value={params}
            faults={byPath}
            schema={isTestType(d.test_type) ? PARAMS[d.test_type] : undefined}
            onChange={(v) => setD({ ...d, paramsText: JSON.stringify(normalizeParams(v), null, 2) })}
          />
        ) : (
          <textarea
            class="code"
            aria-label="Parameters as JSON"
            spellcheck={false}
            value={d.paramsText}
            {...(jsonInvalid ? { 'aria-invalid': true } : {})}
            onInput={(e) => setD({ ...d, paramsText: (e.target as HTMLTextAreaElement).value })}
          />
        )}
        {unplaced.length > 0 && (
          <ul class="fault-list" role="alert" aria-label="Faults of the parameters">
            {unplaced.map((f) => (
              <li>{f.message}</li>
            ))}
          </ul>
        )}
        {tried && shown.length > 0 && (
          <ErrorText
            error={`Nothing was saved: ${shown.length === 1 ? 'one value needs' : `${shown.length} values need`} fixing first.`}
          />
        )}
        <ErrorText error={action.error} />
        <div class="modal-actions">
          <button type="button" class="btn" onClick={props.onClose} disabled={action.busy}>
            Cancel
          </button>
          <button type="submit" class="btn primary" disabled={action.busy}>
            {action.busy ? 'Saving…' : 'Save protocol'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
