// The web page in headless Chromium, served from the built folder on a loopback port:
// the held frame is the desktop program's frame, pixel for pixel through the page's DAC, and
// each scaling places it as the window does; Escape or the End button gives way to the text
// screen, even after a flood of keys, while loading, or on a phone; the URL's options act as
// the desktop's do, and absurd URLs are bad values; a page that cannot start says so; and
// the running page leaves the processor mostly idle and the page's globals alone.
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

// Opens the page with the URL's query in a context of its own (a viewport, or other context
// options); `problems` collects console errors and failed loads. `prepare(page)` runs before
// the page loads.
async function open(query, options = { width: 1000, height: 600 }, prepare = async () => {}) {
    const settings = 'width' in options ? { viewport: options } : options;
    const page = await (await browser.newContext(settings)).newPage();
    page.problems = [];
    page.on('console', (message) => {
        if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => page.problems.push(`exception: ${error.message}`));
    page.on('requestfailed', (request) => page.problems.push(`failed: ${request.url()}`));
    page.on('response', (response) => {
        if (response.status() >= 400) page.problems.push(`${response.status()}: ${response.url()}`);
    });
    await prepare(page);
    await page.goto(`${origin}/${query}`);
    return page;
}

const closePage = (page) => page.context().close();

// The page as a visitor sees it: a screenshot's pixels, decoded by the browser.
async function screenPixels(page) {
    const png = (await page.screenshot()).toString('base64');
    const pixels = await page.evaluate(async (data) => {
        const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const rgba = context.getImageData(0, 0, image.width, image.height).data;
        let text = '';
        for (let i = 0; i < rgba.length; i += 0x8000) {
            text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
        }
        return { width: image.width, height: image.height, rgba: btoa(text) };
    }, png);
    return { ...pixels, rgba: Buffer.from(pixels.rgba, 'base64') };
}

// The picture's box on the page, and how the browser enlarges it.
const pictureBox = (page) => page.evaluate(() => {
    const picture = document.getElementById('picture');
    const box = picture.getBoundingClientRect();
    return { box: [box.left, box.top, box.width, box.height],
             rendering: getComputedStyle(picture).imageRendering };
});

// Waits until the buttons have faded away from over the picture.
const controlsFaded = (page) => page.waitForFunction(
    () => getComputedStyle(document.getElementById('controls')).opacity === '0', null, Wait);

const status = (page) => page.evaluate(() => ({ ...window.vornIntro, dac: null }));
// The text screen's rows, down to the last one with text.
const textRows = (page) => page.evaluate(() => Array.from(
    document.getElementById('text').children, (row) => row.textContent.trimEnd()));

test(`?hold=${HoldFrame} keeps the desktop's frame ${HoldFrame} on the canvas`, async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-web-'));
    const raw = path.join(work, 'frames.raw');
    execFileSync(desktopProgram, ['--headless', '--frames', String(HoldFrame), '--raw', raw]);
    const expected = fs.readFileSync(raw).subarray((HoldFrame - 1) * 64000);
    fs.rmSync(work, { recursive: true });

    const page = await open(`?hold=${HoldFrame}`);
    await page.waitForFunction(() => window.vornIntro.state === 'held', null, Wait);
    await page.waitForTimeout(200); // a frame after the held one would show by now
    await controlsFaded(page);
    const shown = await page.evaluate(() => ({
        dac: Array.from(window.vornIntro.dac),
        frames: window.vornIntro.framesShown,
    }));
    assert.equal(shown.frames, HoldFrame);
    // A 1000 x 600 window: 800 x 600 in the middle, pixels kept square-edged.
    const { box, rendering } = await pictureBox(page);
    assert.deepEqual(box, [100, 0, 800, 600]);
    assert.equal(rendering, 'pixelated');

    // Each frame pixel, at the centre of the block that shows it.
    const screen = await screenPixels(page);
    const eight = (v) => Math.floor((v * 255 + 31) / 63);
    let wrong = 0;
    let first = '';
    for (let pixel = 0; pixel < 64000; ++pixel) {
        const column = pixel % 320;
        const row = Math.floor(pixel / 320);
        const x = box[0] + Math.floor(((column + 0.5) * box[2]) / 320);
        const y = box[1] + Math.floor(((row + 0.5) * box[3]) / 200);
        const index = expected[pixel];
        const want = [0, 1, 2].map((c) => eight(shown.dac[index * 3 + c]));
        const at = (y * screen.width + x) * 4;
        const got = [...screen.rgba.subarray(at, at + 3)];
        if (want.some((v, c) => v !== got[c])) {
            if (wrong++ === 0) {
                first = `(${column}, ${row}): index ${index} should be ${want}, is ${got}`;
            }
        }
    }
    assert.equal(wrong, 0, `${wrong} pixels differ, the first at ${first}`);
    assert.deepEqual(page.problems, []);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    await closePage(page);
});

