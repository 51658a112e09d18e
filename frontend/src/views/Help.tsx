import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { TRIAL_COLUMN_GUIDE } from '../export/columns';
import { PageHeader } from '../components/page';

interface HelpPage {
  id: string;
  title: string;
  body: ComponentChildren;
}

const PAGES: HelpPage[] = [
  {
    id: 'start',
    title: 'Getting started',
    body: (
      <>
        <p>
          Tessellane runs reaction-time and visual-field tests and keeps every result in one data file on this computer.
        </p>
        <ol>
          <li>
            Create a patient under <strong>Patients</strong>.
          </li>
          <li>
            Pick a protocol: the built-in ones cover the four test types; copy one under <strong>Protocols</strong> to
            adapt it.
          </li>
          <li>
            Start the test from the <strong>Dashboard</strong>.
          </li>
          <li>
            Look at the results under <strong>Sessions</strong>, export them, or print a report.
          </li>
        </ol>
        <hr />
        <p>
          Stimulus sizes and positions are given in degrees of visual angle, so the screen is measured once before the
          first test: hold a bank card against the screen and size the outline to it, or measure a line with a ruler.
          The start dialog asks for this when the screen has not been measured; <strong>Settings</strong> has{' '}
          <em>Screen calibration</em> to measure again.
        </p>
        <p>
          The viewing distance, from the patient's eyes to the screen, is entered with the measurement and under{' '}
          <strong>Settings</strong> as a test default; both are the same value, and every test uses it. A test whose
          locations do not fit on the screen at that distance does not start and says what it needs.
        </p>
      </>
    ),
  },
  {
    id: 'patients',
    title: 'Patients',
    body: (
      <>
        <p>
          A patient needs at least a first or a last name. The external ID is free text, for example the clinic's record
          number.
        </p>
        <p>
          Dates of birth are written <code>YYYY-MM-DD</code>; the calendar button opens a month grid.
        </p>
        <p>
          Patients are never deleted: <strong>Archive</strong> hides one from the list, <strong>Restore</strong> brings
          it back. Turn on <em>Show archived</em> to see them.
        </p>
      </>
    ),
  },
  {
    id: 'protocols',
    title: 'Protocols and tests',
    body: (
      <>
        <h3>Test types</h3>
        <ul>
          <li>
            <strong>Central RT</strong>: press as soon as the light at the centre appears.
          </li>
          <li>
            <strong>Peripheral RT</strong>: keep looking at the fixation mark and press when a light appears off-centre.
          </li>
          <li>
            <strong>Choice RT</strong>: each stimulus has its own key.
          </li>
          <li>
            <strong>Visual field</strong>: press for every light seen while looking at the fixation mark.
          </li>
        </ul>
        <h3>Editing</h3>
        <p>
          Built-in protocols cannot be changed. Copy one and edit the copy in the form, or as JSON text for full
          control. Catch trials show no stimulus; a press during one counts as a false alarm.
        </p>
      </>
    ),
  },
  {
    id: 'sessions',
    title: 'Sessions and export',
    body: (
      <>
        <p>
          Each test run is a session, labelled for example <code>pre</code> or <code>post</code>. The median reaction
          time is compared with the patient's previous completed session of the same test and label.
        </p>
        <p>A session's page exports its trials as CSV (one row per trial) or JSON, and writes a PDF report.</p>
        <p>
          A session left in progress (for example after a power cut) can be discarded. <strong>Refresh summary</strong>{' '}
          recomputes the summary from the stored trials.
        </p>
        <h3>Onset timing</h3>
        <p data-testid="help-onset-timing">
          <em>Run conditions</em> give each session's largest onset lag on the frame clock. What is measured: the time
          stamp of the frame that first drew a stimulus, against the moment it was due (the trial's start plus its
          foreperiod). Which clock: the page's frame clock, the same one that stamps the onsets and the key presses,
          counted in milliseconds from when the window loaded its page. What it cannot see: everything after the page's
          frame, the compositor, the display server and the monitor, which under load can bring the light to the screen
          tens of milliseconds later without any figure here showing it; reaction times include that time too. Measuring
          the screen itself needs a light sensor held against it.
        </p>
      </>
    ),
  },
  {
    id: 'columns',
    title: 'Export columns',
    body: (
      <>
        <p>
          Trials files have one row per trial, the same columns for every test type, empty where a value does not apply.
          Times are in milliseconds, written as exactly as they were measured; yes-or-no columns are <code>TRUE</code>{' '}
          or <code>FALSE</code>, which R and pandas read as logical values. Places and sizes are in degrees of visual
          angle from the fixation mark.
        </p>
        <table class="table" aria-label="Trial columns">
          <thead>
            <tr>
              <th scope="col">Column</th>
              <th scope="col">Unit</th>
              <th scope="col">Meaning</th>
            </tr>
          </thead>
          <tbody>
            {TRIAL_COLUMN_GUIDE.map((c) => (
              <tr key={c.column}>
                <td>
                  <code>{c.column}</code>
                </td>
                <td>{c.unit}</td>
                <td>{c.meaning}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p>
          The session summary file has one row per session: the session columns above, then the counts of each outcome (
          <code>n_hit</code>, <code>n_miss</code>, …), the reaction-time indices in milliseconds (<code>mean_ms</code>,{' '}
          <code>median_ms</code>, <code>sd_ms</code>), accuracy as a fraction from 0 to 1, and for visual fields the
          catch-trial and fixation results and each quadrant's presented and seen counts (superior is above fixation,
          nasal towards the nose). <code>worst_onset_frame_clock_lag_ms</code> is the largest{' '}
          <code>onset_frame_clock_lag_ms</code> of the session (see <em>Onset timing</em> under Sessions and export);
          files exported before it was named so call it <code>worst_onset_delay_ms</code>, with the same meaning.
        </p>
      </>
    ),
  },
  {
    id: 'data',
    title: 'Data and backups',
    body: (
      <>
        <p>
          All data lives in one file, shown under <strong>Data</strong>. Back it up regularly to another disk.
        </p>
        <ul>
          <li>
            <strong>Restore</strong> replaces all data with a backup; the data as it was is kept as a safety copy in the
            data folder. Before you confirm, it says what the chosen backup holds: its patients and sessions, and when
            one of them last changed, as the backup itself records it (copying the file does not change that date).
          </li>
          <li>
            <strong>Move the data folder</strong> copies the file to another folder and works from there; the old file
            stays.
          </li>
          <li>
            <strong>Erase all data</strong> asks you to type <code>ERASE</code> and keeps a safety copy.
          </li>
        </ul>
      </>
    ),
  },
  {
    id: 'keys',
    title: 'Keyboard',
    body: (
      <>
        <ul>
          <li>
            <code>Tab</code> and <code>Shift+Tab</code> move between controls; <code>Enter</code> opens a table row.
          </li>
          <li>
            In lists and the calendar, the arrow keys move; <code>Page Up</code>/<code>Page Down</code> change the
            month.
          </li>
          <li>
            <code>Escape</code> closes a dialog or a pop-over list.
          </li>
        </ul>
      </>
    ),
  },
];

export function Help() {
  const [id, setId] = useState(PAGES[0].id);
  const page = PAGES.find((p) => p.id === id) ?? PAGES[0];
  return (
    <div>
      <PageHeader title="Help" />
      <div class="help">
        <div class="help-toolbar" role="tablist" aria-label="Help pages">
          {PAGES.map((p) => (
            <button
              type="button"
              role="tab"
              aria-selected={p.id === id}
              class={`nav-link${p.id === id ? ' active' : ''}`}
              onClick={() => setId(p.id)}
            >
              {p.title}
            </button>
          ))}
        </div>
        <div class="help-body" role="tabpanel">
          <h2>{page.title}</h2>
          {page.body}
        </div>
      </div>
    </div>
  );
}
