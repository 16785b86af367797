// The results page of a short demo run, opened in headless Chromium: every
// job's pictures load, the depth-error plot's legends keep their lines'
// colours and its axes their units, the timeline's key shows every colour
// the timeline uses, the 3D view draws a cloud (its canvas is not blank)
// and turns when dragged, and the page's console shows no error.
//
//   node page_test.mjs RUN_SCRIPT BUILD_DIR PAGE_PACKAGE_DIR
//
// Chromium is the one on PATH (Debian's chromium); playwright-core, from
// PAGE_PACKAGE_DIR/node_modules, only drives it. The demo runs on typed
// commands until the control component has judged two jobs completed, with
// a 15 s time-out per wait, so the speed of the machine decides nothing.
// Exit status 0 passed, 1 failed, 77 skipped (no chromium or playwright-core).
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [runScript, buildDir, packageDir] = process.argv.slice(2);
const SKIP = 77;
const RUN_LIMIT_MS = 90000;
const BACKGROUND = [0x14, 0x18, 0x1c];  // the 3D view's clear colour

function fail(message) {
  console.error('FAILED: ' + message);
  process.exitCode = 1;
}

function findChromium() {
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

// Runs the demo until the control component has written awaited count
// times, then types "end"; resolves once the run has ended.
function runDemo(out, awaited, count) {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', [runScript, buildDir,
      '-o', 'Demo.CommandConsole.console.script:',
      '-o', 'Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate:2'], {
      env: { ...process.env, DEMO_OUT: out }, detached: true, stdio: ['pipe', 'pipe', 'pipe'],
    });
    let seen = 0, pending = '', stderr = '';
    const timer = setTimeout(() => {
      process.kill(-child.pid, 'SIGKILL');
      reject(new Error('the demo did not end within ' + RUN_LIMIT_MS / 1000 + ' s; ' + stderr.slice(-2000)));
    }, RUN_LIMIT_MS);
    child.stdout.on('data', (chunk) => {
      pending += chunk;
      let eol;
      while ((eol = pending.indexOf('\n')) >= 0) {
        if (pending.slice(0, eol) === awaited && ++seen === count) {
          child.stdin.end('end\n');
        }
        pending = pending.slice(eol + 1);
      }
    });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0 || seen < count) {
        reject(new Error('the demo ended with status ' + code + ' after ' + seen + ' of ' + count + ' "' + awaited + '"; ' + stderr.slice(-2000)));
      } else {
        resolve();
      }
    });
    child.stdin.write('capture\nplay\n');
  });
}

// Share of the canvas's pixels that differ clearly from the background, and
// a short fingerprint of the picture, from a screenshot decoded in the page.
async function canvasPicture(page, canvas) {
  const png = (await canvas.screenshot()).toString('base64');
  return page.evaluate(async ([b64, bg]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, c.width, c.height).data;
    let drawn = 0, sum = 0;
    for (let i = 0; i < px.length; i += 4) {
      const d = Math.abs(px[i] - bg[0]) + Math.abs(px[i + 1] - bg[1]) + Math.abs(px[i + 2] - bg[2]);
      drawn += d > 40 ? 1 : 0;
      sum = (sum * 31 + px[i] + 7 * px[i + 1] + 13 * px[i + 2]) % 1000000007;
    }
    return { drawn: drawn / (px.length / 4), sum };
  }, [png, BACKGROUND]);
}

async function waitFor(what, probe, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error(what + ' within ' + limitMs / 1000 + ' s');
    }
    await new Promise((r) => setTimeout(r, 250));
  }
}

