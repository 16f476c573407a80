// The web check: serves a built site on 127.0.0.1 (tools/web/serve.py), drives its pages in the
// system's headless Chromium and fails on the first thing that is not as it should be:
//   - the tour (tests/web/tour.script) on the menu's page, through the loader cycle into the demo
//     and back: every frame it saves equals its golden in tests/golden/frames, bit for bit;
//   - the keyboard: F1 (the launch combination) opens the menu on the page, B (z) hides it; the
//     mouse as the touch screen: a click on the demo's entry starts it;
//   - the card: a change on the demo's page survives a reload, and "Reset card" undoes it;
//   - a program that fails at its start shows its fatal error on the page, and the loader stops
//     after three such starts in a row.
//   node check.mjs SITE_DIR [--break] [--shots DIR]
// --break serves the menu's card with one overlay renamed: the frames must then differ, and the
// check fails (CI runs it so to see that it can). --shots keeps the browser's frames and a
// screenshot of each page (the menu, the demo after a change, the fatal error, the HUD example).
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const args = process.argv.slice(2);
const site = args.find((a) => !a.startsWith("--") && args[args.indexOf(a) - 1] !== "--shots");
const broken = args.includes("--break");
const shotsDir = args.includes("--shots") ? resolve(args[args.indexOf("--shots") + 1]) : null;
if (!site) {
  console.error("usage: node check.mjs SITE_DIR [--break] [--shots DIR]");
  process.exit(2);
}
const goldens = join(root, "tests/golden/frames");
const tour = readFileSync(join(root, "tests/web/tour.script"));
let failures = 0;
const fail = (what) => { failures++; console.log(`FAILED ${what}`); };
const pass = (what) => console.log(`ok     ${what}`);

/// RGBA8 pixels of an 8-bit RGBA PNG without interlace (what the console and the goldens write).
function decodePng(bytes) {
  const buf = Buffer.from(bytes);
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error("not 8-bit RGBA without interlace");
    } else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat)), stride = width * 4, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0, b = y ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y ? out[(y - 1) * stride + x - 4] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, pixels: out };
}

function difference(expected, actual) {
  if (expected.width !== actual.width || expected.height !== actual.height)
    return `size ${actual.width} x ${actual.height} instead of ${expected.width} x ${expected.height}`;
  let count = 0, first = -1;
  for (let i = 0; i < expected.pixels.length; i += 4)
    if (expected.pixels.readUInt32LE(i) !== actual.pixels.readUInt32LE(i) && count++ === 0) first = i / 4;
  return count ? `${count} pixels differ, the first at (${first % expected.width}, ${Math.floor(first / expected.width)})` : "";
}

async function serve() {
  const server = spawn("python3", [join(root, "tools/web/serve.py"), site, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolveUrl, reject) => {
    server.stdout.on("data", (d) => { const m = /http:\/\/\S+/.exec(String(d)); if (m) resolveUrl(m[0]); });
    server.on("exit", (code) => reject(new Error(`serve.py ended with ${code}`)));
  });
  return { server, url };
}

