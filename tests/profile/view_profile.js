#!/usr/bin/env node
// Opens a profile in the speedscope viewer in headless Chromium and takes a screenshot of it:
//   view_profile.js PROFILE SCREENSHOT EXPECTED_NAME...
// A local web server (loopback only) serves the viewer and the file; the page must load the profile
// without an import error, show its name, and list each EXPECTED name in its sandwich view's table.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const [profile, screenshot, ...expected] = process.argv.slice(2);
const viewer = path.join(__dirname, 'node_modules', 'speedscope', 'dist', 'release');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.png': 'image/png', '.woff2': 'font/woff2', '.json': 'application/json' };

function serve(request, response) {
  const url = decodeURIComponent(request.url.split('?')[0]);
  const file = url === '/profile' ? profile : path.join(viewer, path.normalize(url).replace(/^(\.\.[/\\])+/, ''));
  if (!file.startsWith(viewer) && file !== profile) { response.writeHead(403); response.end(); return; }
  fs.readFile(file, (error, data) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(data);
  });
}

async function main() {
  const server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const userData = fs.mkdtempSync(path.join(require('os').tmpdir(), 'holloway-chromium-'));
  // A fresh profile folder (--user-data-dir) for every run.
  const browser = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--enable-unsafe-swiftshader'],
  });
  let status = 0;
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('dialog', async (dialog) => { problems.push(`dialog: ${dialog.message()}`); await dialog.dismiss(); });
    const title = path.basename(profile);
    const url = `http://127.0.0.1:${port}/index.html#profileURL=${encodeURIComponent(`http://127.0.0.1:${port}/profile`)}` +
                `&title=${encodeURIComponent(title)}`;
    await page.goto(url);
    // Loaded: the toolbar's view buttons and the profile's name appear; an import error shows a message.
    await page.waitForFunction(() => /Left Heavy/.test(document.body.innerText) ||
      /Unrecognized format|Something went wrong|Failed to load/.test(document.body.innerText), null, { timeout: 60000 });
    // SPEEDSCOPE_VIEW=2 (left heavy) or 3 (sandwich) takes the picture of that view (for the docs).
    if (process.env.SPEEDSCOPE_VIEW) await page.keyboard.press(process.env.SPEEDSCOPE_VIEW);
    await page.waitForTimeout(1500);  // the flame graph draws
    await page.screenshot({ path: screenshot });
    const text = await page.evaluate(() => document.body.innerText);
    for (const bad of ['Unrecognized format', 'Something went wrong', 'Failed to load', 'Drag and drop']) {
      if (text.includes(bad)) problems.push(`the viewer says: ${bad}`);
    }
    if (!text.includes(title)) problems.push(`the viewer does not show the profile's name ${title}`);
    // The flame graph's names are drawn on a canvas; the sandwich view lists every name in a table.
    await page.keyboard.press('3');  // the viewer's key for the sandwich view
    await page.waitForTimeout(500);
    const table = await page.evaluate(() => document.body.innerText);
    for (const name of expected) {
      if (!table.split('\n').some((line) => line.trim() === name)) problems.push(`the viewer lists no frame named ${name}`);
    }
    if (problems.length) {
      for (const problem of problems) console.error(`FAIL: ${problem}`);
      status = 1;
    } else {
      console.log(`${profile}: loaded in speedscope; screenshot ${screenshot}`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(userData, { recursive: true, force: true });
  }
  process.exit(status);
}

main().catch((error) => { console.error(`FAIL: ${error.stack || error}`); process.exit(1); });