test('Escape gives way to the two credit lines, read as two lines and selectable', async () => {
    const page = await open('');
    await page.waitForFunction(() => window.vornIntro.framesShown >= 3, null, Wait);
    // Keys reach the intro without a click. A click on the picture changes nothing; the Full
    // screen button makes it full screen.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.mouse.click(500, 300);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    await page.getByRole('button', { name: 'Full screen' }).click();
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, Wait);
    await page.keyboard.press('A'); // other keys leave it running
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);

    const end = await status(page);
    assert.equal(end.exitCode, 0);
    const credit = desktopRows('--frames', '1');
    assert.deepEqual(await textRows(page), credit);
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
    // What a screen reader reads: the two lines, without the blank rows below them.
    const devtools = await page.context().newCDPSession(page);
    const { result } = await devtools.send('Runtime.evaluate', {
        expression: "document.getElementById('text')",
    });
    const { nodes } = await devtools.send('Accessibility.queryAXTree', {
        objectId: result.objectId, role: 'StaticText',
    });
    assert.deepEqual(nodes.map((node) => node.name.value), credit);

    // A triple click selects the first line, as in any page of text.
    const line = await page.evaluate(() => {
        const box = document.getElementById('text').getBoundingClientRect();
        return { x: box.left + box.width / 4, y: box.top + box.height / 4 };
    });
    await page.mouse.click(line.x, line.y, { clickCount: 3 });
    const selected = await page.evaluate(() => getSelection().toString());
    assert.equal(selected.trim(), credit[0]);
    assert.deepEqual(page.problems, []);
    await closePage(page);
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
    await closePage(page);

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
    await closePage(page);
});

test('the URL options: frames=N, no-fpu, and one line for a bad value', async () => {
    let page = await open('?frames=3');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).framesShown, 3);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--frames', '1'));
    await closePage(page);

    page = await open('?no-fpu');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    const noFpu = await status(page);
    assert.deepEqual([noFpu.exitCode, noFpu.framesShown], [1, 0]);
    assert.deepEqual((await textRows(page)).slice(0, 2), desktopRows('--no-fpu'));
    await closePage(page);

    page = await open('?hold=ten');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).exitCode, 2);
    const rows = (await textRows(page)).filter((row) => row !== '');
    assert.deepEqual(rows, ["vorn-intro: hold needs a whole number of at least 1, not 'ten'"]);
    await closePage(page);
});

test('on a phone, the End button ends the intro; Full screen is a button too', async () => {
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    const page = await open('', phone);
    await page.waitForFunction(() => window.vornIntro.framesShown >= 3, null, Wait);
    const hint = await page.locator('#hint').textContent();
    assert.match(hint, /Tap End/);
    const full = page.getByRole('button', { name: /full screen/i });
    assert.ok(await full.isVisible(), 'the Full screen button is shown');
    const picture = page.getByRole('img', { name: /VorN QuELtA BBS/ });
    assert.ok(await picture.isVisible(), 'the picture is an image with a text alternative');

    await page.getByRole('button', { name: /End|Escape/ }).tap();
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    assert.equal((await status(page)).exitCode, 0);
    assert.deepEqual(await textRows(page), desktopRows('--frames', '1'));
    assert.deepEqual(page.problems, []);
    await closePage(page);
});

test('the loading notice shows until the first frame', async () => {
    let release;
    wasmGate = new Promise((resolve) => (release = resolve));
    let page;
    try {
        page = await open('');
        await page.waitForTimeout(300);
        assert.equal((await status(page)).state, 'loading');
        assert.ok(await page.locator('#loading').isVisible(), 'shown while loading');
    } finally {
        release();
        wasmGate = null;
    }
    await page.waitForFunction(() => window.vornIntro.framesShown >= 1, null, Wait);
    assert.equal(await page.locator('#loading').isVisible(), false);
    await closePage(page);
});

// Wherever the intro cannot start, the page says so and the state is "failed": a browser
// without WebAssembly, and a program that cannot be fetched.
const Failures = [
    ['no WebAssembly', (page) => page.addInitScript(() => delete window.WebAssembly),
     /no WebAssembly/],
    ['no vorn-intro.wasm', (page) => page.route('**/vorn-intro.wasm', (r) => r.fulfill({ status: 404 })),
     /could not be loaded/],
    ['no vorn-intro.js', (page) => page.route('**/vorn-intro.js', (r) => r.fulfill({ status: 404 })),
     /could not be loaded/],
];

