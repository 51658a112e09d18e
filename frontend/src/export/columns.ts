// What each column of the trials files holds, for the guide in Help.
import { TRIAL_COLUMNS } from './tidy';

interface ColumnNote {
  column: (typeof TRIAL_COLUMNS)[number];
  unit: string;
  meaning: string;
}

export const TRIAL_COLUMN_GUIDE: ColumnNote[] = [
  { column: 'session_id', unit: '', meaning: "The session's record id; the same in the session summary file." },
  { column: 'patient_id', unit: '', meaning: "The patient's record id." },
  {
    column: 'external_id',
    unit: '',
    meaning: "The patient's external ID as typed; patients' names are never exported.",
  },
  {
    column: 'eye',
    unit: '',
    meaning: '"left", "right" or "both" for a visual field; empty where the test does not ask.',
  },
  { column: 'test_type', unit: '', meaning: 'central_rt, peripheral_rt, choice_rt or visual_field.' },
  { column: 'protocol', unit: '', meaning: "The protocol's name when the session was run." },
  { column: 'session_label', unit: '', meaning: 'The label chosen at the start, for example pre or post.' },
  { column: 'session_status', unit: '', meaning: 'completed, aborted or in_progress.' },
  { column: 'started_at', unit: 'UTC', meaning: 'When the session started, in UTC as stored.' },
  { column: 'trial_id', unit: '', meaning: "The trial's record id." },
  { column: 'trial_index', unit: '', meaning: "The trial's place in the session, counted from 0." },
  {
    column: 'trial_number',
    unit: '',
    meaning: 'The same place counted from 1, as the views and the report number trials.',
  },
  {
    column: 'is_catch',
    unit: 'TRUE/FALSE',
    meaning: 'A catch trial shows no stimulus; a press during one is a false alarm.',
  },
  { column: 'outcome', unit: '', meaning: 'hit, miss, anticipation, false_alarm, wrong_key or correct.' },
  {
    column: 'rt_ms',
    unit: 'ms',
    meaning:
      "Reaction time: the key press's time stamp less the onset's, to the precision of the stamps. Empty without a press.",
  },
  { column: 'response_key', unit: '', meaning: 'The key pressed ("space" for the space bar); empty without a press.' },
  { column: 'expected_key', unit: '', meaning: 'The key a choice trial asks for.' },
  {
    column: 'onset_ts_ms',
    unit: 'ms',
    meaning:
      "Time stamp of the first frame that showed the stimulus (of a catch trial: when its window opened), counted from when the program's window loaded its page. Only differences within a session mean something; it is no time of day.",
  },
  { column: 'foreperiod_ms', unit: 'ms', meaning: "The planned wait from the trial's start to the stimulus." },
  {
    column: 'window_ts_ms',
    unit: 'ms',
    meaning: 'When the response window of a trial without a stimulus opened, on the same clock as onset_ts_ms.',
  },
  {
    column: 'response_ts_ms',
    unit: 'ms',
    meaning: 'The time stamp of a press too early to count (anticipation), on the same clock.',
  },
  {
    column: 'frame_drops',
    unit: 'frames',
    meaning: 'Screen frames missed while the trial ran; more than 0 means its times are less exact.',
  },
  {
    column: 'stim_x_deg',
    unit: '° of visual angle',
    meaning:
      "Horizontal place of the stimulus's centre from the fixation mark: positive is to the right as the patient sees the screen, negative to the left.",
  },
  {
    column: 'stim_y_deg',
    unit: '° of visual angle',
    meaning:
      'Vertical place from the fixation mark: positive is DOWN (below fixation, inferior), negative up (superior).',
  },
  { column: 'stim_size_deg', unit: '° of visual angle', meaning: "The stimulus's diameter (a square's side)." },
  { column: 'stim_color', unit: '', meaning: "The stimulus's colour as a CSS colour, for example #ffffff." },
  { column: 'stim_shape', unit: '', meaning: 'circle or square.' },
  { column: 'stim_kind', unit: '', meaning: "Which of a choice test's stimuli was shown." },
  {
    column: 'stim_contrast',
    unit: '0–1',
    meaning: "A visual-field stimulus's step above the background: 0 invisible, 1 white.",
  },
  { column: 'stim_duration_ms', unit: 'ms', meaning: 'How long the stimulus stayed on the screen.' },
  {
    column: 'blind_spot_check',
    unit: 'TRUE/FALSE',
    meaning: 'A stimulus placed on the blind spot; seeing it is a fixation loss.',
  },
  { column: 'stim_other', unit: 'JSON', meaning: 'Anything else recorded of the stimulus.' },
  { column: 'extra_other', unit: 'JSON', meaning: 'Anything else recorded beside the trial.' },
  {
    column: 'onset_frame_clock_lag_ms',
    unit: 'ms',
    meaning:
      "How late the frame that first showed the stimulus began against its due time (the trial's start plus its foreperiod), both on the page's frame clock. It is not the screen's latency: the time from that frame to light on the screen is not measured, and can add tens of milliseconds under load. Stored in a session's trials as onset_delay_ms.",
  },
  {
    column: 'presented_order',
    unit: '',
    meaning:
      "The trial's place in the order the trials were presented, counted from 1; the rows come in this order. A trial run again after a pause comes later than its trial_number.",
  },
  {
    column: 'rerun_after_pause',
    unit: 'TRUE/FALSE',
    meaning: 'The trial was under way when the run paused, was not scored then, and this row is its run again.',
  },
  {
    column: 'run_interruptions_recorded',
    unit: 'TRUE/FALSE',
    meaning:
      'FALSE for sessions stored before pauses were kept with a session: the next two columns are then unknown, not none.',
  },
  {
    column: 'run_interruptions',
    unit: '',
    meaning:
      "How many times the session's run paused (focus lost, window changed, Escape, the data file behind), the same on each of its rows.",
  },
  {
    column: 'run_interrupted_ms',
    unit: 'ms',
    meaning: "How long the session's run was paused in all, as far as known.",
  },
  {
    column: 'run_recovered',
    unit: 'TRUE/FALSE',
    meaning: 'The run was cut off (a crash, a kill, a settings reset) and the session stored from its journal.',
  },
  {
    column: 'run_timing_flagged',
    unit: 'TRUE/FALSE',
    meaning: "More than 5 % of the session's onsets came a frame or more late: its reaction times are less exact.",
  },
];
