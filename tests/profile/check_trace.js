#!/usr/bin/env node
// Checks a frame profile written by --profile:
//   check_trace.js TRACE PASSES CALLBACKS SCRIPT_ZONE [COUNTERS]
// The file parses as Trace Event JSON; it holds exactly PASSES `frame` zones; every zone lies wholly inside
// or wholly outside every other of its thread (proper nesting); each pass holds every callback named in
// the comma list CALLBACKS and a script zone SCRIPT_ZONE inside one of them; each counter named in the
// comma list COUNTERS (default: the host's) appears once per pass; process and thread names are given.
'use strict';
const fs = require('fs');

const [file, passesText, callbacksText, scriptZone, countersText] = process.argv.slice(2);
const failures = [];
const fail = (message) => { failures.push(message); };

let events;
try {
  events = JSON.parse(fs.readFileSync(file, 'utf8'));
} catch (error) {
  console.error(`FAIL: ${file} does not parse as JSON: ${error.message}`);
  process.exit(1);
}
if (!Array.isArray(events)) { console.error(`FAIL: ${file} is not an array of events`); process.exit(1); }

const passes = Number(passesText);
const callbacks = callbacksText.split(',').filter(Boolean);
const counters = (countersText || 'pass,script memory,gl primitives,gl calls,gl draw calls,textures,display lists,sounds playing').split(',').filter(Boolean);
const epsilon = 0.0005;  // the file's times are microseconds with three decimals

const zones = events.filter((e) => e.ph === 'X');
for (const z of zones) {
  if (typeof z.name !== 'string' || !(z.ts >= 0) || !(z.dur >= 0)) fail(`malformed zone ${JSON.stringify(z)}`);
}
const inside = (inner, outer) => inner.ts >= outer.ts - epsilon && inner.ts + inner.dur <= outer.ts + outer.dur + epsilon;

// Proper nesting: sorted by start (longer first on a tie), each zone must end inside every open zone.
const sorted = [...zones].sort((a, b) => a.ts - b.ts || b.dur - a.dur);
const open = [];
for (const z of sorted) {
  while (open.length && z.ts >= open[open.length - 1].ts + open[open.length - 1].dur - epsilon && !inside(z, open[open.length - 1])) open.pop();
  const parent = open[open.length - 1];
  if (parent && !inside(z, parent)) {
    fail(`zone ${z.name} at ${z.ts} overlaps ${parent.name} at ${parent.ts} without nesting in it`);
  }
  open.push(z);
}

const frames = zones.filter((z) => z.name === 'frame' && z.cat === 'frame');
if (frames.length !== passes) fail(`${frames.length} frame zones, expected ${passes}`);
frames.forEach((frame, i) => {
  const within = zones.filter((z) => z !== frame && inside(z, frame));
  for (const name of callbacks) {
    if (!within.some((z) => z.name === name && z.cat === 'callback')) fail(`pass ${i + 1}: no ${name} zone inside the frame`);
  }
  const script = within.filter((z) => z.name === scriptZone && z.cat === 'script');
  if (!script.length) fail(`pass ${i + 1}: no script zone '${scriptZone}' inside the frame`);
  for (const s of script) {
    if (!within.some((c) => c.cat === 'callback' && inside(s, c))) fail(`pass ${i + 1}: script zone outside every callback`);
  }
});

for (const name of counters) {
  const found = events.filter((e) => e.ph === 'C' && e.name === name);
  if (found.length !== passes) fail(`${found.length} '${name}' counters, expected ${passes}`);
  for (const c of found) {
    if (!c.args || !Object.values(c.args).every((v) => typeof v === 'number' && v >= 0)) fail(`counter ${name}: bad values ${JSON.stringify(c.args)}`);
  }
}
for (const name of ['process_name', 'thread_name']) {
  if (!events.some((e) => e.ph === 'M' && e.name === name && e.args && e.args.name)) fail(`no ${name}`);
}

if (failures.length) {
  for (const message of failures.slice(0, 20)) console.error(`FAIL: ${message}`);
  process.exit(1);
}
console.log(`${file}: ${frames.length} frames, ${zones.length} zones, properly nested; counters ${counters.join(', ')}`);
