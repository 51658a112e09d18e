// Browser tests of colour contrast as the engine paints it, in both themes: its own defaults (the
// placeholder's grey), opacity and half-transparent colours blended over what lies beneath.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';

// Runs in the page: the ratios of what `pick` chooses, each as [where, ratio, least].
function measure(kind) {
  const rgba = (text) => {
    const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(text ?? '');
    return m ? [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]] : null;
  };
  const all = (text) => [...(text ?? '').matchAll(/rgba?\([^)]*\)/g)].map((m) => rgba(m[0]));
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const lum = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (fg, bg) => {
    const f = lum(over(fg, bg)),
      b = lum(bg);
    return (Math.max(f, b) + 0.05) / (Math.min(f, b) + 0.05);
  };
  const fills = (el) => {
    const cs = getComputedStyle(el);
    return [rgba(cs.backgroundColor), ...all(cs.backgroundImage)].filter((c) => c && c[3] > 0);
  };
  // What `el` is painted on: the backgrounds of its ancestors, from the first opaque one up.
  const beneath = (el, self = false) => {
    const layers = [];
    for (let e = self ? el : el.parentElement; e; e = e.parentElement) {
      const c = fills(e)[0];
      if (c) {
        layers.push(c);
        if (c[3] === 1) break;
      }
    }
    return layers.reverse().reduce((under, c) => over(c, under), [255, 255, 255, 1]);
  };
  const opacity = (el) => {
    let o = 1;
    for (let e = el; e; e = e.parentElement) o *= +getComputedStyle(e).opacity;
    return o;
  };
  const faded = (c, o) => [c[0], c[1], c[2], c[3] * o];
  const shown = (sel) => [...document.querySelectorAll(sel)].filter((e) => e.getClientRects().length > 0);
  const out = [];
  const name = (el) => el.getAttribute('aria-label') ?? el.getAttribute('placeholder') ?? el.className;
  if (kind === 'text') {
    // The program's engine paints a placeholder the style sheet leaves alone in dark grey
    // (#a9a9a9), lighter than this browser's own default.
    const placeholderRules = [...document.styleSheets]
      .flatMap((sh) => [...sh.cssRules])
      .filter((r) => r.selectorText?.includes('::placeholder') && r.style.color);
    for (const el of shown('input[placeholder], textarea[placeholder]')) {
      const ph = getComputedStyle(el, '::placeholder');
      const set = placeholderRules.some((r) =>
        r.selectorText.split(',').some((s) => el.matches(s.replace(/::placeholder/g, '').trim() || '*')),
      );
      const colour = set ? faded(rgba(ph.color), +ph.opacity) : [169, 169, 169, 1];
      out.push([`placeholder "${el.placeholder}"`, ratio(faded(colour, opacity(el)), beneath(el, true)), 4.5]);
    }
    for (const el of shown('.day.outside:not(.unavailable)')) {
      out.push([
        'a day of another month',
        ratio(faded(rgba(getComputedStyle(el).color), opacity(el)), beneath(el)),
        4.5,
      ]);
    }
  } else {
    // A control shows where it is by its edge or its fill, whichever stands out more.
    const edge = (el, under) => {
      const cs = getComputedStyle(el);
      const border = parseFloat(cs.borderTopWidth) > 0 ? [ratio(rgba(cs.borderTopColor), under)] : [];
      const fill = fills(el);
      return Math.max(...border, fill.length ? Math.min(...fill.map((f) => ratio(f, under))) : 0);
    };
    for (const el of shown('.card .btn.primary'))
      out.push([`primary button "${el.textContent}"`, edge(el, beneath(el)), 3]);
    for (const el of shown('.toggle-track')) {
      const state = el.closest('.toggle').getAttribute('aria-checked') === 'true' ? 'on' : 'off';
      out.push([`switch track (${state})`, edge(el, beneath(el)), 3]);
      const knob = rgba(getComputedStyle(el, '::after').backgroundColor);
      out.push([`switch knob (${state}) on its track`, ratio(knob, beneath(el, true)), 3]);
    }
    for (const el of shown('.progress-bar'))
      out.push(['progress bar on its track', ratio(fills(el)[0], beneath(el)), 3]);
    for (const el of shown('.content, .select-list, textarea')) {
      const thumb = rgba(getComputedStyle(el).scrollbarColor.split(/\s(?=rgb)/)[0]);
      const webkit = rgba(getComputedStyle(el, '::-webkit-scrollbar-thumb').backgroundColor);
      for (const c of [thumb, webkit].filter(Boolean))
        out.push([`scrollbar thumb of ${name(el)}`, ratio(c, beneath(el, true)), 3]);
    }
  }
  return out.map(([where, r, least]) => [where, Math.round(r * 100) / 100, least]);
}

export function register({ test, nav }) {
  for (const theme of ['light', 'dark']) {
    test(
      `contrast ${theme}: placeholders, days of other months, control edges and scrollbars as painted`,
      async ({ page }) => {
        await page.evaluate((t) => {
          document.documentElement.dataset.theme = t;
        }, theme);
        const low = new Set();
        const check = async (kind) => {
          const got = await page.evaluate(measure, kind);
          assert.ok(got.length > 0, `nothing to measure (${kind})`);
          for (const [where, r, least] of got) if (r < least) low.add(`${where}: ${r}:1 (needs ${least})`);
        };
        await nav(page, 'Sessions');
        await page.getByRole('button', { name: 'Choose the first day' }).click();
        await page.locator('.day.outside').first().waitFor();
        await check('text');
        await page.keyboard.press('Escape');
        await nav(page, 'Patients');
        await page.getByRole('button', { name: 'New patient' }).click();
        await check('text');
        await page.keyboard.press('Escape');

        await nav(page, 'Settings');
        // One switch on and one off; measured once they have finished moving.
        const states = await page
          .getByRole('switch')
          .evaluateAll((ss) => ss.map((x) => x.getAttribute('aria-checked')));
        if (new Set(states).size === 1) await page.getByRole('switch').first().click();
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
        // A progress line as the exports and the update show it, in a card.
        await page.evaluate(() => {
          const card = document.querySelector('.content .card');
          const track = card.appendChild(document.createElement('div'));
          track.className = 'progress';
          const bar = track.appendChild(document.createElement('div'));
          bar.className = 'progress-bar';
          bar.style.width = '50%';
        });
        await check('edge');
        assert.deepEqual([...low], [], [...low].join('\n'));
      },
      { fixture: clinic },
    );
  }
}