async function openPage(browser, url, setup) {
  const page = await browser.newPage({ viewport: { width: 1320, height: 1100 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (setup) await setup(page);
  await page.goto(url);
  return { page, errors };
}

const finished = (page, timeout = 90000) =>
  page.waitForFunction(() => window.vireo && ["ended", "stopped"].includes(window.vireo.phase), null, { timeout });

async function checkTour(browser, base) {
  const { page, errors } = await openPage(browser, `${base}index.html?script=check/tour.script`, async (p) => {
    await p.route("**/check/tour.script", (route) => route.fulfill({ body: tour, contentType: "text/plain" }));
    if (broken) {
      await p.route("**/index.card.data", async (route) => {
        const response = await route.fetch();
        const body = Buffer.from(await response.body());
        body.write("Fan Contro1", body.indexOf("Fan Control"), "latin1");
        route.fulfill({ response, body });
      });
    }
  });
  const started = Date.now();
  await finished(page);
  const r = await page.evaluate(() => ({
    result: vireo.result, programs: vireo.programs, stderr: vireo.stderr, message: vireo.message,
    shots: Object.fromEntries(Object.entries(vireo.shots).map(([k, v]) => [k, Array.from(v)])),
  }));
  console.log(`       the tour ran ${r.programs.join(" -> ")} in ${Date.now() - started} ms`);
  if (errors.length) fail(`tour: errors on the page: ${errors.join("; ")}`);
  if (r.result.status !== 0) fail(`tour: status ${r.result.status} (${r.result.reason}): ${r.stderr.join(" | ")}`);
  const expected = [...tour.toString().matchAll(/^\s*shot\s+(\S+)/gm)].map((m) => m[1]);
  for (const name of expected) {
    if (!r.shots[name]) { fail(`tour: no frame ${name} was saved`); continue; }
    const bytes = Buffer.from(r.shots[name]);
    if (shotsDir) writeFileSync(join(shotsDir, name), bytes);
    const diff = difference(decodePng(readFileSync(join(goldens, name))), decodePng(bytes));
    if (diff) fail(`tour: ${name}: ${diff}`); else pass(`tour: ${name} equals its golden`);
  }
  await page.close();
}

async function checkKeyboard(browser, base) {
  const { page, errors } = await openPage(browser, `${base}index.html?fresh=1`);
  await page.waitForFunction(() => window.vireo && window.vireo.message.includes("waits hidden"), null, { timeout: 30000 });
  await page.click("#vireo-screen");
  // A key is held until the page shows its effect, as a person holds it, however slow the machine.
  const holdUntil = async (key, shown) => {
    await page.keyboard.down(key);
    const seen = await page.waitForFunction((s) => window.vireo.shown === s, shown, { timeout: 10000 })
      .then(() => true, () => false);
    await page.keyboard.up(key);
    return seen;
  };
  if (await holdUntil("F1", true)) pass("keyboard: F1 opens the menu"); else fail("keyboard: F1 did not open the menu");
  await page.waitForTimeout(500);
  if (shotsDir) await page.screenshot({ path: join(shotsDir, "page-menu.png") });
  if (await holdUntil("z", false)) pass("keyboard: B (z) hides it"); else fail("keyboard: B (z) did not hide the menu");
  // The mouse is the touch screen: a click on the demo's entry (framebuffer pixels 200, 353 on
  // the screen's 1280 x 720 grid, where the panel lies 1:1) starts the demo.
  await page.waitForTimeout(300);
  await holdUntil("F1", true);
  await page.waitForTimeout(500);
  const box = await page.locator("#vireo-screen").boundingBox();
  await page.mouse.move(box.x + (200 * box.width) / 1280, box.y + (353 * box.height) / 720);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.up();
  const started = await page.waitForFunction(() => window.vireo.programs.includes("vireo-demo") && window.vireo.shown,
                                             null, { timeout: 15000 }).then(() => true, () => false);
  if (started) pass("mouse: a click on the demo's entry starts it through the loader");
  else fail(`mouse: the click did not start the demo (${await page.evaluate(() => window.vireo.programs.join(" -> "))})`);
  if (errors.length) fail(`keyboard: errors on the page: ${errors.join("; ")}`);
  await page.close();
}

// The card: a value changed on the demo's page is still there after a reload, and "Reset card"
// brings the default back. The demo's swatch (framebuffer 55, 130) is teal while shown and the
// colour 0xF333 while hidden.
async function checkCard(browser, base) {
  const { page, errors } = await openPage(browser, `${base}demo.html?fresh=1`);
  const swatch = async () => {
    await page.waitForFunction(() => window.vireo && window.vireo.shown && window.vireo.lastFrame, null, { timeout: 30000 });
    await page.waitForTimeout(700);  // the fade-in
    return page.evaluate(() => window.vireo.lastFrame.words[130 * window.vireo.lastFrame.width + 55]);
  };
  const Hidden = 0xf333;
  const before = await swatch();
  await page.click("#vireo-screen", { position: { x: 900, y: 300 } });
  await page.keyboard.down("x");
  await page.waitForTimeout(150);
  await page.keyboard.up("x");
  await page.waitForTimeout(1500);  // the page saves the card every second
  const changed = await page.evaluate(() => window.vireo.lastFrame.words[130 * window.vireo.lastFrame.width + 55]);
  if (shotsDir) await page.screenshot({ path: join(shotsDir, "page-demo.png") });
  await page.goto(`${base}demo.html`);
  const reloaded = await swatch();
  await page.click("#vireo-reset");
  await page.waitForURL(/demo\.html/);
  const reset = await swatch();
  if (before !== Hidden && changed === Hidden && reloaded === Hidden) pass("card: the demo's change survives a reload");
  else fail(`card: the swatch read ${[before, changed, reloaded].map((v) => v.toString(16))} (shown, hidden, after the reload)`);
  if (reset === before) pass("card: Reset card brings the default back");
  else fail(`card: after Reset card the swatch reads ${reset.toString(16)}, not ${before.toString(16)}`);
  if (errors.length) fail(`card: errors on the page: ${errors.join("; ")}`);
  await page.close();
}

// With --shots only: the HUD example's page, once it shows.
async function shootHud(browser, base) {
  const { page } = await openPage(browser, `${base}hud.html?fresh=1`);
  await page.waitForFunction(() => window.vireo && window.vireo.shown && window.vireo.lastFrame, null, { timeout: 30000 });
  await page.waitForTimeout(1500);
  await page.screenshot({ path: join(shotsDir, "page-hud.png") });
  await page.close();
}

async function checkFatal(browser, base) {
  const { page } = await openPage(browser, `${base}index.html?fresh=1&fail=pl`);
  await finished(page, 60000);
  const text = await page.locator("#vireo-error").innerText();
  const r = await page.evaluate(() => ({ programs: vireo.programs, result: vireo.result }));
  if (shotsDir) await page.screenshot({ path: join(shotsDir, "page-fatal.png") });
  if (/fatal error: result 0x/.test(text)) pass("fatal: the page shows the fatal error");
  else fail(`fatal: the page shows no fatal error: ${JSON.stringify(text)}`);
  if (r.result && r.result.reason === "restart-guard" && r.programs.length === 3 && /failed 3 times in a row/.test(text))
    pass("fatal: the loader stopped after 3 failed starts");
  else fail(`fatal: the loader did not stop as it should: ${JSON.stringify(r)}`);
  await page.close();
}

const { server, url } = await serve();
const browser = await chromium.launch({ executablePath: process.env.VIREO_CHROMIUM || "/usr/bin/chromium",
                                        args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
try {
  if (shotsDir) mkdirSync(shotsDir, { recursive: true });
  await checkTour(browser, url);
  if (!broken) {
    await checkKeyboard(browser, url);
    await checkCard(browser, url);
    await checkFatal(browser, url);
    if (shotsDir) await shootHud(browser, url);
  }
} catch (e) {
  fail(String(e && e.stack || e));
} finally {
  await browser.close();
  server.kill();
}
console.log(failures ? `web check: ${failures} failed` : "web check: all passed");
process.exit(failures ? 1 : 0);
