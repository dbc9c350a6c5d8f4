// Renders the phone screens of screen_pages.mjs with Debian's headless
// chromium into PNG files, and writes beside each its ground truth taken from
// the page itself: every word with its box in the PNG's pixels and the kind
// of element it is in.
//
//   node tests/browser/render_screens.mjs OUTPUT_DIR [NAME...]
//
// The same chromium and fonts give the same pixels: colour profile, LCD text,
// scroll bars and animations are fixed, and the pages hold nothing random.
import fs from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

import { page as pageHtml } from "./screens.mjs";
import { PAGES } from "./screen_pages.mjs";

const [outputDir, ...only] = process.argv.slice(2);
if (!outputDir) {
  console.error("usage: node render_screens.mjs OUTPUT_DIR [NAME...]");
  process.exit(2);
}
fs.mkdirSync(outputDir, { recursive: true });

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--force-color-profile=srgb", "--disable-lcd-text", "--hide-scrollbars",
    "--font-render-hinting=none", "--disable-gpu"],
});

// Runs in the page: each word of each visible text node, its box the union of
// the rectangles of its characters, in device pixels.
function groundTruth() {
  const scale = window.devicePixelRatio;
  const words = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const owner = node.parentElement.closest("[data-kind]");
    if (!owner) continue;
    for (const match of node.data.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(node, match.index);
      range.setEnd(node, match.index + match[0].length);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
      if (!rects.length) continue;
      const left = Math.min(...rects.map((r) => r.left)), top = Math.min(...rects.map((r) => r.top));
      const right = Math.max(...rects.map((r) => r.right)), bottom = Math.max(...rects.map((r) => r.bottom));
      if (right <= 0 || bottom <= 0 || left >= innerWidth || top >= innerHeight) continue;
      words.push({
        text: match[0], kind: owner.dataset.kind,
        x: Math.round(left * scale), y: Math.round(top * scale),
        width: Math.round((right - left) * scale), height: Math.round((bottom - top) * scale),
      });
    }
  }
  return words;
}

try {
  for (const screen of PAGES) {
    if (only.length && !only.includes(screen.name)) continue;
    const tab = await browser.newPage();
    await tab.setViewport({ width: screen.width, height: screen.height, deviceScaleFactor: screen.scale });
    await tab.setContent(pageHtml(screen), { waitUntil: "load" });
    await tab.evaluate(() => document.fonts.ready);
    const missing = await tab.evaluate((family) => !document.fonts.check(`16px ${family}`), screen.font);
    if (missing) console.error(`warning: the font of ${screen.name} may be missing`);
    const words = await tab.evaluate(groundTruth);
    await tab.screenshot({ path: path.join(outputDir, `${screen.name}.png`), type: "png" });
    const truth = {
      name: screen.name, template: screen.template, font: screen.font, theme: screen.theme,
      width: screen.width * screen.scale, height: screen.height * screen.scale, scale: screen.scale,
      heldOut: Boolean(screen.heldOut), words,
    };
    fs.writeFileSync(path.join(outputDir, `${screen.name}.json`), JSON.stringify(truth, null, 1) + "\n");
    console.log(`${screen.name}: ${words.length} words`);
    await tab.close();
  }
} finally {
  await browser.close();
}
