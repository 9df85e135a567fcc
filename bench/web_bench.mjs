// What the web page costs, beside js-dos showing the DOS build of the intro: the share of one
// processor core that headless Chromium's renderer and GPU processes use while the water is
// settled, in a 960 x 720 page, from their user and system times in /proc.
//
//   node web_bench.mjs WEB_DIR VORN.EXE [SECONDS]
//
// The page and js-dos (npm js-dos 8.4, its emulator files served from node_modules; nothing
// is fetched from elsewhere: any other request is refused and counted) run VORN.EXE at
// cycles=fixed 15000 in turns, three rounds each, every one in a fresh page in the same
// browser, measured for SECONDS (default 8) once the water has settled. It only prints: the
// machine may be busy with other work, so no figure fails it.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const [webDir, dosProgram, seconds = "8"] = process.argv.slice(2);
const Period = Number(seconds) * 1000;
const Rounds = 3;
const Viewport = { width: 960, height: 720 };
const jsDosDir = fileURLToPath(new URL('../node_modules/js-dos/dist/', import.meta.url));

let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    console.log('web bench: playwright-core is missing (make test installs it), skipped');
    process.exit(0);
}
for (const [file, what] of [[path.join(webDir ?? '', 'index.html'), 'make web'],
                            [dosProgram ?? '', 'make dos'],
                            [path.join(jsDosDir, 'js-dos.js'), 'npm ci']]) {
    if (!fs.existsSync(file)) {
        console.log(`web bench: ${file} is missing (${what} makes it), skipped`);
        process.exit(0);
    }
}

