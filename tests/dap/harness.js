// Runs the real host on a small test game and drives it with the Debug Adapter Protocol client of the
// VS Code debug adapter project, over one of the two transports (HOLLOWAY_DAP_TRANSPORT: "port" or
// "stdio"). The host binary is HOLLOWAY_HOST; DISPLAY is the test run's X server.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const cp = require('child_process');
const assert = require('assert');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const ROOT = path.resolve(__dirname, '..', '..');
const HOST = process.env.HOLLOWAY_HOST || path.join(ROOT, 'build', 'holloway');
const TRANSPORT = process.env.HOLLOWAY_DAP_TRANSPORT || 'port';
const STAGE = fs.readFileSync(path.join(__dirname, 'game_stage.lua'), 'utf8');

// Resolves with the promise's value, or fails after `ms` (the client has no timeouts on a socket).
function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Session {
  constructor() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'holloway-dap.'));
    fs.mkdirSync(path.join(this.dir, 'data'));
    fs.mkdirSync(path.join(this.dir, 'vantor'));
    fs.copyFileSync(path.join(ROOT, 'vantor', 'wrap.lua'), path.join(this.dir, 'vantor', 'wrap.lua'));
    const font = fs.existsSync(path.join(ROOT, 'vavoreze.ttf')) ? path.join(ROOT, 'vavoreze.ttf')
      : '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
    fs.copyFileSync(font, path.join(this.dir, 'vavoreze.ttf'));
    this.stage = path.join(this.dir, 'data', 'stage.lua');
    fs.writeFileSync(this.stage, STAGE);
    this.log = path.join(this.dir, 'stderr.log');
    this.outputs = [];
  }

  logText() { return fs.existsSync(this.log) ? fs.readFileSync(this.log, 'utf8') : ''; }

  // Starts the host with `args` and attaches the client; resolves once initialize has been answered.
  async start(args = []) {
    const flags = this.dev === false ? [...args] : ['--dev', ...args];
    if (TRANSPORT === 'stdio') {
      const script = path.join(this.dir, 'run.sh');
      const quoted = [HOST, '--dap', ...flags].map((a) => `'${a.replace(/'/g, "'\\''")}'`).join(' ');
      fs.writeFileSync(script, `cd '${this.dir}' && exec ${quoted} 2>'${this.log}'\n`);
      this.dc = new DebugClient('/bin/sh', script, 'holloway', { cwd: this.dir });
      this.dc.defaultTimeout = 10000;
      await this.dc.start();
      this.pid = this.dc._adapterProcess.pid;
    } else if (this.proc) {  // attaching again to the running host
      this.dc = new DebugClient('unused', 'unused', 'holloway');
      await this.dc.start(this.port);
    } else {
      const out = fs.openSync(this.log, 'w');
      this.proc = cp.spawn(HOST, ['--debug_port=0', ...flags], { cwd: this.dir, stdio: ['ignore', out, out] });
      this.pid = this.proc.pid;
      this.port = await this.waitForPort();
      this.dc = new DebugClient('unused', 'unused', 'holloway');
      await this.dc.start(this.port);
    }
    this.dc.on('output', (event) => this.outputs.push(event.body));
    // Every response, also to requests the client did not make (raw bytes a test wrote).
    this.responses = [];
    const dispatch = this.dc.dispatch;
    this.dc.dispatch = (body) => {
      try { const m = JSON.parse(body); if (m.type === 'response') this.responses.push(m); } catch (e) { /* the client's to report */ }
      dispatch.call(this.dc, body);
    };
    // Stops are queued as they come: one may arrive in the same read as the response before it.
    this.stops = [];
    this.dc.on('stopped', (event) => { this.stops.push(event); if (this.stopWaiter) this.stopWaiter(); });
    this.initialized = this.dc.waitForEvent('initialized', 10000);
    const response = await within(this.dc.initializeRequest({ adapterID: 'holloway', linesStartAt1: true,
      columnsStartAt1: true, pathFormat: 'path' }), 10000, 'initialize');
    this.capabilities = response.body;
    await within(this.initialized, 10000, 'the initialized event');
    return response;
  }

  async waitForPort() {
    for (let i = 0; i < 400; i++) {
      const match = /^debugger listening on 127\.0\.0\.1:(\d+)$/m.exec(this.logText());
      if (match) return Number(match[1]);
      if (this.proc.exitCode !== null) throw new Error('the host ended:\n' + this.logText());
      await sleep(25);
    }
    throw new Error('the host did not listen:\n' + this.logText());
  }

  // attach (or launch) and configurationDone, with breakpoints first as editors do.
  async configure(breakpoints = [], filters = ['uncaught']) {
    await within(this.dc.attachRequest({}), 10000, 'attach');
    if (breakpoints.length) await this.setBreakpoints(breakpoints);
    await within(this.dc.setExceptionBreakpointsRequest({ filters }), 10000, 'setExceptionBreakpoints');
    await within(this.dc.configurationDoneRequest(), 10000, 'configurationDone');
  }

  setBreakpoints(breakpoints) {
    return within(this.dc.setBreakpointsRequest({ source: { path: this.stage }, breakpoints }), 10000, 'setBreakpoints');
  }

  // Waits for the next stop; returns its event body and the top frames.
  async stopped(reason, ms = 15000) {
    if (!this.stops.length) {
      await within(new Promise((resolve) => { this.stopWaiter = resolve; }), ms, `a stop (${reason})`);
      this.stopWaiter = null;
    }
    const event = this.stops.shift();
    assert.strictEqual(event.body.reason, reason, `stopped for ${event.body.reason}, expected ${reason}: ${event.body.description}`);
    const trace = await within(this.dc.stackTraceRequest({ threadId: event.body.threadId }), 10000, 'stackTrace');
    return { event: event.body, frames: trace.body.stackFrames };
  }

  // No stop within `ms`.
  async noStop(ms) {
    await sleep(ms);
    assert.deepStrictEqual(this.stops.map((e) => e.body), [], 'stopped unexpectedly');
  }

  // The variables of a frame's scope by name, as {name: value}.
  async scope(frameId, name = 'Locals') {
    const scopes = await within(this.dc.scopesRequest({ frameId }), 10000, 'scopes');
    const scope = scopes.body.scopes.find((s) => s.name === name);
    assert.ok(scope, `no scope ${name}`);
    return this.variables(scope.variablesReference);
  }

  async variables(variablesReference, extra = {}) {
    const response = await within(this.dc.variablesRequest({ variablesReference, ...extra }), 10000, 'variables');
    const out = {};
    for (const v of response.body.variables) out[v.name] = v;
    return out;
  }

  evaluate(expression, frameId, context = 'repl') {
    const args = { expression, context };
    if (frameId !== undefined) args.frameId = frameId;
    return within(this.dc.evaluateRequest(args), 10000, `evaluate ${expression}`);
  }

  // Evaluates while running until `expected` comes back (the game reacts at its next frames).
  async expectEventually(expression, expected, ms = 5000) {
    let last;
    for (const until = Date.now() + ms; Date.now() < until;) {
      last = (await this.evaluate(expression)).body.result;
      if (last === expected) return;
      await sleep(50);
    }
    assert.strictEqual(last, expected, `${expression}`);
  }

  // Waits for a response (to any request) that `match` accepts.
  async response(match, ms = 5000) {
    for (const until = Date.now() + ms; Date.now() < until; await sleep(25)) {
      const found = this.responses.find(match);
      if (found) return found;
    }
    throw new Error('no such response; the last ones: ' + JSON.stringify(this.responses.slice(-3)));
  }

  isRunning() {
    try { process.kill(this.pid, 0); return true; } catch (e) { return false; }
  }

  async stop() {
    try { if (this.dc) await within(this.dc.disconnectRequest({ terminateDebuggee: true }), 3000, 'disconnect'); } catch (e) { /* gone */ }
    try { if (this.dc) this.dc.stopAdapter(); } catch (e) { /* gone */ }
    for (let i = 0; i < 100 && this.isRunning(); i++) await sleep(50);
    if (this.isRunning()) process.kill(this.pid, 'SIGKILL');
    if (!process.env.KEEP_E2E) fs.rmSync(this.dir, { recursive: true, force: true });
    else console.log(`kept ${this.dir}`);
  }
}

// Runs `body(session)` against a fresh host; the log is shown when it fails.
// `prepare(session)` may change the game first; `dev` false leaves development mode off.
async function withHost(body, args = [], prepare = null, dev = true) {
  const session = new Session();
  session.dev = dev;
  try {
    if (prepare) prepare(session);
    await session.start(args);
    await body(session);
  } catch (error) {
    error.message += `\n---- host log (${TRANSPORT}) ----\n` + session.logText().split('\n').slice(-40).join('\n');
    throw error;
  } finally {
    await session.stop();
  }
}

module.exports = { Session, withHost, within, sleep, TRANSPORT, HOST, ROOT };
