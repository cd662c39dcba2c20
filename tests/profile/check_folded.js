#!/usr/bin/env node
// Checks the folded stacks written beside a profile: check_folded.js FOLDED FILE FIRST LAST MIN_SHARE [FUNCTION]
// Every line is "frame;frame;... COUNT", a script's frame "FILE:FUNCTION:LINE"; of all samples, at least
// MIN_SHARE (a fraction) have their innermost script frame at FILE:FIRST..LAST (the hot function's lines),
// in the function named FUNCTION when it is given. Frames of the gl library ("gl.Vertex") may follow it.
'use strict';
const fs = require('fs');

const [file, source, firstText, lastText, shareText, functionName] = process.argv.slice(2);
const [first, last, share] = [Number(firstText), Number(lastText), Number(shareText)];
let total = 0, hot = 0;
const lines = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
for (const line of lines) {
  const match = /^(.+) (\d+)$/.exec(line);
  if (!match) { console.error(`FAIL: not a folded stack line: ${line}`); process.exit(1); }
  const count = Number(match[2]);
  const scriptFrames = match[1].split(';').map((frame) => /^(.*):([^:]*):(\d+)$/.exec(frame)).filter(Boolean);
  const at = scriptFrames.pop();
  total += count;
  if (at && at[1] === source && Number(at[3]) >= first && Number(at[3]) <= last &&
      (functionName === undefined || at[2] === functionName)) hot += count;
}
if (total === 0) { console.error(`FAIL: ${file} holds no samples`); process.exit(1); }
if (hot / total < share) {
  console.error(`FAIL: ${hot} of ${total} samples at ${source}:${first}-${last}${functionName ? ' in ' + functionName : ''}, expected at least ${share * 100}%`);
  console.error(lines.slice(0, 10).join('\n'));
  process.exit(1);
}
console.log(`${file}: ${hot} of ${total} samples at ${source}:${first}-${last}`);
