// Drives `tapwright-mirroring --mcp` with the official MCP TypeScript SDK
// client against a stand-in window full of photos on the current DISPLAY:
// screenshots that fit hosts, taps in the image's pixels, cancellation,
// pings during a call and progress.
//
//   node drive_photos.mjs <helper binary> <stand-in log> <window width> <window height>
//
// Prints one line per step; exits 0 when every step did what it should.
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, logPath, width, height] = process.argv.slice(2).map((a, i) => (i >= 2 ? Number(a) : a));
if (!binary || !logPath || !width || !height) {
  console.error("usage: node drive_photos.mjs <binary> <stand-in log> <width> <height>");
  process.exit(2);
}

function check(condition, what, detail) {
  if (!condition) throw new Error(`${what}${detail === undefined ? "" : ": " + JSON.stringify(detail)}`);
  console.log(`ok ${what}${detail === undefined ? "" : " " + JSON.stringify(detail)}`);
}

const logLines = () => readFileSync(logPath, "utf8").split("\n").filter((l) => l);
async function logLineMatching(pattern, after, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const line = logLines().slice(after).find((l) => pattern.test(l));
    if (line || Date.now() > deadline) return line;
    await sleep(20);
  }
}
const presses = () => logLines().filter((l) => / button-press 1 /.test(l)).length;
const releases = () => logLines().filter((l) => / button-release 1 /.test(l)).length;

// Every message the helper writes, with the time it came, to count bytes and answer times.
const transport = new StdioClientTransport({ command: binary, args: ["--mcp"], env: process.env, stderr: "pipe" });
let stderr = "";
transport.stderr.on("data", (chunk) => (stderr += chunk));
const client = new Client({ name: "tapwright-photos-test", version: "1.0.0" });

try {
  await client.connect(transport);
  check(client.getServerVersion()?.name === "tapwright-mirroring", "initialize names the server");

  // The whole answer, as the host receives it, is under 1,000,000 bytes.
  const shot = await client.callTool({ name: "screenshot", arguments: {} });
  const answerBytes = Buffer.byteLength(JSON.stringify({ jsonrpc: "2.0", id: 1, result: shot }));
  const image = shot.content.find((c) => c.type === "image");
  const { width: iw, height: ih, format } = shot.structuredContent;
  check(!shot.isError && answerBytes < 1000000, "the screenshot's answer is under 1,000,000 bytes",
        { answerBytes, format, mimeType: image.mimeType });
  check(Math.max(iw, ih) <= 1568 && Math.abs(iw / ih - width / height) < 0.01, "the image is at most 1568 on its long side",
        { iw, ih });
  check(format === "jpeg" && image.mimeType === "image/jpeg", "photos come as a JPEG");
  const jpeg = Buffer.from(image.data, "base64");
  check(jpeg[0] === 0xff && jpeg[1] === 0xd8, "the data is a JPEG");

  // A point read off the image lands on that spot of the window.
  for (const [px, py] of [[100, 200], [iw - 50, ih - 300], [iw / 2, ih / 3]]) {
    const before = logLines().length;
    const tapped = await client.callTool({ name: "tap", arguments: { x: px, y: py } });
    check(!tapped.isError, `tap at (${px}, ${py}) of the image`, tapped.content);
    const line = await logLineMatching(/ tap \d+ \d+/, before);
    const [lx, ly] = line.split(" ").slice(3, 5).map(Number);
    const ex = (px * width) / iw, ey = (py * height) / ih;
    check(Math.abs(lx - ex) <= 1 && Math.abs(ly - ey) <= 1, "the tap landed where the image showed it",
          { logged: [lx, ly], expected: [ex, ey] });
  }

  // Cancelling a wait for a text: the next request is answered soon after.
  {
    const controller = new AbortController();
    const waiting = client.callTool({ name: "wait_for_text", arguments: { text: "Nowhere to be seen", timeout_ms: 20000 } },
                                    undefined, { signal: controller.signal, timeout: 60000 });
    await sleep(1500);
    const pingStart = Date.now();
    await client.ping();
    const pingMs = Date.now() - pingStart;
    check(pingMs < 200, "a ping during wait_for_text is answered at once", { pingMs });
    const cancelAt = Date.now();
    controller.abort("test");
    await waiting.catch(() => {});
    const status = await client.callTool({ name: "status", arguments: {} });
    const afterMs = Date.now() - cancelAt;
    check(!status.isError && afterMs < 3000, "after cancelling wait_for_text the next call is answered", { afterMs });
  }

  // Cancelling a long press: the button comes up at once, and nothing is left down.
  {
    const pressesBefore = presses(), releasesBefore = releases();
    const before = logLines().length;
    const controller = new AbortController();
    const holding = client.callTool({ name: "long_press", arguments: { x: 200, y: 400, ms: 8000 } }, undefined,
                                    { signal: controller.signal, timeout: 60000 });
    await logLineMatching(/ button-press 1 /, before, 5000);
    await sleep(500);
    const cancelAt = Date.now();
    controller.abort("test");
    await holding.catch(() => {});
    const release = await logLineMatching(/ button-release 1 /, before, 3000);
    const releasedAfterMs = Date.now() - cancelAt;
    const status = await client.callTool({ name: "status", arguments: {} });
    const answeredAfterMs = Date.now() - cancelAt;
    check(release !== undefined && presses() - pressesBefore === 1 && releases() - releasesBefore === 1,
          "the long press's button came up once", { releasedAfterMs });
    check(!status.isError && answeredAfterMs < 1000, "after cancelling long_press the next call is answered",
          { answeredAfterMs });
  }

  // A progress token: notifications while a long press holds.
  {
    const seen = [];
    const held = await client.callTool({ name: "long_press", arguments: { x: 300, y: 300, ms: 5000 } }, undefined,
                                       { onprogress: (p) => seen.push(p), timeout: 60000 });
    check(!held.isError && seen.length >= 2, "progress notifications during a 5 s long press", seen);
  }

  // Limits: the schema's, with a message naming the argument.
  const tooLong = await client.callTool({ name: "long_press", arguments: { x: 1, y: 1, ms: 600000 } });
  check(tooLong.isError && tooLong.content[0].text === '"ms" must be from 0 to 10000.', "long_press is bounded",
        tooLong.content[0].text);
} finally {
  await client.close();
}
check(stderr === "", "nothing on standard error", stderr);
console.log("all ok");
