// Opens a trace directory's index.html from the file system in Debian's
// headless chromium and reports, as one JSON line on stdout, what the page
// shows: the steps listed, console errors, and for one chosen step where its
// press marker sits in the pixels of the screenshot on show.
//
//   node view_trace.mjs <trace dir> [--step N] [--picture out.png] [--chromium /usr/bin/chromium]
import puppeteer from "puppeteer-core";
import path from "node:path";
import { pathToFileURL } from "node:url";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const directory = path.resolve(args[0]);
const step = Number(option("--step", "0"));
const picture = option("--picture", "");
const chromium = option("--chromium", "/usr/bin/chromium");

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // Root in a container has no user namespaces for the sandbox; nothing but
  // the test's own files is opened.
  args: ["--no-sandbox"],
});
const report = { consoleErrors: [], pageErrors: [], failedRequests: [] };
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") report.consoleErrors.push(message.text());
  });
  page.on("pageerror", (error) => report.pageErrors.push(String(error)));
  page.on("requestfailed", (request) => report.failedRequests.push(request.url()));
  page.on("request", (request) => {
    if (!request.url().startsWith("file:")) report.failedRequests.push("not a file: " + request.url());
  });
  await page.goto(pathToFileURL(path.join(directory, "index.html")).href, { waitUntil: "load" });
  await page.waitForSelector("body[data-ready]", { timeout: 20000 });
  report.summary = await page.$eval("#summary", (e) => e.textContent);
  report.steps = await page.$$eval(".row", (rows) =>
    rows.map((row) => ({
      command: row.querySelector(".cmd").textContent,
      result: row.querySelector(".res").textContent,
      failed: row.classList.contains("failed"),
    })),
  );
  // Arrow keys move the selection one step at a time.
  await page.focus("#steps");
  for (let i = 0; i < step; i++) await page.keyboard.press("ArrowDown");
  report.selected = await page.$eval(".row.selected", (row) => Number(row.dataset.index));
  const shot = await page.$("#shot img");
  if (shot) {
    await page.waitForFunction(() => document.querySelector("#shot img").complete, { timeout: 10000 });
    report.image = await page.$eval("#shot img", (img) => ({
      src: img.getAttribute("src"),
      naturalWidth: img.naturalWidth,
      naturalHeight: img.naturalHeight,
    }));
    // Where the marker is drawn, read back from the layout: its centre on the
    // page, turned into pixels of the image as displayed.
    report.marker = await page.evaluate(() => {
      const img = document.querySelector("#shot img");
      const marker = document.querySelector("#shot .press");
      if (!marker) return null;
      const box = img.getBoundingClientRect();
      const m = marker.getBoundingClientRect();
      const cx = m.left + m.width / 2, cy = m.top + m.height / 2;
      return {
        x: ((cx - box.left) * img.naturalWidth) / box.width,
        y: ((cy - box.top) * img.naturalHeight) / box.height,
        long: marker.classList.contains("long"),
      };
    });
    report.boxes = await page.$$eval("#shot .box", (boxes) => boxes.length);
  }
  report.detail = await page.$eval("#detail", (e) => e.innerText);
  if (picture) await page.screenshot({ path: picture });
} finally {
  await browser.close();
}
process.stdout.write(JSON.stringify(report) + "\n");
