// The debugger, end to end: the real host under the test run's X server, a real DAP client. One test per
// behaviour; run once per transport (HOLLOWAY_DAP_TRANSPORT).
'use strict';
const test = require('node:test');
const assert = require('assert');
const fs = require('fs');
const { withHost, within, sleep, TRANSPORT } = require('./harness');

// Lines of game_stage.lua.
const LINE = { sum: 5, doubled: 9, count: 10, loop_value: 15, loop_x: 16, spin: 17, boom: 18, key: 24 };

test('a breakpoint is hit with the right stack and locals', () => withHost(async (s) => {
  await s.configure([{ line: LINE.count }]);
  const { frames } = await s.stopped('breakpoint');
  assert.deepStrictEqual(frames.slice(0, 2).map((f) => [f.name, f.line]), [['step', LINE.count], ['UI_Loop', LINE.loop_value]]);
  assert.strictEqual(frames[0].source.path, s.stage);
  assert.ok(frames.some((f) => f.name.startsWith('[C]')), 'the host\'s own frames are marked [C]');
  const locals = await s.scope(frames[0].id);
  assert.deepStrictEqual(Object.keys(locals), ['n', 'doubled']);
  assert.strictEqual(Number(locals.doubled.value), 2 * Number(locals.n.value));
  const caller = await s.scope(frames[1].id);
  assert.strictEqual(caller.ms.type, 'number');
  const upvalues = await s.scope(frames[0].id, 'Upvalues');
  assert.ok(upvalues.add && upvalues.add.value.startsWith('function'), JSON.stringify(upvalues));
  // A table: expandable, paged, its cycle shown as the same table again, its metatable-less fields.
  const globals = await s.scope(frames[0].id, 'Globals');
  const game = await s.variables(globals.game.variablesReference);
  assert.strictEqual(game.name.value, '"mira"');
  assert.strictEqual(game.self.variablesReference, globals.game.variablesReference);
  assert.strictEqual(game.list.indexedVariables, 150);
  const page = await s.variables(game.list.variablesReference, { filter: 'indexed', start: 100, count: 3 });
  assert.deepStrictEqual(Object.entries(page).map(([k, v]) => [k, v.value]), [['[101]', '202'], ['[102]', '204'], ['[103]', '206']]);
}));

// --debug_wait: the game's third pass must still be ahead when the breakpoint is set (unpaced, the game
// passes it within milliseconds of its start).
test('a conditional breakpoint stops once, with its condition true', () => withHost(async (s) => {
  await s.configure([{ line: LINE.count, condition: 'n == 3' }]);
  const { frames } = await s.stopped('breakpoint');
  assert.strictEqual((await s.scope(frames[0].id)).n.value, '3');
  await s.dc.continueRequest({ threadId: 1 });
  await s.noStop(1000);
  await s.expectEventually('game.ms > 0', 'true');  // the game's clock runs again after the wait
}, ['--debug_wait']));

test('a hit count and a logpoint: the logpoint logs and never stops', () => withHost(async (s) => {
  await s.configure([{ line: LINE.count, logMessage: 'count is {game.count}, n is {n}' },
                     { line: LINE.sum, hitCondition: '== 4' }]);
  const { frames } = await s.stopped('breakpoint');
  assert.strictEqual(frames[0].line, LINE.sum);
  await s.dc.continueRequest({ threadId: 1 });
  await s.noStop(800);
  const logged = s.outputs.filter((o) => /^count is \d+, n is \d+\n$/.test(o.output));
  assert.ok(logged.length >= 5, JSON.stringify(s.outputs.slice(-5)));
  assert.match(s.logText(), /^count is \d+, n is \d+$/m);
}));

test('next, stepIn and stepOut land on the expected lines', () => withHost(async (s) => {
  await s.configure([{ line: LINE.loop_value }]);
  const cases = [['nextRequest', LINE.loop_value, LINE.loop_x], ['stepInRequest', LINE.loop_value, LINE.doubled],
                 ['stepInRequest', LINE.doubled, LINE.sum], ['stepOutRequest', LINE.sum, LINE.doubled],
                 ['nextRequest', LINE.doubled, LINE.count], ['stepOutRequest', LINE.count, LINE.loop_value],
                 ['nextRequest', LINE.loop_value, LINE.loop_x]];
  let { frames } = await s.stopped('breakpoint');
  await s.setBreakpoints([]);
  for (const [request, from, to] of cases) {
    if (frames[0].line !== from) {  // to the start line of this case through the breakpoint again
      await s.setBreakpoints([{ line: from }]);
      await s.dc.continueRequest({ threadId: 1 });
      ({ frames } = await s.stopped('breakpoint'));
      await s.setBreakpoints([]);
    }
    await s.dc[request]({ threadId: 1 });
    ({ frames } = await s.stopped('step'));
    assert.strictEqual(frames[0].line, to, `${request} from line ${from}`);
  }
}));

