// Drives `tapwright-mirroring --mcp` with the official MCP TypeScript SDK
// client against the stand-in window on the current DISPLAY:
//
//   node drive_standin.mjs <helper binary> <stand-in log> <window width> <window height>
//
// Prints one line per step; exits 0 when every step did what it should.
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, logPath, width, height] = process.argv.slice(2);
if (!binary || !logPath || !width || !height) {
  console.error("usage: node drive_standin.mjs <binary> <stand-in log> <width> <height>");
  process.exit(2);
}

function check(condition, what, detail) {
  if (!condition) throw new Error(`${what}${detail === undefined ? "" : ": " + JSON.stringify(detail)}`);
  console.log(`ok ${what}`);
}

// The size in a PNG's IHDR chunk, which always comes first.
function pngSize(base64) {
  const bytes = Buffer.from(base64, "base64");
  const signature = bytes.subarray(0, 8).toString("hex");
  if (signature !== "89504e470d0a1a0a" || bytes.subarray(12, 16).toString() !== "IHDR") return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

async function logLineEndingWith(suffix, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const lines = readFileSync(logPath, "utf8").split("\n");
    const line = lines.find((l) => l.endsWith(suffix));
    if (line || Date.now() > deadline) return line;
    await sleep(50);
  }
}

const textOf = (result) => result.content.filter((c) => c.type === "text").map((c) => c.text).join("\n");

const transport = new StdioClientTransport({ command: binary, args: ["--mcp"], env: process.env, stderr: "pipe" });
let stderr = "";
transport.stderr.on("data", (chunk) => (stderr += chunk));
const client = new Client({ name: "tapwright-integration-test", version: "1.0.0" });

try {
  await client.connect(transport);
  check(client.getServerVersion()?.name === "tapwright-mirroring", "initialize names the server", client.getServerVersion());
  check(client.getServerCapabilities()?.tools !== undefined, "initialize offers tools", client.getServerCapabilities());
  check(/screenshot/.test(client.getInstructions() ?? ""), "initialize gives instructions", client.getInstructions());

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name).sort();
  const expected = ["key", "launch", "long_press", "ocr", "request_permissions", "screenshot", "status", "swipe",
                    "tap", "tap_text", "type", "wait_for_text"];
  check(JSON.stringify(names) === JSON.stringify(expected), "tools/list lists every tool", names);

  const shot = await client.callTool({ name: "screenshot", arguments: {} });
  const image = shot.content.find((c) => c.type === "image");
  check(!shot.isError && image?.mimeType === "image/png", "screenshot is a PNG image", shot.content.map((c) => c.type));
  const size = pngSize(image.data);
  check(size?.width === Number(width) && size?.height === Number(height), "the image decodes to the window's size", size);
  check(shot.structuredContent?.width === Number(width) && shot.structuredContent?.format === "png",
        "screenshot's structured figures", shot.structuredContent);

  const tapped = await client.callTool({ name: "tap_text", arguments: { text: "Settings" } });
  check(!tapped.isError && tapped.structuredContent?.element?.label === "Settings", "tap_text tapped Settings", textOf(tapped));
  const { x, y } = tapped.structuredContent.centre;
  const logged = await logLineEndingWith(" Settings");
  check(logged !== undefined && /\btap \d+ \d+ Settings$/.test(logged), "the stand-in logged the tap on Settings", logged);
  const [lx, ly] = logged.split(" ").slice(-3, -1).map(Number);
  check(Math.abs(lx - x) <= 1 && Math.abs(ly - y) <= 1, "at the centre tap_text named", { logged, x, y });

  await client.callTool({ name: "type", arguments: { text: "orbit" } });
  await client.callTool({ name: "key", arguments: { key: "enter" } });
  const found = await client.callTool({ name: "wait_for_text", arguments: { text: "Entered orbit", timeout_ms: 20000 } });
  check(!found.isError && /Entered orbit/.test(found.structuredContent?.element?.label ?? ""),
        "wait_for_text found the text the stand-in shows after input", textOf(found));

  const missing = await client.callTool({ name: "wait_for_text", arguments: { text: "Nowhere to be seen", timeout_ms: 0 } });
  check(missing.isError === true && /^"Nowhere to be seen" did not appear within 0 ms; the screen shows /.test(textOf(missing)),
        "wait_for_text times out as a tool error naming the screen", textOf(missing));

  const failed = await client.callTool({ name: "tap", arguments: { x: "5", y: 1 } });
  check(failed.isError === true && textOf(failed) === '"x" must be a number.', "arguments are checked against the schema", failed);

  let protocolError;
  try {
    await client.callTool({ name: "fly", arguments: {} });
  } catch (error) {
    protocolError = error;
  }
  check(protocolError?.code === -32602, "an unknown tool is a protocol error -32602", protocolError?.message);

  await client.ping();
  console.log("ok ping");
} finally {
  await client.close();
}
check(stderr === "", "nothing on standard error", stderr);
console.log("all ok");