async function main() {
  const executablePath = findChromium();
  let chromium;
  try {
    chromium = createRequire(path.resolve(packageDir, 'package.json'))('playwright-core').chromium;
  } catch {
    chromium = null;
  }
  if (!executablePath || !chromium) {
    console.log('skipped: ' + (!executablePath ? 'no chromium on PATH' : 'no playwright-core in ' + packageDir) + ' (tools/setup.sh installs both)');
    process.exitCode = SKIP;
    return;
  }

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-page-'));
  const out = path.join(work, 'out');
  await runDemo(out, '3D images creation completion!!!', 2);
  const jobs = fs.readdirSync(out).filter((n) => /^job-\d+$/.test(n)).sort();
  if (jobs.length < 2) {
    throw new Error('the run left ' + jobs.length + ' job folders');
  }

  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await chromium.launch({ executablePath, headless: true, args });
  try {
    const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
    page.on('pageerror', (e) => errors.push('page: ' + e.message));
    page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));
    await page.goto('file://' + path.join(out, 'index.html'), { waitUntil: 'load' });

    // Every job has a card; every picture of every card loads.
    const cards = await page.locator('article.job').count();
    if (cards !== jobs.length) {
      fail(cards + ' job cards for ' + jobs.length + ' job folders');
    }
    await waitFor('every picture loaded', () => page.evaluate(() => [...document.images].every((i) => i.complete)), 20000);
    const pictures = await page.evaluate(() => [...document.images].map((i) => [i.getAttribute('src'), i.naturalWidth]));
    if (pictures.length < 3 * jobs.length) {
      fail(pictures.length + ' pictures for ' + jobs.length + ' jobs');
    }
    for (const [src, width] of pictures) {
      if (!(width > 0)) {
        fail('picture ' + src + ' did not load');
      }
    }
    const summary = await page.locator('#summary').innerText();
    if (!/judged completed/.test(summary)) {
      fail('the summary lacks the judgements: ' + summary);
    }
    if (await page.locator('#timeline svg rect').count() === 0) {
      fail('the timeline is empty');
    }

    // The depth-error plot: each legend is drawn in its series' colour (not
    // the page's text colour), and the axes carry the units % and cm.
    const plot = await page.evaluate(() => {
      const lines = [...document.querySelectorAll('#error-plot polyline')].map((l) => getComputedStyle(l).stroke);
      const legends = [...document.querySelectorAll('#error-plot text.legend')].map((t) => [t.textContent, getComputedStyle(t).fill]);
      const labels = [...document.querySelectorAll('#error-plot text')].map((t) => t.textContent);
      return { lines, legends, labels };
    });
    if (plot.legends.length !== 2 || plot.lines.length !== 2) {
      fail('the depth-error plot has ' + plot.legends.length + ' legends for ' + plot.lines.length + ' lines');
    }
    plot.legends.forEach(([text, fill], i) => {
      if (fill !== plot.lines[i]) {
        fail('the legend "' + text + '" is drawn in ' + fill + ', its line in ' + plot.lines[i]);
      }
    });
    for (const unit of [' %', ' cm']) {
      if (!plot.labels.some((t) => /^\d/.test(t) && t.endsWith(unit))) {
        fail('no axis of the depth-error plot is labelled in' + unit);
      }
    }

    // The timeline's key names the four modes, and every colour the
    // timeline draws with has its entry there.
    const key = await page.evaluate(() => {
      const drawn = [...document.querySelectorAll('#timeline svg rect, #timeline svg path')].map((m) => getComputedStyle(m).fill);
      const entries = [...document.querySelectorAll('#timeline-key .key-item')].map((item) => {
        const mark = item.querySelector('.key-swatch, .key-mark');
        const style = getComputedStyle(mark);
        return [item.textContent, mark.classList.contains('key-mark') ? style.color : style.backgroundColor];
      });
      return { drawn: [...new Set(drawn)], entries };
    });
    for (const mode of ['camera mode', 'capture mode', 'cloud mode', 'stored data mode']) {
      if (!key.entries.some(([text]) => text === mode)) {
        fail('the timeline\'s key lacks "' + mode + '"');
      }
    }
    const keyed = new Set(key.entries.map(([, colour]) => colour));
    for (const colour of key.drawn) {
      if (!keyed.has(colour)) {
        fail('the timeline draws in ' + colour + ', which its key does not show');
      }
    }

    // The newest job's cloud is drawn, and turns when dragged.
    const canvas = page.locator('.viewer canvas').first();
    await canvas.waitFor({ timeout: 20000 });
    const before = await waitFor('a cloud drawn on the canvas', async () => {
      const p = await canvasPicture(page, canvas);
      return p.drawn > 0.05 ? p : null;
    }, 15000);
    const box = await canvas.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 150, box.y + box.height / 2 + 40, { steps: 8 });
    await page.mouse.up();
    const after = await canvasPicture(page, canvas);
    if (after.sum === before.sum) {
      fail('the 3D view did not turn when dragged');
    }
    if (after.drawn < 0.01) {
      fail('the 3D view is blank after turning');
    }
    console.log(jobs.length + ' jobs, ' + pictures.length + ' pictures; cloud covers ' +
      (100 * before.drawn).toFixed(0) + ' % of the canvas');
    for (const e of errors) {
      fail(e);
    }
  } finally {
    await browser.close();
  }
  if (!process.exitCode) {
    fs.rmSync(work, { recursive: true, force: true });
  } else {
    console.error('results kept in ' + out);
  }
}

main().catch((e) => {
  fail(e.message);
});
