// Failures as the user reads them: what could not be done, then why in plain words; the text
// the native side or a library gave stays available as the technical detail.
import { errorText } from './api/bridge';

export interface Problem {
  /** What could not be done, as a sentence: "The patient could not be saved." */
  what: string;
  /** Why, as a sentence. */
  reason: string;
  /** The original text, when the reason says it in other words. */
  detail: string | null;
}

type Rule = [RegExp, string | ((m: RegExpMatchArray) => string)];

const KINDS: Record<string, string> = { patient: 'patient', protocol: 'protocol', session: 'session' };

// The first rule that matches the whole text gives the reason. Texts of the native commands
// first, then the kinds of database and file failures, then the updater's.
const RULES: Rule[] = [
  [/^patient needs a name$/, 'A patient needs a first name or a last name.'],
  [
    /^session \S+ was not found or is already finalized$/,
    'The session is no longer open: it was already finished or discarded.',
  ],
  [
    /^(patient|protocol|session) [0-9a-z-]+$/i,
    (m) => `The ${KINDS[m[1].toLowerCase()]} is no longer in the data file.`,
  ],
  [
    /^built-in protocols cannot be edited/,
    'Built-in protocols cannot be changed; copy the protocol and change the copy.',
  ],
  [/^built-in protocols cannot be archived$/, 'Built-in protocols cannot be archived.'],
  [/^protocol params is not valid JSON: /, 'The parameters are not valid JSON.'],
  [/^summary is not valid JSON: /, 'The summary is not valid JSON.'],
  [/^bad session status /, 'The session can only end as completed or aborted.'],
  [/^confirmation phrase did not match$/, 'The confirmation was not typed exactly as ERASE, in capital letters.'],
  [/^that file is not a readable database(: .*)?$/, 'The chosen file cannot be opened as a database.'],
  [/^that file is not a Tessellane backup( \(.*\))?$/, 'The chosen file is not a Tessellane backup.'],
  [/^the chosen location is not a folder$/, 'The chosen location is not a folder.'],
  [/^the data file is already in that folder$/, 'The data file is already in that folder.'],
  [
    /^that folder already contains a Tessellane data file/,
    'That folder already holds a Tessellane data file. Choose a different folder, or move that file away first.',
  ],
  [
    /^database error: .*output file already exists/,
    'A safety copy with the same name already exists. Wait a second and try again.',
  ],
  [
    /^database error: .*(database is locked|database table is locked|busy)/i,
    'The data file is in use by another program. Try again in a moment.',
  ],
  [/^database error: .*(readonly|read-only)/i, 'The data file is read-only.'],
  [/^database error: .*(disk is full|database or disk is full)/i, 'The disk is full.'],
  [/^database error: .*disk I\/O error/i, 'The disk could not be read or written.'],
  [/^database error: .*no such table/i, 'The data file is not open. Start Tessellane again.'],
  [/^database error: .*(not a database|malformed)/i, 'The data file is damaged or is not a database.'],
  [
    /^database error: column \S+ holds text that is not valid UTF-8$/,
    'The data file holds a record whose text cannot be read.',
  ],
  [/^database error: /, 'The data file could not be read or written.'],
  [
    /(could not reach the update server|error resolving|could not resolve|name resolution|network is unreachable|connection refused|no route to host|timed out)/i,
    'There is no connection to the update server.',
  ],
  [/^io error: .*(No such file or directory|os error 2\b)/, 'The file or folder does not exist.'],
  [/^io error: .*(Permission denied|os error 13\b)/, 'Tessellane may not use that file or folder.'],
  [/^io error: .*(No space left|os error 28\b)/, 'The disk is full.'],
  [/^io error: .*Read-only file system/, 'The disk is read-only.'],
  [/^io error: the update server answered /, 'The update server did not give the update.'],
  [/^io error: /, 'A file could not be read or written.'],
  [
    /(signature|public key).*(not match|not verify|does not verify|did not verify|not a valid)/i,
    'The downloaded update is not signed correctly, so it was not installed.',
  ],
  [/^Could not fetch a valid release JSON/i, 'The update server gave no valid release information.'],
  [
    /administrator authorisation was refused or dismissed/,
    'Installing needs an administrator, and the authorisation was refused or dismissed.',
  ],
  [/^Command \S+ not allowed by ACL$/, 'The window does not allow this action.'],
  [/^the native side is not available$/, 'This page runs without the Tessellane program behind it.'],
];

/** A text as a sentence: capital first letter, full stop at the end. */
export function sentence(text: string): string {
  const t = text.trim();
  if (!t) return t;
  const s = t[0].toUpperCase() + t.slice(1);
  return /[.!?…]$/.test(s) ? s : `${s}.`;
}

/** The plain reason for a failure text, and the text itself as detail where the two differ. */
export function explain(raw: string): { reason: string; detail: string | null } {
  const text = raw.trim();
  for (const [re, reason] of RULES) {
    const m = text.match(re);
    if (m) return { reason: typeof reason === 'string' ? reason : reason(m), detail: text };
  }
  return { reason: sentence(text), detail: null };
}

export function problem(what: string, e: unknown): Problem {
  return { what: sentence(what), ...explain(errorText(e)) };
}
