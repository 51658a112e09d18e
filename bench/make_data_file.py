#!/usr/bin/env python3
"""Writes a data file like a clinic's after years of use, for measuring the program at scale.

The schema is the program's own: the migrations are read from src/db/migrations.cpp and run
in order, so the file is at the current schema version and the program opens it as it is.
Then N patients (names with and without diacritics, some archived), a few protocols of each
test type, M sessions spread over the years (protocol snapshots, calibration, environment,
readiness and summaries as the page stores them; labels pre, post and a few others; completed,
aborted and a few in progress) and their trials are written in one transaction.

Usage:
  python3 bench/make_data_file.py OUT.db --patients 10000 --sessions 100000 [--trials 30] [--seed 1]
A measurement aid, not a test.
"""

import argparse
import datetime
import json
import os
import random
import re
import sqlite3
import sys
import time
import uuid

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIGRATIONS = os.path.join(SOURCE_DIR, "src", "db", "migrations.cpp")

FIRST = ["Ada", "Zoé", "Jürgen", "Ana", "Øyvind", "Chloé", "Łukasz", "Mia", "Noah", "Émile", "Sofía", "Liam", "Björn",
         "Ines", "Hiroshi", "Amara", "Mateo", "Freya", "Dvořák", "Nour", "Olga", "Paul", "Grace", "Tomás", "Yara"]
LAST = ["Berg", "Müller", "Nguyễn", "García", "Østergaard", "Kowalski", "Smith", "Dubois", "Søndergaard", "Rossi",
        "Novák", "Schröder", "Okafor", "Lindqvist", "Fernández", "Kim", "Haddad", "Brown", "Zając", "Papadopoulos"]
OTHER_LABELS = ["follow-up", "baseline 2", "6 months", "after surgery"]
FOREPERIOD = {"dist": "uniform", "min_ms": 1000, "max_ms": 3000}
PROTOCOLS = [
    ("Central RT – clinic", "central_rt", {"trials": 40, "practice_trials": 5, "catch_ratio": 0.1, "foreperiod": FOREPERIOD,
                                           "max_rt_ms": 1500, "min_rt_ms": 100, "response_keys": [" "]}),
    ("Peripheral RT – 4 directions", "peripheral_rt", {"trials": 48, "practice_trials": 4, "catch_ratio": 0.1,
                                                       "foreperiod": FOREPERIOD, "min_rt_ms": 100,
                                                       "eccentricities_deg": [10, 20], "directions_deg": [0, 90, 180, 270]}),
    ("Choice RT – two keys", "choice_rt", {"trials": 40, "practice_trials": 4, "foreperiod": FOREPERIOD, "min_rt_ms": 100,
                                          "keys": ["f", "j"]}),
    ("Visual field – 24°", "visual_field", {"grid_spacing_deg": 6, "max_eccentricity_deg": 24, "repetitions": 1,
                                           "catch_ratio": 0.1, "blind_spot_checks": 4, "min_rt_ms": 100,
                                           "stimulus_duration_ms": 200, "interstimulus": {"min_ms": 800, "max_ms": 1600}}),
]
CALIBRATION = {"px_per_mm": 3.7795, "viewing_distance_mm": 570, "px_per_deg": 37.6, "method": "card",
               "calibrated_at": "2024-03-01T09:00:00.000Z"}
ENVIRONMENT = {"screen": {"width": 1920, "height": 1080}, "window": {"width": 1920, "height": 1080},
               "device_pixel_ratio": 1, "refresh_interval_ms": 16.667, "refresh_jitter_ms": 0.21,
               "user_agent": "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"}


# Stimulus texts, written once: encoding one per trial would take most of the run.
SPOTS = [json.dumps({"x_deg": x, "y_deg": y, "size_deg": 0.43}) for x in (-20, -10, 10, 20) for y in (-12, -6, 0, 6, 12)]
CENTRE = {c: json.dumps({"x_deg": 0, "y_deg": 0, "size_deg": 1, "catch": c}) for c in (False, True)}
EXPECTED = [json.dumps({"expected_key": k}) for k in ("f", "j")]


def migrations():
    """The program's migration texts, in order."""
    with open(MIGRATIONS, encoding="utf-8") as f:
        source = f.read()
    found = {}
    for m in re.finditer(r'migration_(\d+)\s*=\s*(?:R"sql\((.*?)\)sql"|"((?:[^"\\]|\\.)*)")\s*;', source, re.S):
        found[int(m.group(1))] = m.group(2) if m.group(2) is not None else m.group(3).encode().decode("unicode_escape")
    if not found or sorted(found) != list(range(1, len(found) + 1)):
        raise SystemExit("could not read the migrations from " + MIGRATIONS)
    return [found[n] for n in sorted(found)]


