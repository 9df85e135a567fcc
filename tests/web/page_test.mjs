// The web page in headless Chromium, served from the built folder on a loopback port:
// the held frame is the desktop program's frame, pixel for pixel through the page's DAC;
// Escape gives way to the text screen, even after a flood of keys or while loading; the
// URL's options act as the desktop's do, and absurd URLs are bad values; and the running
// page leaves the processor mostly idle.
//
// Usage: node page_test.mjs WEB_DIR DESKTOP_PROGRAM
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

const [webDir, desktopProgram] = process.argv.slice(2);
const HoldFrame = 120;
const Wait = { timeout: 20_000, polling: 50 };

let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    console.error('page_test: playwright-core is missing; `make test` installs it with npm ci');
    process.exit(1);
}
if (!fs.existsSync(path.join(webDir ?? '', 'index.html'))) {
    console.error(`page_test: no page in '${webDir}'; build it with make web`);
    process.exit(1);
}

// The desktop program's console bytes for the given options, as text-screen rows.
function desktopRows(...options) {
    const run = spawnSync(desktopProgram, ['--headless', ...options], { encoding: 'latin1' });
    return run.stdout.split('\r\n');
}

const ContentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
let server;
let origin;
let browser;
// While set, a promise that the server waits for before it sends the program's .wasm file:
// the page stays "loading" until then.
let wasmGate = null;

before(async () => {
    // Room for the absurd URLs below: Chromium sends URLs of up to 2 MB.
    server = http.createServer({ maxHeaderSize: 4 << 20 }, (request, response) => {
        const name = new URL(request.url, 'http://loopback').pathname.replace(/\/$/, '/index.html');
        const file = path.join(webDir, path.normalize(name));
        const gate = path.extname(file) === '.wasm' && wasmGate ? wasmGate : Promise.resolve();
        gate.then(() => fs.readFile(file, (error, body) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            const type = ContentTypes[path.extname(file)] ?? 'application/octet-stream';
            response.writeHead(200, { 'Content-Type': type }).end(body);
        }));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await chromium.launch({
        executablePath: '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
        timeout: 30_000,
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// Opens the page with the URL's query; `problems` collects console errors and failed loads.
async function open(query, viewport = { width: 1000, height: 600 }) {
    const page = await browser.newPage({ viewport });
    page.problems = [];
    page.on('console', (message) => {
        if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => page.problems.push(`exception: ${error.message}`));
    page.on('requestfailed', (request) => page.problems.push(`failed: ${request.url()}`));
    page.on('response', (response) => {
        if (response.status() >= 400) page.problems.push(`${response.status()}: ${response.url()}`);
    });
    await page.goto(`${origin}/${query}`);
    return page;
}

const status = (page) => page.evaluate(() => ({ ...window.vornIntro, dac: null }));
const textRows = (page) =>
    page.evaluate(() => document.getElementById('text').textContent.split('\n'))
        .then((rows) => rows.map((row) => row.trimEnd()));

test(`?hold=${HoldFrame} keeps the desktop's frame ${HoldFrame} on the canvas`, async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-web-'));
    const raw = path.join(work, 'frames.raw');
    execFileSync(desktopProgram, ['--headless', '--frames', String(HoldFrame), '--raw', raw]);
    const expected = fs.readFileSync(raw).subarray((HoldFrame - 1) * 64000);
    fs.rmSync(work, { recursive: true });

    const page = await open(`?hold=${HoldFrame}`);
    await page.waitForFunction(() => window.vornIntro.state === 'held', null, Wait);
    await page.waitForTimeout(200); // a frame after the held one would show by now
    const shown = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
        const box = canvas.getBoundingClientRect();
        return {
            rgba: Array.from(rgba),
            dac: Array.from(window.vornIntro.dac),
            frames: window.vornIntro.framesShown,
            box: [box.left, box.top, box.width, box.height],
            rendering: getComputedStyle(canvas).imageRendering,
        };
    });
    assert.equal(shown.frames, HoldFrame);
    // A 1000 x 600 window: 800 x 600 in the middle, pixels kept square-edged.
    assert.deepEqual(shown.box, [100, 0, 800, 600]);
    assert.equal(shown.rendering, 'pixelated');

    const eight = (v) => Math.floor((v * 255 + 31) / 63);
    let wrong = 0;
    let first = '';
    for (let pixel = 0; pixel < 64000; ++pixel) {
        const index = expected[pixel];
        const want = [0, 1, 2].map((c) => eight(shown.dac[index * 3 + c]));
        const got = shown.rgba.slice(pixel * 4, pixel * 4 + 3);
        if (want.some((v, c) => v !== got[c])) {
            if (wrong++ === 0) {
                first = `(${pixel % 320}, ${Math.floor(pixel / 320)}): index ${index} ` +
                        `should be ${want}, is ${got}`;
            }
        }
    }
    assert.equal(wrong, 0, `${wrong} pixels differ, the first at ${first}`);
    assert.deepEqual(page.problems, []);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    await page.close();
});

test('Escape gives way to the text screen with the two credit lines', async () => {
    const page = await open('');
    await page.waitForFunction(() => window.vornIntro.framesShown >= 3, null, Wait);
    await page.mouse.click(500, 300);
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, Wait);
    await page.keyboard.press('A'); // other keys leave it running
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);

    const end = await status(page);
    assert.equal(end.exitCode, 0);
    const rows = await textRows(page);
    assert.equal(rows.length, 25);
    assert.deepEqual(rows, [...desktopRows('--frames', '1'), ...Array(23).fill('')]);
    const look = await page.evaluate(() => {
        const text = document.getElementById('text');
        const style = getComputedStyle(text);
        return {
            pictureHidden: document.getElementById('picture').hidden,
            colours: [style.color, style.backgroundColor],
        };
    });
    assert.equal(look.pictureHidden, true);
    assert.deepEqual(look.colours, ['rgb(170, 170, 170)', 'rgb(0, 0, 0)']);
    assert.deepEqual(page.problems, []);
    await page.close();
});

test('Escape is never lost: after a flood of keys, and pressed while the page loads', async () => {
    // Hundreds of key presses and then Escape, all between two frames: the keyboard
    // controller's queue overflows, but Escape still ends the intro.
    let page = await open('');
    await page.waitForFunction(() => window.vornIntro.framesShown >= 3, null, Wait);
    await page.evaluate(() => {
        const key = (type, code) => document.dispatchEvent(new KeyboardEvent(type, { code }));
        for (let i = 0; i < 300; ++i) {
            key('keydown', 'KeyA');
            key('keyup', 'KeyA');
        }
        key('keydown', 'Escape');
        key('keyup', 'Escape');
        for (let i = 0; i < 300; ++i) {
            key('keydown', 'ArrowLeft'); // two bytes each, with the E0h prefix
            key('keyup', 'ArrowLeft');
        }
    });
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).exitCode, 0);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--frames', '1'));
    assert.deepEqual(page.problems, []);
    await page.close();

    // Escape while the program is still on its way: the intro shows its first frame and
    // ends.
    let release;
    wasmGate = new Promise((resolve) => (release = resolve));
    try {
        page = await open('');
        assert.equal((await status(page)).state, 'loading');
        await page.keyboard.press('Escape');
    } finally {
        release();
        wasmGate = null;
    }
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    const end = await status(page);
    assert.deepEqual([end.exitCode, end.framesShown], [0, 1]);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--frames', '1'));
    assert.deepEqual(page.problems, []);
    await page.close();
});