// js-dos in a page of its own: VORN.EXE on drive C, started from the configuration's
// autoexec, full page without js-dos's side bar.
const DosboxConf = `[sdl]
autolock=false
[cpu]
core=auto
cputype=386
cycles=fixed 15000
[mixer]
nosound=true
[autoexec]
mount c .
c:
VORN.EXE
`;
const JsDosPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/js-dos/js-dos.css">
<style>html, body, #dos { margin: 0; width: 100%; height: 100%; background: #000; }</style>
<script src="/js-dos/js-dos.js"></script></head>
<body><div id="dos"></div><script>
fetch('/VORN.EXE').then((response) => response.arrayBuffer()).then((exe) => {
    Dos(document.getElementById('dos'), {
        pathPrefix: '/js-dos/emulators/', dosboxConf: ${JSON.stringify(DosboxConf)},
        initFs: [{ path: 'VORN.EXE', contents: new Uint8Array(exe) }],
        autoStart: true, kiosk: true, noCloud: true, renderAspect: '4/3',
        imageRendering: 'pixelated', volume: 0,
    });
});
</script></body></html>`;

const ContentTypes = {
    '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.wasm': 'application/wasm', '.css': 'text/css',
};
const server = http.createServer((request, response) => {
    const name = path.normalize(new URL(request.url, 'http://loopback').pathname);
    let file;
    if (name === '/js-dos.html') {
        response.writeHead(200, { 'Content-Type': 'text/html' }).end(JsDosPage);
        return;
    } else if (name === '/VORN.EXE') {
        file = dosProgram;
    } else if (name.startsWith('/js-dos/')) {
        file = path.join(jsDosDir, name.slice('/js-dos/'.length));
    } else {
        file = path.join(webDir, name.replace(/\/$/, '/index.html'));
    }
    fs.readFile(file, (error, body) => {
        if (error) {
            response.writeHead(404).end();
            return;
        }
        const type = ContentTypes[path.extname(file)] ?? 'application/octet-stream';
        response.writeHead(200, { 'Content-Type': type }).end(body);
    });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browserServer = await chromium.launchServer({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    timeout: 30_000,
});
const browser = await chromium.connect(browserServer.wsEndpoint());
const TicksPerSecond = 100; // USER_HZ, as Linux reports times in /proc on every architecture
let refused = 0;

// The browser's processes that draw: its renderers and its GPU process (which composites the
// page even when it draws without a graphics card).
function drawingProcesses() {
    const root = String(browserServer.process().pid);
    const parents = new Map();
    const types = new Map();
    for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
            parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            const type = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1'));
            if (type) types.set(pid, type[1]);
        } catch {
            // the process has gone
        }
    }
    const underBrowser = (pid) => {
        for (let p = pid; p && p !== '0' && p !== '1'; p = parents.get(p)) if (p === root) return true;
        return false;
    };
    return [...types].filter(([pid, type]) => ['renderer', 'gpu-process'].includes(type) &&
                                              underBrowser(pid)).map(([pid]) => pid);
}

function ticks(pids) { // user plus system time, in clock ticks
    let total = 0;
    for (const pid of pids) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            total += Number(fields[11]) + Number(fields[12]);
        } catch {
            // the process has gone
        }
    }
    return total;
}

// Share of one core, in percent, over the period, with the page open.
async function measure(page) {
    const pids = drawingProcesses();
    const startTicks = ticks(pids);
    const start = process.hrtime.bigint();
    await page.waitForTimeout(Period);
    const used = (ticks(pids) - startTicks) / TicksPerSecond;
    return (100 * used) / (Number(process.hrtime.bigint() - start) / 1e9);
}

async function newPage() {
    const context = await browser.newContext({ viewport: Viewport });
    await context.route('**/*', (route) => {
        if (route.request().url().startsWith(origin)) return route.continue();
        ++refused;
        return route.abort();
    });
    return context.newPage();
}

// The page, once its water has settled (frame 175, 2.5 s in), and a second more; with the
// frames it showed a second meanwhile.
async function pageFigure() {
    const page = await newPage();
    try {
        await page.goto(`${origin}/`);
        await page.waitForFunction(() => window.vornIntro?.framesShown >= 245, null,
                                   { timeout: 30_000, polling: 100 });
        const frames = () => page.evaluate(() => window.vornIntro.framesShown);
        const first = await frames();
        const start = Date.now();
        const figure = await measure(page);
        return { figure, rate: ((await frames()) - first) / ((Date.now() - start) / 1000) };
    } catch (error) {
        console.log(`  the page: ${error.message.split('\n')[0]}`);
        return { figure: NaN, rate: NaN };
    } finally {
        await page.context().close();
    }
}

// js-dos, from when its canvas is up: the emulator starts, DOS boots and VORN.EXE settles.
async function jsDosFigure() {
    const page = await newPage();
    try {
        await page.goto(`${origin}/js-dos.html`);
        await page.waitForSelector('canvas', { timeout: 60_000 });
        await page.waitForTimeout(6000);
        return await measure(page);
    } catch (error) {
        console.log(`  js-dos: ${error.message.split('\n')[0]}`);
        return NaN;
    } finally {
        await page.context().close();
    }
}

const percent = (value) => (Number.isNaN(value) ? '-' : `${value.toFixed(2)} %`);
const range = (values) => `${percent(Math.min(...values))} to ${percent(Math.max(...values))}`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
    console.log(`Web bench: share of one core, Chromium's renderer and GPU processes, over ` +
                `${Period / 1000} s, 960x720, water settled (${os.cpus().length} cores)`);
    const page = [];
    const jsDos = [];
    const rates = [];
    for (let round = 0; round < Rounds; ++round) {
        const shown = await pageFigure();
        page.push(shown.figure);
        rates.push(shown.rate);
        jsDos.push(await jsDosFigure());
        console.log(`  round ${round + 1}: page ${percent(page[round])} at ` +
                    `${shown.rate.toFixed(1)} frames/s, js-dos ${percent(jsDos[round])}`);
    }
    console.log(`  ${'the page (default scaling, nearest)'.padEnd(42)} ${range(page)}`);
    console.log(`  ${'js-dos 8.4, VORN.EXE, cycles=fixed 15000'.padEnd(42)} ${range(jsDos)}`);
    console.log(`  page / js-dos (medians): ${(median(page) / median(jsDos)).toFixed(3)} ` +
                `(goal: at most 0.10)`);
    const files = ['index.html', 'vorn-intro.js', 'vorn-intro.wasm'].map(
        (file) => fs.readFileSync(path.join(webDir, file)));
    const bytes = files.reduce((sum, file) => sum + file.length, 0);
    const packed = files.reduce((sum, file) => sum + zlib.gzipSync(file, { level: 9 }).length, 0);
    console.log(`  the page's three files: ${bytes} bytes, ${packed} with gzip -9 ` +
                `(goal: at most 100,000)`);
    if (refused > 0) console.log(`  requests to other hosts refused: ${refused}`);
} finally {
    await browser.close();
    await browserServer.close();
    server.close();
}