def rfc3339(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d+00:00" % (t.microsecond // 1000)


def db_time(t):
    return t.strftime("%Y-%m-%d %H:%M:%S")


class Maker:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def uuid(self):
        return str(uuid.UUID(int=self.rng.getrandbits(128), version=4))

    def patient(self, i, now):
        r = self.rng
        created = now - datetime.timedelta(days=r.uniform(0, 3650))
        dob = "%04d-%02d-%02d" % (r.randint(1930, 2012), r.randint(1, 12), r.randint(1, 28)) if r.random() < 0.9 else None
        notes = r.choice(["", "", "", "Wears glasses", "Left eye only", "Hearing aid; speak clearly", "Referred by neurology"])
        return (self.uuid(), "MRN-%06d" % (i + 1) if r.random() < 0.85 else None, r.choice(FIRST), r.choice(LAST), dob,
                notes, 1 if r.random() < 0.03 else 0, db_time(created), db_time(created))

    def trials(self, session_id, test_type, count, aborted_at):
        r = self.rng
        rows, rts = [], []
        counts = {o: 0 for o in ("hit", "miss", "anticipation", "false_alarm", "wrong_key", "correct", "aborted")}
        onset = 2000.0
        for k in range(count):
            onset += r.uniform(1500, 4000)
            catch = test_type != "choice_rt" and r.random() < 0.1
            if k >= aborted_at:
                outcome, rt, key = "aborted", None, None
            elif catch:
                outcome, rt, key = ("correct", None, None) if r.random() < 0.9 else ("false_alarm", r.uniform(200, 600), " ")
            elif test_type == "choice_rt":
                outcome = "correct" if r.random() < 0.92 else "wrong_key"
                rt, key = r.lognormvariate(6.1, 0.25), r.choice(["f", "j"])
            else:
                x = r.random()
                outcome = "hit" if x < 0.9 else "miss" if x < 0.96 else "anticipation"
                rt = r.lognormvariate(5.7, 0.2) if outcome == "hit" else (r.uniform(20, 95) if outcome == "anticipation" else None)
                key = " " if rt is not None else None
            counts[outcome] += 1
            if outcome in ("hit", "correct") and rt is not None:
                rts.append(rt)
            stim = r.choice(SPOTS) if test_type in ("peripheral_rt", "visual_field") else CENTRE[catch]
            extra = r.choice(EXPECTED) if test_type == "choice_rt" else None
            rows.append((session_id, k, 1 if catch else 0, stim, round(onset, 3), key,
                         None if rt is None else round(rt, 3), outcome, 1 if r.random() < 0.02 else 0, extra))
        return rows, rts, counts

    @staticmethod
    def summary(test_type, rts, counts, n):
        ordered = sorted(rts)
        mean = sum(ordered) / len(ordered) if ordered else None
        median = None
        if ordered:
            mid = len(ordered) // 2
            median = ordered[mid] if len(ordered) % 2 else (ordered[mid - 1] + ordered[mid]) / 2
        sd = (sum((v - mean) ** 2 for v in ordered) / (len(ordered) - 1)) ** 0.5 if len(ordered) > 1 else None
        tenth = max(1, round(len(ordered) * 0.1))
        judged = n - counts["aborted"]
        right = counts["hit"] + counts["correct"]
        rt = {"n": len(ordered), "mean_ms": mean, "median_ms": median, "sd_ms": sd,
              "fastest10_ms": sum(ordered[:tenth]) / tenth if ordered else None,
              "slowest10_ms": sum(ordered[-tenth:]) / tenth if ordered else None,
              "lapses": sum(1 for v in ordered if v >= 500),
              "response_speed": sum(1000 / v for v in ordered) / len(ordered) if ordered else None}
        return {"test_type": test_type, "counts": counts, "trials": n, "rt": rt, "mean_ms": mean, "median_ms": median,
                "accuracy": right / judged if judged else None}


def write(path, patients, sessions, trials_per_session, seed):
    if os.path.exists(path):
        raise SystemExit(path + " exists already; choose a new name")
    maker = Maker(seed)
    r = maker.rng
    now = datetime.datetime(2026, 12, 1, 12, 0, 0)
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA journal_mode = OFF")
    conn.execute("PRAGMA synchronous = OFF")
    conn.execute("PRAGMA foreign_keys = ON")
    for n, text in enumerate(migrations(), start=1):
        conn.executescript("BEGIN;\n%s\nPRAGMA user_version = %d;\nCOMMIT;" % (text, n))
    # The indexes are built once after the rows are in, from the texts the migrations left.
    indexes = conn.execute("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").fetchall()
    conn.execute("BEGIN")
    for name, _ in indexes:
        conn.execute('DROP INDEX "%s"' % name)
    patient_rows = [maker.patient(i, now) for i in range(patients)]
    conn.executemany("INSERT INTO patients VALUES (?,?,?,?,?,?,?,?,?)", patient_rows)
    protocols = []
    for name, test_type, params in PROTOCOLS:
        pid = maker.uuid()
        created = "2023-01-10 08:00:00"
        record = {"id": pid, "name": name, "test_type": test_type, "params_json": json.dumps(params), "is_builtin": False,
                  "archived": False, "created_at": created}
        conn.execute("INSERT INTO protocols (id, name, test_type, params_json, created_at) VALUES (?,?,?,?,?)",
                     (pid, name, test_type, record["params_json"], created))
        protocols.append((pid, test_type, json.dumps({**record, "params": params})))

    # Start times: distinct, spread over five years, in no particular order of insertion.
    span = 5 * 365 * 86400
    offsets = sorted(r.sample(range(span), sessions)) if sessions else []
    r.shuffle(offsets)
    session_batch, trial_batch = [], []
    for k in range(sessions):
        sid = maker.uuid()
        patient = patient_rows[r.randrange(patients)][0] if patients else maker.uuid()
        protocol_id, test_type, snapshot = r.choice(protocols)
        x = r.random()
        label = "pre" if x < 0.5 else "post" if x < 0.9 else r.choice(OTHER_LABELS)
        started = now - datetime.timedelta(seconds=offsets[k], milliseconds=r.randrange(1000))
        y = r.random()
        status = "completed" if y < 0.9 else "aborted" if y < 0.97 else "in_progress"
        readiness = {"slept_well": r.random() < 0.8, "correction_worn": r.random() < 0.7, "medication": r.random() < 0.3,
                     "alcohol": False, "caffeine": r.random() < 0.5, "fatigue": r.randint(1, 5), "notes": "",
                     "checked_at": rfc3339(started)}
        environment = dict(ENVIRONMENT, field={"width_deg": 52.3, "height_deg": 29.9})
        completed_at = summary = None
        if status != "in_progress":
            aborted_at = r.randrange(trials_per_session) if status == "aborted" and trials_per_session else trials_per_session
            rows, rts, counts = maker.trials(sid, test_type, trials_per_session, aborted_at)
            trial_batch.extend(rows)
            completed_at = rfc3339(started + datetime.timedelta(seconds=2.5 * trials_per_session + 30))
            summary = json.dumps(Maker.summary(test_type, rts, counts, trials_per_session))
        session_batch.append((sid, patient, protocol_id, snapshot, test_type, label, r.getrandbits(31), rfc3339(started),
                              completed_at, status, json.dumps(CALIBRATION), json.dumps(environment), summary,
                              json.dumps(readiness)))
        if len(session_batch) >= 5000:
            flush(conn, session_batch, trial_batch)
    flush(conn, session_batch, trial_batch)
    for _, sql in indexes:
        conn.execute(sql)
    conn.execute("COMMIT")
    conn.execute("PRAGMA journal_mode = DELETE")
    conn.close()


def flush(conn, sessions, trials):
    conn.executemany("INSERT INTO sessions VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", sessions)
    conn.executemany("INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms, response_key, rt_ms,"
                     " outcome, frame_drops, extra_json) VALUES (?,?,?,?,?,?,?,?,?,?)", trials)
    sessions.clear()
    trials.clear()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out", help="the data file to write (must not exist)")
    parser.add_argument("--patients", type=int, default=10000)
    parser.add_argument("--sessions", type=int, default=100000)
    parser.add_argument("--trials", type=int, default=30, help="trials per finished session")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.sessions and not args.patients:
        raise SystemExit("sessions need at least one patient")
    begun = time.monotonic()
    write(args.out, args.patients, args.sessions, args.trials, args.seed)
    print("%s: %d patients, %d sessions, %d trials per finished session, %.1f MB in %.1f s" % (
        args.out, args.patients, args.sessions, args.trials, os.path.getsize(args.out) / 1e6, time.monotonic() - begun),
        file=sys.stderr)


if __name__ == "__main__":
    main()