test('the URL options: frames=N, no-fpu, and one line for a bad value', async () => {
    let page = await open('?frames=3');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).framesShown, 3);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--frames', '1'));
    await page.close();

    page = await open('?no-fpu');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    const noFpu = await status(page);
    assert.deepEqual([noFpu.exitCode, noFpu.framesShown], [1, 0]);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--no-fpu'));
    await page.close();

    page = await open('?hold=ten');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).exitCode, 2);
    const rows = (await textRows(page)).filter((row) => row !== '');
    assert.deepEqual(rows, ["vorn-intro: hold needs a whole number of at least 1, not 'ten'"]);
    await page.close();
});

// Absurd URLs are bad values like any other: one line on the text screen, code 2, and
// nothing else (no trap in the program, no page stuck on "loading").
const AbsurdUrls = [
    ['frames=5%00', "frames needs a whole number of at least 1, not '5?'"],
    ['frames=5%20', "frames needs a whole number of at least 1, not '5 '"],
    ['hold=7%0D%0A', "hold needs a whole number of at least 1, not '7??'"],
    ['frames=5junk%FF', "frames needs a whole number of at least 1, not '5junk?'"],
    ['no-fpu=%00', "no-fpu takes no value, not '?'"],
    [`frames=${'1'.repeat(19)}`, "frames needs a whole number of at least 1, not '111111111111...'"],
    [`frames=${'9'.repeat(100_000)}`, 'an option in the URL is longer than 256 characters'],
    [`x=${'%00'.repeat(1000)}`, 'an option in the URL is longer than 256 characters'],
    ['x&'.repeat(300_000), 'the URL has more than 64 options'],
    [`frames=3&${'a=1&'.repeat(200_000)}`, 'the URL has more than 64 options'],
];

test('an absurd URL is a bad value: one line and code 2', async () => {
    for (const [query, error] of AbsurdUrls) {
        const name = query.length > 40 ? `${query.slice(0, 40)}... (${query.length})` : query;
        const page = await open(`?${query}`);
        await page.waitForFunction(() => window.vornIntro.state !== 'loading', null, Wait);
        // A program that was started would end after the first lines; give it the time.
        await page.waitForTimeout(100);
        const end = await status(page);
        assert.deepEqual([end.state, end.exitCode, end.framesShown], ['ended', 2, 0], name);
        const rows = (await textRows(page)).filter((row) => row !== '');
        assert.deepEqual(rows, [`vorn-intro: ${error}`], name);
        assert.deepEqual(page.problems, [`console: vorn-intro: ${error}`], name);
        await page.close();
    }
});

test('the running page leaves the processor mostly idle', async () => {
    const page = await open('', { width: 1280, height: 960 });
    await page.waitForFunction(() => window.vornIntro.framesShown >= 10, null, Wait);
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Performance.enable');
    const metrics = async () => {
        const { metrics } = await devtools.send('Performance.getMetrics');
        return Object.fromEntries(metrics.map((metric) => [metric.name, metric.value]));
    };
    const start = { ...(await metrics()), frames: (await status(page)).framesShown };
    await page.waitForTimeout(3000);
    const end = { ...(await metrics()), frames: (await status(page)).framesShown };

    const seconds = end.Timestamp - start.Timestamp;
    const busy = (end.TaskDuration - start.TaskDuration) / seconds;
    const rate = (end.frames - start.frames) / seconds;
    console.log(`# page busy ${(busy * 100).toFixed(1)}% of a core at ${rate.toFixed(1)} frames/s`);
    assert.ok(end.frames - start.frames >= 60, 'the intro kept running while measured');
    assert.ok(busy < 0.5, `the page kept ${(busy * 100).toFixed(0)}% of a core busy`);
    await page.close();
});
