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

test('a conditional breakpoint stops once, with its condition true', () => withHost(async (s) => {
  const response = await s.configure([{ line: LINE.count, condition: 'n == 3' }]);
  const { frames } = await s.stopped('breakpoint');
  assert.strictEqual((await s.scope(frames[0].id)).n.value, '3');
  await s.dc.continueRequest({ threadId: 1 });
  await s.noStop(1000);
}));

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
  await s.dc.continueRequest({ threadId: 1 });
  const before = Number((await s.evaluate('game.count')).body.result);
  await s.expectEventually(`game.count > ${before}`, 'true');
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
