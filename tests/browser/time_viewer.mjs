// How long the trace viewer takes to open a trace and to move between its
// steps, in Debian's headless chromium: node time_viewer.mjs <trace dir> [presses]
import puppeteer from "puppeteer-core";
import path from "node:path";
import { pathToFileURL } from "node:url";

const directory = path.resolve(process.argv[2]);
const presses = Number(process.argv[3] ?? 200);
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
try {
  const page = await browser.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.setViewport({ width: 1280, height: 860 });
  const opened = performance.now();
  await page.goto(pathToFileURL(path.join(directory, "index.html")).href);
  await page.waitForSelector("body[data-ready]");
  const openMs = performance.now() - opened;
  const steps = await page.$$eval(".row", (rows) => rows.length);
  await page.focus("#steps");
  const moved = performance.now();
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press("ArrowDown");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  }
  const perPress = (performance.now() - moved) / presses;
  // The page's own share: the selection moved and laid out, without the
  // round trips of the driver.
  const perSelect = await page.evaluate((count) => {
    const started = performance.now();
    for (let i = 0; i < count; i++) {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: i % 2 ? "ArrowUp" : "ArrowDown" }));
      void document.body.offsetHeight;
    }
    return (performance.now() - started) / count;
  }, presses);
  console.log(JSON.stringify({ steps, openMs: Math.round(openMs), perPressMs: Number(perPress.toFixed(1)), perSelectMs: Number(perSelect.toFixed(2)), errors }));
} finally {
  await browser.close();
}
