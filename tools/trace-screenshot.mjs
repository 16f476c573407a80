// The picture of docs/testing.md's profiler section: a trace of vireo-sim --profile opened in
// the trace viewer that the system's Chromium carries offline (the Performance panel of its
// bundled DevTools), zoomed on the trace's first frame, with one of the frame's list items
// selected so that the summary shows its name, time and arguments. The browser driver is the
// one the web check installs (web/test/node_modules, `./dev web-check`).
//   node tools/trace-screenshot.mjs TRACE.json OUT.png
// The viewer is driven by its mouse and keys and found by the colours of its bars, so a newer
// Chromium may need these steps adjusted, and a run that leaves the frame's start out of view
// is run again; the picture is checked by eye, not by a test.
import { chromium } from "../web/test/node_modules/playwright-core/index.mjs";
import zlib from "node:zlib";

const [trace, out] = process.argv.slice(2);
if (!trace || !out) {
  console.error("usage: node tools/trace-screenshot.mjs TRACE.json OUT.png");
  process.exit(2);
}
const width = 1280, height = 800;
const frameRow = 163, elementRow = 214;  // the frames' and the list items' bars, once expanded

// Row `y` of a PNG screenshot (8-bit RGB or RGBA): a function from x to [r, g, b].
function pngRow(png, y) {
  let i = 8, w = 0, colourType = 0;
  const data = [];
  while (i < png.length) {
    const length = png.readUInt32BE(i), type = png.toString("ascii", i + 4, i + 8);
    if (type === "IHDR") { w = png.readUInt32BE(i + 8); colourType = png[i + 17]; }
    if (type === "IDAT") data.push(png.subarray(i + 8, i + 8 + length));
    i += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data)), bpp = colourType === 6 ? 4 : 3, stride = w * bpp;
  let previous = Buffer.alloc(stride), line = previous;
  for (let r = 0; r <= y; ++r) {
    const filter = raw[r * (stride + 1)];
    line = Buffer.from(raw.subarray(r * (stride + 1) + 1, (r + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? line[x - bpp] : 0, b = previous[x], c = x >= bpp ? previous[x - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + p) & 255;
    }
    previous = line;
  }
  return (x) => [line[x * bpp], line[x * bpp + 1], line[x * bpp + 2]];
}

/// The coloured runs of row `y` (bars; the chart's white and grey are not), left of x 4 excepted
/// (the selection's bracket).
async function bars(page, y) {
  const px = pngRow(await page.screenshot(), y), runs = [];
  let start = -1;
  for (let x = 4; x <= width; ++x) {
    const [r, g, b] = x < width ? px(x) : [255, 255, 255];
    const coloured = Math.max(r, g, b) - Math.min(r, g, b) > 40;
    if (coloured && start < 0) start = x;
    if (!coloured && start >= 0) { runs.push([start, x]); start = -1; }
  }
  return runs;
}

const browser = await chromium.launch({ executablePath: process.env.VIREO_CHROMIUM || "/usr/bin/chromium",
                                        args: ["--no-sandbox"] });
try {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto("devtools://devtools/bundled/trace_app.html");
  await page.waitForTimeout(2500);
  await page.keyboard.press("Escape");  // "Debugging connection was closed": there is no page to debug
  await page.getByRole("tab", { name: "Performance" }).first().click({ force: true });
  await page.waitForTimeout(1000);
  await page.locator("input[type=file]").first().setInputFiles(trace);
  await page.waitForTimeout(5000);
  await page.mouse.click(width - 29, 77);  // the keyboard shortcuts' card
  await page.waitForTimeout(300);
  await page.mouse.click(16, 39);  // the sidebar
  await page.waitForTimeout(800);
  await page.mouse.click(10, 129);  // the process's track
  await page.waitForTimeout(500);
  await page.mouse.click(20, 145);  // its thread
  await page.waitForTimeout(800);
  // Towards the trace's start while its first frame is thinner than a pixel, then on that frame
  // as far as the viewer zooms.
  for (let i = 0; i < 12; ++i) {
    await page.mouse.move(1, 300);
    await page.mouse.wheel(0, -300);
    await page.waitForTimeout(200);
  }
  for (let step = 0; step < 40; ++step) {
    const frames = await bars(page, frameRow);
    if (frames.length === 0) {  // zoomed past it: back to the left
      await page.mouse.move(width / 2, 300);
      await page.keyboard.press("a");
      await page.waitForTimeout(200);
      continue;
    }
    const [left, right] = frames[0];
    if (right - left > width * 0.7) break;
    await page.mouse.move((left + right) / 2, 300);
    await page.keyboard.press("w");
    await page.waitForTimeout(250);
  }
  // Its start in sight: the view panned back to the left while the frame touches the chart's edge.
  for (let i = 0, last = -1; i < 30; ++i) {
    const frames = await bars(page, frameRow);
    if (frames.length === 0 || frames[0][0] >= 60 || frames[0][0] === last) break;
    last = frames[0][0];
    await page.mouse.move(width / 2, 300);
    await page.keyboard.press("a");
    await page.waitForTimeout(200);
  }
  // The widest list item selected: the summary shows it.
  const items = await bars(page, elementRow);
  if (items.length === 0) throw new Error("no element bars in the chart: the viewer's layout changed");
  const [l, r] = items.reduce((a, b) => (b[1] - b[0] > a[1] - a[0] ? b : a));
  await page.mouse.click((l + r) / 2, elementRow);
  await page.mouse.move(width - 100, 500);
  await page.waitForTimeout(500);
  await page.screenshot({ path: out });
  console.log(`trace-screenshot: ${out}`);
} finally {
  await browser.close();
}
