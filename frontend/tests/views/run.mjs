// Browser tests of the views against the built page with a mocked native side.
// Usage: node tests/views/run.mjs [name filter]
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { yearsSessions } from './fixture.mjs';
import { launch, openPage, prepareReply, serve } from './harness.mjs';
import {
  calls,
  nav,
  errorShown,
  typeIntoFocused,
  startFromPatient,
  answer,
  answerReadiness,
  lastSession,
  startDialogFor,
} from './helpers.mjs';
import { register as registerShell } from './shell.mjs';
import { register as registerDashboard } from './dashboard.mjs';
import { register as registerPatients } from './patients.mjs';
import { register as registerForms } from './forms.mjs';
import { register as registerPatient } from './patient.mjs';
import { register as registerProtocols } from './protocols.mjs';
import { register as registerSessions } from './sessions.mjs';
import { register as registerSettings } from './settings.mjs';
import { register as registerData } from './data.mjs';
import { register as registerHelp } from './help.mjs';
import { register as registerProcedures } from './procedures.mjs';
import { register as registerValidity } from './validity.mjs';
import { register as registerLayout } from './layout.mjs';
import { register as registerContrast } from './contrast.mjs';
import { register as registerJournal } from './journal.mjs';

const tests = [];
const test = (name, fn, opts = {}) => tests.push({ name, fn, ...opts });

// In the order they run.
registerShell(test);
registerDashboard(test);
registerPatients(test);
registerForms(test);
registerPatient(test);
registerProtocols(test);
registerSessions(test);
registerSettings(test);
registerData(test);
registerHelp(test);
registerProcedures(test);
registerValidity({
  test,
  calls,
  nav,
  errorShown,
  typeIntoFocused,
  startFromPatient,
  answer,
  answerReadiness,
  lastSession,
  startDialogFor,
});
registerLayout({ test, nav });
registerContrast({ test, nav });
registerJournal(test);

// ---------------------------------------------------------------- runner

const filter = process.argv[2];
await build({ root: new URL('../..', import.meta.url).pathname, logLevel: 'warn' });
const server = await serve();
prepareReply('years', JSON.stringify(yearsSessions()));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
let passed = 0,
  failed = 0;
const started = Date.now();
for (const t of tests.filter((x) => !filter || x.name.includes(filter))) {
  const opts = t.fn.length ? {} : null;
  let ctx = null;
  const began = Date.now();
  const took = () => `(${((Date.now() - began) / 1000).toFixed(1)} s)`;
  try {
    if (opts !== null) {
      ctx = await openPage(browser.context, base, t.fixture);
    }
    await t.fn(ctx ?? {});
    if (ctx && ctx.problems.length) throw new Error(ctx.problems.join('\n'));
    passed++;
    console.log(`ok   ${t.name} ${took()}`);
  } catch (e) {
    failed++;
    console.log(
      `FAIL ${t.name} ${took()}\n     ${String(e?.stack ?? e)
        .split('\n')
        .slice(0, 6)
        .join('\n     ')}`,
    );
    if (ctx)
      await ctx.page
        .screenshot({ path: join(tmpdir(), `tessellane-fail-${passed + failed}.png`) })
        .catch(() => undefined);
  } finally {
    await ctx?.page.close();
  }
}
await browser.close();
server.close();
console.log(`views: ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