test('a page that cannot start shows a message and state "failed"', async () => {
    for (const [name, prepare, message] of Failures) {
        const page = await open('', { width: 1000, height: 600 }, prepare);
        await page.waitForFunction(() => window.vornIntro?.state !== 'loading', null, Wait);
        assert.equal((await status(page)).state, 'failed', name);
        assert.match(await page.locator('#message').textContent(), message, name);
        assert.ok(await page.locator('#message').isVisible(), name);
        assert.equal(await page.locator('#loading').isVisible(), false, name);
        await closePage(page);
    }

    // With JavaScript off, the <noscript> text instead of a notice that never goes.
    const page = await open('', { javaScriptEnabled: false });
    const noScript = page.locator('#no-script');
    assert.ok(await noScript.isVisible());
    assert.match(await noScript.textContent(), /needs JavaScript/);
    assert.equal(await page.locator('#loading').isVisible(), false);
    await closePage(page);
});

// Where each scaling puts the picture in a 1000 x 600 page, and how the browser enlarges the
// bitmap: the picture module's placement, as for a window of that size.
const Scalings = [
    ['', [100, 0, 800, 600], 'pixelated'],
    ['scaling=nearest', [100, 0, 800, 600], 'pixelated'],
    ['scaling=integer', [20, 0, 960, 600], 'pixelated'], // 3 x 3 blocks
    ['scaling=sharp', [100, 0, 800, 600], 'auto'],       // 2 x 2 blocks, then filtered
];

test('scaling=sharp|integer|nearest places the picture as the window does', async () => {
    for (const [query, box, rendering] of Scalings) {
        const page = await open(`?hold=${HoldFrame}&${query}`);
        await page.waitForFunction(() => window.vornIntro.state === 'held', null, Wait);
        assert.deepEqual(await pictureBox(page), { box, rendering }, query);
        if (query === 'scaling=integer') {
            // Every frame pixel is a whole 3 x 3 block of one colour on the screen.
            await controlsFaded(page);
            const screen = await screenPixels(page);
            let uneven = 0;
            for (let y = 0; y < 600; ++y) {
                for (let x = 20; x < 980; ++x) {
                    const corner = ((y - (y % 3)) * screen.width + x - ((x - 20) % 3)) * 4;
                    const at = (y * screen.width + x) * 4;
                    if (screen.rgba.compare(screen.rgba, corner, corner + 3, at, at + 3) !== 0) {
                        ++uneven;
                    }
                }
            }
            assert.equal(uneven, 0, `${uneven} screen pixels differ from their block's`);
        }
        await closePage(page);
    }

    // A held frame is placed again when the window changes its size, and still held.
    const page = await open(`?hold=${HoldFrame}`);
    await page.waitForFunction(() => window.vornIntro.state === 'held', null, Wait);
    await page.setViewportSize({ width: 600, height: 600 });
    await page.waitForFunction(
        () => document.getElementById('picture').getBoundingClientRect().width === 600, null, Wait);
    assert.deepEqual((await pictureBox(page)).box, [0, 75, 600, 450]);
    assert.deepEqual([(await status(page)).state, (await status(page)).framesShown],
                     ['held', HoldFrame]);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vornIntro.state === 'ended', null, Wait);
    await closePage(page);
});

test('the page is three files of at most 100 KB together', () => {
    const files = ['index.html', 'vorn-intro.js', 'vorn-intro.wasm'];
    const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(webDir, file)).size, 0);
    assert.ok(bytes <= 100_000, `${bytes} bytes`);
});

test('the page adds at most two globals', async () => {
    const names = (page) => page.evaluate(() => Object.getOwnPropertyNames(window));
    const blank = await open('blank.html', { width: 1000, height: 600 }, (page) => page.route(
        '**/blank.html', (r) => r.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html>' })));
    const before = new Set(await names(blank));
    await closePage(blank);
    const page = await open('');
    await page.waitForFunction(() => window.vornIntro.framesShown >= 3, null, Wait);
    const added = (await names(page)).filter((name) => !before.has(name));
    assert.ok(added.length <= 2, `added: ${added.join(', ')}`);
    assert.ok(added.includes('vornIntro'));
    await closePage(page);
});

// Absurd URLs are bad values like any other: one line on the text screen, code 2, and
// nothing else (no trap in the program, no page stuck on "loading").
const AbsurdUrls = [
    ['frames=5%00', "frames needs a whole number of at least 1, not '5?'"],
    ['frames=5%20', "frames needs a whole number of at least 1, not '5 '"],
    ['hold=7%0D%0A', "hold needs a whole number of at least 1, not '7??'"],
    ['frames=5junk%FF', "frames needs a whole number of at least 1, not '5junk?'"],
    ['no-fpu=%00', "no-fpu takes no value, not '?'"],
    ['scaling=big', "scaling needs sharp, integer or nearest, not 'big'"],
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
        await closePage(page);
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
    await closePage(page);
});