test('evaluate in a frame and while running; setVariable', () => withHost(async (s) => {
  await s.configure([{ line: LINE.count }]);
  const { frames } = await s.stopped('breakpoint');
  const n = Number((await s.scope(frames[0].id)).n.value);
  const cases = [['n * 10', String(n * 10)], ['add(n, 1)', String(n + 1)], ['game.name .. "!"', '"mira!"'],
                 ['print("hi", n) return 1', `hi\t${n}\n1`], ['doubled = 5', '']];
  for (const [expression, expected] of cases) {
    assert.strictEqual((await s.evaluate(expression, frames[0].id)).body.result, expected, expression);
  }
  assert.strictEqual((await s.scope(frames[0].id)).doubled.value, '5');  // the assignment reached the local
  const locals = (await within(s.dc.scopesRequest({ frameId: frames[0].id }), 5000, 'scopes')).body.scopes[0];
  const set = await s.dc.setVariableRequest({ variablesReference: locals.variablesReference, name: 'n', value: 'n + 100' });
  assert.strictEqual(set.body.value, String(n + 100));
  await assert.rejects(s.evaluate('nosuch.field', frames[0].id), /attempt to index/);
  await s.setBreakpoints([]);
  await s.dc.continueRequest({ threadId: 1 });
  // While running: at the next frame, in the globals; the game sees the change (it moves x on from 10).
  await s.evaluate('game.x = 10');
  await s.expectEventually('game.x', '11');
  const printed = await s.evaluate('print(#game.list) return {a = 1, b = {c = true}}');
  assert.strictEqual(printed.body.result, '150\n{\n  a = 1,\n  b = {\n    c = true,\n  },\n}');
}));

test('pause stops a compiled endless loop at its line', () => withHost(async (s) => {
  await s.configure();
  await s.evaluate('spin = true');
  await sleep(300);  // long enough for LuaJIT to compile the loop
  await s.dc.pauseRequest({ threadId: 1 });
  const { frames } = await s.stopped('pause');
  assert.strictEqual(frames[0].line, LINE.spin);
  await s.evaluate('spin = false', frames[0].id);
  await s.dc.pauseRequest({ threadId: 1 });  // pressed again while stopped: nothing more to do
  await s.dc.continueRequest({ threadId: 1 });
  const before = Number((await s.evaluate('game.count')).body.result);
  await s.expectEventually(`game.count > ${before}`, 'true');
  await s.noStop(300);
}));

test('an uncaught error stops before the stack unwinds, then takes its usual path', () => withHost(async (s) => {
  await s.configure();
  await s.evaluate('boom = true');
  const { event, frames } = await s.stopped('exception');
  assert.strictEqual(frames[0].line, LINE.boom);
  assert.match(event.text, /stage\.lua:18: exploded: boom/);
  assert.strictEqual((await s.scope(frames[0].id)).reason.value, '"boom"');
  const info = await s.dc.exceptionInfoRequest({ threadId: 1 });
  assert.match(info.body.details.stackTrace, /in function 'UI_Loop'/);
  await s.dc.continueRequest({ threadId: 1 });
  // Development mode's error screen: the error is logged as the host always does.
  for (let i = 0; i < 100 && !/exploded: boom/.test(s.logText()); i++) await sleep(50);
  assert.match(s.logText(), /stage\.lua:18: exploded: boom/);
}));

test('the filter "all" also stops at an error a pcall catches', () => withHost(async (s) => {
  await s.configure([], ['all']);
  await s.evaluate('catch = true');
  const { event, frames } = await s.stopped('exception');
  assert.match(event.text, /caught one/);
  assert.strictEqual((await s.scope(frames[0].id)).inner.value, '1');
  await s.dc.continueRequest({ threadId: 1 });
  await s.expectEventually('catch', 'false');  // the pcall returned and the game went on
}));

// The window while stopped, and the tools of the X server: xdotool on the host's window.
function xdotool(...args) {
  return require('child_process').execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}
async function hostWindow(s) {
  for (let i = 0; i < 200; i++) {
    try {
      const ids = xdotool('search', '--pid', String(s.pid)).split('\n').filter(Boolean);
      if (ids.length) return ids[ids.length - 1];
    } catch (e) { /* not yet */ }
    await sleep(50);
  }
  throw new Error('no window of the host appeared');
}

