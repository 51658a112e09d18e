// The page's store loading a large session list in Chromium, the list's JSON read on the page's
// thread (as a reply that comes in the message is) against read by the page's worker from an
// address. A measurement, not a test. The same list text is served in both modes by the views'
// test server; only list_all_sessions is answered differently from the views' mock.
//
// Measured per mode, from the page's start:
//   loaded     until the dashboard shows the session count;
//   longest    the longest task on the page's thread while loading (long-task entries, > 50 ms),
//              and the sum of all long tasks;
//   gap        the longest wait of a 10 ms timer on the page's thread (what a click would wait);
//   heap       the page's JavaScript heap once loaded (the worker's is its own, and gone).
//
// Usage (page built first: bash scripts/frontend.sh build):
//   bash scripts/frontend.sh run node ../bench/page_list_load.mjs [sessions] [message,address]
import { launch, openPage, serve } from '../frontend/tests/views/harness.mjs';

const N = Number(process.argv[2] ?? 100000);

// Sessions about as heavy as a clinic's: a protocol snapshot with its parameters, calibration,
// environment and a summary, with some non-ASCII text.
function listText(n) {
  const params = JSON.stringify({
    trials: 30, isi_ms: [800, 2000], stimulus: { size_deg: 0.43, colour: '#ffffff', duration_ms: 200 },
    locations: Array.from({ length: 24 }, (_, i) => ({ x_deg: (i % 6) * 3 - 7.5, y_deg: Math.floor(i / 6) * 3 - 4.5 })),
    instructions: 'Fixez le point central et appuyez dès que vous voyez la lumière.',
  });
  const parts = [];
  for (let i = 0; i < n; i++) {
    const started = new Date(Date.UTC(2026, 0, 1) - i * 60000).toISOString().replace('Z', '+00:00');
    parts.push(JSON.stringify({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, patient_id: `p${i % 998}`, protocol_id: null,
      protocol_snapshot_json: JSON.stringify({ id: 'x', name: `Protocol ${i % 4}`, test_type: 'central_rt', params: JSON.parse(params) }),
      test_type: 'central_rt', session_label: i % 3 ? 'pre' : 'post', rng_seed: i, started_at: started, completed_at: started,
      status: i % 7 ? 'completed' : 'aborted', calibration_json: JSON.stringify({ px_per_mm: 3.78, distance_cm: 57, refresh_hz: 60 }),
      environment_json: JSON.stringify({ eye: 'right', screen: { w: 1920, h: 1080 }, agent: 'Tessellane 0.1.0' }),
      summary_json: JSON.stringify({ counts: { hit: 27, miss: 2, false_start: 1 }, rt: { mean: 251.2, median: 248 + (i % 50), sd: 31.7 }, accuracy: 0.93 }),
      readiness_json: JSON.stringify({ sleep: 'ok', caffeine: false }),
    }));
  }
  return `[${parts.join(',')}]`;
}

function patients() {
  for (let i = 0; i < 998; i++) {
    window.__mock.db.patients.push({ id: `p${i}`, external_id: `MRN-${i}`, first_name: `First${i}`, last_name: `Last${i}`, dob: null,
      notes: '', archived: false, created_at: '2020-01-05 09:00:00', updated_at: '2020-01-05 09:00:00' });
  }
}

// Before the page's script: long tasks and timer waits are recorded from the start.
function probe() {
  window.__probe = { longest: 0, sum: 0, gap: 0 };
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) {
      window.__probe.longest = Math.max(window.__probe.longest, e.duration);
      window.__probe.sum += e.duration;
    }
  }).observe({ type: 'longtask', buffered: true });
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__probe.gap = Math.max(window.__probe.gap, now - last - 10);
    last = now;
  }, 10);
}

const text = listText(N);
console.log(`${N} sessions, ${(Buffer.byteLength(text) / 1e6).toFixed(1)} MB of list text`);
const server = await serve();
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const put = async () => (await fetch(`${base}__reply`, { method: 'POST', body: text })).text();

for (const mode of (process.argv[3] ?? 'message,address').split(',')) {
  for (let round = 0; round < 3; round++) {
    const token = await put();
    const answer = ([url, byAddress]) => {
      const host = window.__TESSELLANE__;
      const invoke = host.invoke;
      host.invoke = async (cmd, args) => (cmd === 'list_all_sessions' ? JSON.parse(await (await fetch(url)).text()) : invoke(cmd, args));
      if (byAddress) host.invokeRaw = async (cmd, args) => (cmd === 'list_all_sessions' ? { url } : { value: await invoke(cmd, args) });
    };
    const { page } = await openPage(browser.context, base, [patients, probe, [answer, [`${base}__reply/${token}`, mode === 'address']]].map((f) => (Array.isArray(f) ? { content: `(${f[0]})(${JSON.stringify(f[1])})` } : f)));
    await page.waitForFunction((n) => document.querySelector('[data-testid=stat-sessions] .stat-value')?.textContent === String(n), N, { timeout: 600000, polling: 'raf' });
    const loaded = await page.evaluate(() => performance.now());
    const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
    const p = await page.evaluate(() => window.__probe);
    console.log(`${mode.padEnd(8)} loaded ${loaded.toFixed(0).padStart(6)} ms  longest task ${p.longest.toFixed(0).padStart(5)} ms  ` +
      `long tasks ${p.sum.toFixed(0).padStart(6)} ms  timer gap ${p.gap.toFixed(0).padStart(5)} ms  heap ${(heap / 2 ** 20).toFixed(0)} MiB`);
    await page.close();
  }
}
await browser.close();
server.close();
