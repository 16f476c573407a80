// Figures for docs/web.md: the time to the first frame of each page on a link of a given speed
// (Chromium's network emulation), and the wall time per frame of a scripted run on the virtual
// clock, which is the program's own cost per frame (drawing, the console, the files).
//   node measure.mjs SITE_DIR [SCRIPT]   (the site served by tools/web/serve.py)
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const [site, scriptPath] = process.argv.slice(2);
const server = spawn("python3", [join(root, "tools/web/serve.py"), site, "0"], { stdio: ["ignore", "pipe", "inherit"] });
const base = await new Promise((r) => server.stdout.on("data", (d) => { const m = /http:\/\/\S+/.exec(String(d)); if (m) r(m[0]); }));
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const links = [["loopback", null], ["50 Mbit/s, 20 ms", [50, 20]], ["10 Mbit/s, 40 ms", [10, 40]]];
for (const name of ["index", "demo", "gallery", "hud"]) {
  for (const [label, link] of links) {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (link) {
      const cdp = await context.newCDPSession(page);
      await cdp.send("Network.enable");
      const bytes = (link[0] * 1e6) / 8;
      await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: link[1], downloadThroughput: bytes, uploadThroughput: bytes });
    }
    const args = name === "index" ? "?fresh=1" : "?fresh=1";
    const t0 = Date.now();
    await page.goto(`${base}${name}.html${args}`);
    // The menu starts hidden: its first frame is the one after the combination.
    if (name === "index") {
      await page.waitForFunction(() => window.vireo && vireo.message.includes("waits hidden"), null, { timeout: 60000 });
      const ready = Date.now() - t0;
      console.log(`${name.padEnd(8)} ${label.padEnd(18)} ready (hidden, waiting for the combination) ${ready} ms`);
    } else {
      await page.waitForFunction(() => window.vireo && vireo.firstFrameMs !== null, null, { timeout: 60000 });
      console.log(`${name.padEnd(8)} ${label.padEnd(18)} first frame ${Date.now() - t0} ms`);
    }
    await context.close();
  }
}
if (scriptPath) {
  const script = readFileSync(scriptPath);
  const page = await browser.newPage();
  await page.route("**/measure.script", (route) => route.fulfill({ body: script }));
  await page.goto(`${base}index.html?script=measure.script`);
  await page.waitForFunction(() => window.vireo && vireo.phase === "ended", null, { timeout: 120000 });
  const r = await page.evaluate(() => ({ frames: vireo.frames, ms: vireo.runMs, heap: vireo.heap }));
  console.log(`scripted run: ${r.frames} frames in ${r.ms.toFixed(0)} ms: ${(r.ms * 1000 / r.frames).toFixed(0)} µs a frame`);
}
await browser.close();
server.kill();