test('stopped inside a click, the game lets go of the pointer', () => withHost(async (s) => {
  await s.configure([{ line: LINE.key }]);
  const window = await hostWindow(s);
  xdotool('mousemove', '--window', window, '100', '100');
  xdotool('mousedown', '1');
  try {
    const { frames } = await s.stopped('breakpoint');
    assert.strictEqual(frames[0].line, LINE.key);
    const grab = require('child_process').spawnSync(process.env.HOLLOWAY_GRAB_POINTER, { encoding: 'utf8' });
    assert.strictEqual(grab.stdout.trim(), 'grabbed', 'another X client could not take the pointer');
  } finally {
    xdotool('mouseup', '1');
  }
  await s.setBreakpoints([]);
  await s.dc.continueRequest({ threadId: 1 });
  await s.expectEventually('game.key', '"mouse_left"');
}));

// Each new script state stops once at the breakpoint ("seen" is a global the stop sets: a new state has
// none), and runs on from there. F12 reloads on every pass that sees the key down, so a press that spans
// two passes reloads twice: the state that stopped may be replaced at the end of the pass it stopped in,
// and the next one stops again. Done when the state that stopped last is still the running one a pass
// later (the key was let go when the game went on). Returns the number of stops.
async function stopInEachNewState(s, line) {
  for (let stops = 1; ; stops++) {
    const { frames } = await s.stopped('breakpoint');
    assert.strictEqual(frames[0].line, line);
    assert.strictEqual((await s.evaluate('seen', frames[0].id)).body.result, 'nil', 'stopped in a new state');
    await s.evaluate('seen = true', frames[0].id);
    await s.dc.continueRequest({ threadId: 1 });
    // Served at the start of the next pass: "nil" when that pass runs a newer state (which stops next).
    if ((await s.evaluate('seen')).body.result === 'true') return stops;
    assert.ok(stops < 5, 'the scripts keep reloading');
  }
}

test('breakpoints survive F12 and a save, verified again on the new code', () => withHost(async (s) => {
  await s.configure([{ line: LINE.count, condition: 'not seen' }]);
  await stopInEachNewState(s, LINE.count);
  const window = await hostWindow(s);
  xdotool('mousemove', '--window', window, '100', '100');
  xdotool('windowfocus', '--sync', window);
  const moved = s.dc.waitForEvent('breakpoint', 20000);
  xdotool('key', 'F12');
  await stopInEachNewState(s, LINE.count);
  assert.deepStrictEqual(s.stops, [], 'stopped again after the reloads');
  // A save that puts a blank line where the breakpoint was: it moves to the code's next line.
  const lines = fs.readFileSync(s.stage, 'utf8').split('\n');
  lines.splice(LINE.count - 1, 0, '');
  fs.writeFileSync(s.stage, lines.join('\n'));
  const event = await within(moved, 20000, 'a breakpoint event');
  assert.strictEqual(event.body.breakpoint.line, LINE.count + 1);
  const { frames } = await s.stopped('breakpoint');
  assert.strictEqual(frames[0].line, LINE.count + 1);
}));

test('threads, loaded sources, restart and terminate', () => withHost(async (s) => {
  await s.configure();
  const threads = await s.dc.threadsRequest();
  assert.deepStrictEqual(threads.body.threads, [{ id: 1, name: 'main' }]);
  const sources = (await s.dc.customRequest('loadedSources', {})).body.sources.map((x) => x.path);
  assert.ok(sources.includes(s.stage) && sources.some((p) => p.endsWith('/vantor/wrap.lua')), JSON.stringify(sources));
  // The scripts run again from the start, in a new state: without the mark, and with the stage's globals.
  await s.evaluate('mark = game');
  await s.dc.restartRequest({});
  await s.expectEventually('mark == nil and type(game) == "table"', 'true');
  const terminated = s.dc.waitForEvent('terminated', 10000);
  await s.dc.terminateRequest({});
  await within(terminated, 10000, 'the terminated event');
  for (let i = 0; i < 100 && s.isRunning(); i++) await sleep(50);
  assert.ok(!s.isRunning(), 'the game ended');
}));

test('script output on standard output', () => withHost(async (s) => {
  await s.configure();
  await s.evaluate('say = true');
  if (TRANSPORT === 'stdio') {  // standard output carries the protocol: what scripts write comes as output events
    for (let i = 0; i < 100 && !s.outputs.some((o) => o.category === 'stdout' && o.output.includes('said mira')); i++) await sleep(50);
    assert.ok(s.outputs.some((o) => o.category === 'stdout' && o.output === 'said mira\n'), JSON.stringify(s.outputs));
  } else {
    await s.expectEventually('say', 'false');
    assert.ok(!s.outputs.some((o) => o.output.includes('said mira')), 'written to standard output only');
  }
}));

test('bad input gets an error or a closed connection, and the game runs on', () => withHost(async (s) => {
  await s.configure();
  const net = require('net');
  const frame = (text) => `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`;
  // What an attached client may send that is wrong: each gets an error response naming the fault.
  const answered = [
    ['{"seq": 9001, "type": "request", "command": "stackTrace", "arguments": {"threadId": 1}}', /the game is running/],
    ['{"seq": 9002, "type": "request", "command": "launchRockets"}', /'launchRockets' is not supported/],
    ['{"seq": 9003, "type": "request", "command": 7}', /no string 'command'/],
    ['{{{not json', /not valid JSON/],
    ['[1, 2, 3]', /not a JSON object/],
    ['{"seq": 9004, "type": "request", "command": "variables", "arguments": {"variablesReference": "x"}}', /no such variables/],
  ];
  const raw = TRANSPORT === 'stdio' ? s.dc._adapterProcess.stdin : s.dc._socket;
  for (const [text, message] of answered) {
    raw.write(frame(text));
    await s.response((r) => r.success === false && message.test(r.message));
  }
  if (TRANSPORT === 'port') {
    // A second client is refused while one is attached.
    const second = net.createConnection(s.port, '127.0.0.1');
    second.on('error', () => {});
    second.write(frame('{"seq": 1, "type": "request", "command": "threads"}'));
    await within(new Promise((resolve) => second.on('close', resolve)), 5000, 'the second client refused');
    // A broken stream from the one client: the connection is closed, with one log line.
    await s.dc.disconnectRequest({ terminateDebuggee: false });
    s.dc.stopAdapter();
    const closed = [
      ['header line without a colon\r\n\r\n', /client detached: malformed header line/],
      ['Content-Length: 99999999999\r\n\r\n', /client detached: Content-Length 99999999999 is over the limit/],
      ['X'.repeat(70000), /client detached: message header longer than/],
      ['Content-Length: 12\r\nContent-Length: 12\r\n\r\n', /client detached: two Content-Length headers/],
    ];
    for (const [bytes, logged] of closed) {
      for (let i = 0; i < 100 && /client attached\n(?![^]*client detached)/.test(s.logText()); i++) await sleep(20);
      const socket = net.createConnection(s.port, '127.0.0.1');
      socket.on('error', () => {});
      socket.resume();  // reads on, so that the host's close is seen
      socket.write(bytes);
      await within(new Promise((resolve) => socket.on('close', resolve)), 5000, `the connection closed after ${bytes.slice(0, 40)}`);
      for (let i = 0; i < 100 && !logged.test(s.logText()); i++) await sleep(20);
      assert.match(s.logText(), logged);
    }
    assert.match(s.logText(), /refused a second client/);
    await sleep(200);
    await s.start();  // attaches again: the game still serves
  }
  const before = Number((await s.evaluate('game.count')).body.result);
  await s.expectEventually(`game.count > ${before}`, 'true');
  assert.ok(s.isRunning());
}));

test('a replayed crash report stops at its error, with its stack and locals', async () => {
  const { Session } = require('./harness');
  const cp = require('child_process');
  const crashing = [
    'local passes = 0',
    'function UI_Loop(ms)',
    '  passes = passes + 1',
    '  local lantern = "broken"',
    '  if passes == 3 then error("the lantern broke: " .. lantern) end',
    'end',
    'function render() end',
  ].join('\n') + '\n';
  const s = new Session();
  fs.writeFileSync(s.stage, crashing);
  // The player's run: it crashes, and the dump holds the recording of its passes.
  const state = require('path').join(s.dir, 'state');
  const run = cp.spawnSync(process.env.HOLLOWAY_HOST, [], { cwd: s.dir, encoding: 'utf8',
    env: { ...process.env, XDG_STATE_HOME: state, TMPDIR: s.dir }, timeout: 60000 });
  // The reporter (started by the crash path) writes the report the player would send.
  const crashes = require('path').join(state, 'holloway', 'crashes');
  let report = null;
  for (let i = 0; i < 200 && !report; i++) {
    const files = fs.existsSync(crashes) ? fs.readdirSync(crashes).filter((f) => f.endsWith('.txt')) : [];
    if (files.length) report = require('path').join(crashes, files[0]);
    else await sleep(50);
  }
  assert.ok(report, 'no crash report written:\n' + run.stderr.slice(-2000));
  const dump = [null, report];
  // The developer's: the same passes replayed, under the debugger.
  process.env.XDG_STATE_HOME = state;  // the replay's own crash, after the stop, reports there too
  await withHost(async (d) => {
    await d.configure();
    const { event, frames } = await d.stopped('exception');
    assert.strictEqual(frames[0].line, 5);
    assert.match(event.text, /the lantern broke: broken/);
    const locals = await d.scope(frames[0].id);
    assert.strictEqual(locals.lantern.value, '"broken"');
    assert.strictEqual((await d.scope(frames[0].id, 'Upvalues')).passes.value, '3');
  }, [`--replay=${dump[1]}`, '--noreport', '--debug_wait'], (d) => fs.writeFileSync(d.stage, crashing), false);
  fs.rmSync(s.dir, { recursive: true, force: true });
});
