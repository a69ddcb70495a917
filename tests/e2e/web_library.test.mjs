// The web library in a real browser: Debian's chromium, driven by playwright-core, signs in
// against a real server.py on port 8000, plays a direct MP4 and a clip that needs live
// transcoding, seeks in both, checks the film page's layout at laptop and phone sizes, and takes
// screenshots of the library and film pages.
//
// Exit status 77 (skipped) only when chromium is not installed.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import http from "node:http";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.ONDREL_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(CHROMIUM)) {
  console.log(`SKIP: ${CHROMIUM} is not installed`);
  process.exit(77);
}
const { chromium } = await import("playwright-core");

const BACKEND = process.env.ONDREL_BACKEND_SOURCE_DIR || path.resolve(here, "../../backend");
const SHOTS = process.env.ONDREL_E2E_SCREENSHOTS || path.join(here, "screenshots");
const PYTHON = process.env.ONDREL_PYTHON3 || "python3";
const FFMPEG = spawnSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).stdout.trim();
const BASE = "http://127.0.0.1:8000";
const LAUNCH_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync", "--mute-audio"];
// Only there so a broken build fails instead of hanging; nothing is asserted about durations.
const GUARD_MS = 60000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "ondrel-e2e-"));
const folder = path.join(work, "backend");
const movies = path.join(work, "movies");
let server, context, serverLog = "";

async function until(what, condition, timeout = GUARD_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${serverLog.slice(-3000)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function get(url) {
  return new Promise((resolve) => {
    http.get(url, (response) => { response.resume(); resolve(response.statusCode); })
      .on("error", () => resolve(0));
  });
}

function readJSON(name) {
  try { return JSON.parse(fs.readFileSync(path.join(folder, name), "utf8")); } catch { return null; }
}

function makeClip(name, codecArgs) {
  const result = spawnSync(FFMPEG, ["-hide_banner", "-nostdin", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "testsrc=size=320x180:rate=24:duration=8",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=8", ...codecArgs, "-shortest",
    path.join(movies, name)], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
}

function ourFFmpegs() {
  // FFmpeg children started for this test's movies, by their command lines.
  const listing = spawnSync("ps", ["-eo", "pid=,args="], { encoding: "utf8" }).stdout;
  return listing.split("\n").filter((line) => /ffmpeg/.test(line) && line.includes(movies));
}

before(async () => {
  assert.ok(FFMPEG, "ffmpeg is needed to make the test clips");
  fs.mkdirSync(movies);
  fs.mkdirSync(SHOTS, { recursive: true });
  makeClip("Harbour Lights (2004).mp4", ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
    "-g", "24", "-c:a", "aac", "-movflags", "+faststart"]);
  makeClip("Night Train (1987).mpg", ["-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2"]);
  fs.cpSync(BACKEND, folder, { recursive: true, filter: (source) => !source.includes("__pycache__") });
  fs.writeFileSync(path.join(folder, "fassino-config.json"), JSON.stringify({
    bindAddress: "127.0.0.1", videoFolders: [movies], streamingLocalQuality: "auto",
    streamingRemoteQuality: "auto", transcodeStartupBufferSeconds: 30, externalFolder: "",
  }));
  assert.equal(await get(`${BASE}/login`), 0, "something else already serves port 8000");
  server = spawn(PYTHON, ["-u", "server.py"], {
    cwd: folder, stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, ONDREL_FFMPEG: FFMPEG, PYTHONDONTWRITEBYTECODE: "1" },
  });
  server.stdout.on("data", (data) => { serverLog += data; });
  server.stderr.on("data", (data) => { serverLog += data; });
  await until("the server to answer", async () => (await get(`${BASE}/login`)) === 200);
  await until("the library scan", () => readJSON("cache/scan-status.json")?.phase === "complete");
  const userData = fs.mkdtempSync(path.join(work, "chromium-"));
  // The browser's own files stay in the test's folder, never in the real home.
  const home = fs.mkdtempSync(path.join(work, "home-"));
  context = await chromium.launchPersistentContext(userData, {
    executablePath: CHROMIUM, headless: true, args: LAUNCH_FLAGS, viewport: { width: 1280, height: 800 },
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_CACHE_HOME: path.join(home, ".cache") },
  });
});

after(async () => {
  if (context) await context.close().catch(() => {});
  if (server && server.exitCode === null) {
    server.kill("SIGTERM");
    await until("the server to stop", () => server.exitCode !== null).catch(() => server.kill("SIGKILL"));
  }
  fs.rmSync(work, { recursive: true, force: true });
});

async function signIn(page) {
  const password = fs.readFileSync(path.join(folder, "FIRST-RUN-PASSWORD.txt"), "utf8").split("\n")[0].trim();
  await page.goto(`${BASE}/`);
  assert.match(page.url(), /\/login$/);
  await page.screenshot({ path: path.join(SHOTS, "login.png") });
  await page.fill("input[name=username]", "admin");
  await page.fill("input[name=password]", password);
  await Promise.all([page.waitForURL(`${BASE}/`), page.click("button[type=submit]")]);
}

// The player's position (its data-position attribute) once it has moved past `from`.
async function positionAdvances(page, from) {
  const first = await until(`playback past ${from} s`, async () => {
    const value = Number(await page.getAttribute("#player", "data-position"));
    return value > from + 0.3 ? value : 0;
  });
  await until("the position to keep advancing", async () =>
    Number(await page.getAttribute("#player", "data-position")) > first + 0.3);
  return page.evaluate(() => document.getElementById("video").currentTime);
}

async function seekTo(page, seconds) {
  await page.$eval("#seek", (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event("change"));
  }, seconds);
}

test("signs in, plays a direct MP4 and a transcoded clip with seeking", async (t) => {
  const page = await context.newPage();
  await signIn(page);
  const titles = await page.$$eval(".movie .title", (nodes) => nodes.map((node) => node.textContent));
  assert.deepEqual(titles, ["Harbour Lights", "Night Train"]);
  await until("the posters", () => page.$$eval(".poster img", (images) =>
    images.length === 2 && images.every((image) => image.complete && image.naturalWidth > 0)));
  await page.screenshot({ path: path.join(SHOTS, "library.png") });

  await t.test("direct MP4", async () => {
    await Promise.all([page.waitForURL(/\/movie\//), page.click("text=Harbour Lights")]);
    assert.equal(await page.getAttribute("#player", "data-direct") !== "", true);
    await page.click("#play");
    const time = await positionAdvances(page, 0);
    assert.ok(time > 0, "the video's current time advances");
    assert.equal(await page.getAttribute("#player", "data-mode"), "direct");
    await seekTo(page, 5);
    await positionAdvances(page, 5);
    await page.screenshot({ path: path.join(SHOTS, "film-direct.png"), fullPage: true });
    await page.goto(`${BASE}/`);
  });

  await t.test("transcoded MPEG-2", async () => {
    await Promise.all([page.waitForURL(/\/movie\//), page.click("text=Night Train")]);
    assert.equal(await page.getAttribute("#player", "data-direct"), "");
    const firstStream = page.waitForRequest((request) => request.url().includes("/transcode/"));
    await page.click("#play");
    assert.match((await firstStream).url(), /start=0\.00/);
    const time = await positionAdvances(page, 0);
    assert.ok(time > 0, "the video's current time advances");
    assert.equal(await page.getAttribute("#player", "data-mode"), "transcode");
    // The application's files show the viewer and the transcode while it plays.
    await until("the activity file to show the stream", () =>
      readJSON("activity-status.json")?.sessions?.some((s) => s.username === "admin"
        && s.state === "Streaming" && s.title === "Night Train"));
    await until("the transcode file to show the conversion", () => {
      const status = readJSON("transcode-status.json");
      return status?.streams?.[0]?.title === "Night Train"
        || (status?.lastAttempt?.encoder === "libx264" && status.lastAttempt.resolvedQuality === "original");
    });
    const seeked = page.waitForRequest((request) => /\/transcode\/.*start=4\.00/.test(request.url()));
    await seekTo(page, 4);
    await seeked;
    await positionAdvances(page, 4);
    await page.screenshot({ path: path.join(SHOTS, "film-transcoded.png"), fullPage: true });
  });
  await page.close();
});

// The rectangle of `selector` lies inside a window of `width` × `height`.
async function insideWindow(page, selector, width, height) {
  const box = await page.locator(selector).boundingBox();
  assert.ok(box, `${selector} is shown`);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
    `${selector} at ${JSON.stringify(box)} lies inside ${width} × ${height}`);
  return box;
}

test("the film page fits a laptop window, the header a phone, with no console errors", async () => {
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.goto(`${BASE}/`);
  if (page.url().endsWith("/login")) await signIn(page);
  assert.deepEqual(await page.$$eval(".grid img", (images) => images.map((image) => image.loading)),
    ["lazy", "lazy"]);
  const favicon = await page.request.get(`${BASE}/favicon.ico`);
  assert.equal(favicon.status(), 200);
  assert.match(favicon.headers()["content-type"], /^image\/svg\+xml/);

  for (const title of ["Harbour Lights", "Night Train"]) {
    await page.goto(`${BASE}/`);
    await Promise.all([page.waitForURL(/\/movie\//), page.click(`text=${title}`)]);
    assert.match(await page.textContent(".facts"), /^\d{4} · 8 s · 180p · /, "the facts give year, length and picture");
    const before = await insideWindow(page, "#video", 1366, 768);
    for (const control of ["#play", "#seek", "#clock", "#mute", "#volume", "#fullscreen"]) {
      await insideWindow(page, control, 1366, 768);
    }
    await page.screenshot({ path: path.join(SHOTS, `film-1366-${title.split(" ")[0].toLowerCase()}.png`) });
    // The picture keeps the size it had before playing (no short box that grows).
    await page.click("#play");
    await positionAdvances(page, 0);
    const playing = await insideWindow(page, "#video", 1366, 768);
    assert.deepEqual([playing.width, playing.height], [before.width, before.height]);
    await page.click("#play");
  }

  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(`${BASE}/`);
  const search = await page.locator(".search input").boundingBox();
  assert.ok(search.width >= 250, `the search field is ${search.width} px wide on a phone`);
  await page.screenshot({ path: path.join(SHOTS, "library-phone.png"), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

// What the sound controls show and what the video does: the button's words and state, the
// slider's level, and the video's own volume and muted flag.
async function sound(page) {
  return page.evaluate(() => {
    const video = document.getElementById("video");
    const mute = document.getElementById("mute");
    return { button: mute.textContent, pressed: mute.getAttribute("aria-pressed"),
      slider: Number(document.getElementById("volume").value), volume: video.volume, muted: video.muted };
  });
}

async function slideVolumeTo(page, level) {
  await page.$eval("#volume", (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event("input"));
  }, level);
}

test("the player's volume slider and mute button set the video's sound", async () => {
  const page = await context.newPage();
  await page.goto(`${BASE}/`);
  if (page.url().endsWith("/login")) await signIn(page);
  await Promise.all([page.waitForURL(/\/movie\//), page.click("text=Harbour Lights")]);
  assert.equal(await page.getAttribute("#volume", "aria-label"), "Volume");
  assert.deepEqual(await sound(page), { button: "Mute", pressed: "false", slider: 1, volume: 1, muted: false });

  const steps = [
    // what is done,                  button,   pressed, slider, volume, muted
    [() => slideVolumeTo(page, 0.4),  "Mute",   "false", 0.4,    0.4,    false],
    [() => page.click("#mute"),       "Unmute", "true",  0,      0.4,    true],
    [() => page.click("#mute"),       "Mute",   "false", 0.4,    0.4,    false],
    [() => slideVolumeTo(page, 0),    "Unmute", "true",  0,      0.4,    true],
    [() => slideVolumeTo(page, 0.75), "Mute",   "false", 0.75,   0.75,   false],
    [() => page.focus("#volume").then(() => page.keyboard.press("ArrowLeft")),
                                      "Mute",   "false", 0.7,    0.7,    false],
  ];
  for (const [act, button, pressed, slider, volume, muted] of steps) {
    await act();
    const shown = await until(`the sound to read ${button} at ${slider}`, async () => {
      const now = await sound(page);
      return now.button === button && now.muted === muted ? now : null;
    });
    assert.equal(shown.pressed, pressed);
    assert.ok(Math.abs(shown.slider - slider) < 1e-6, `the slider shows ${shown.slider}, not ${slider}`);
    assert.ok(Math.abs(shown.volume - volume) < 1e-6, `the video's volume is ${shown.volume}, not ${volume}`);
  }
  // Playing keeps the chosen sound.
  await page.click("#play");
  await positionAdvances(page, 0);
  const playing = await sound(page);
  assert.equal(playing.muted, false);
  assert.ok(Math.abs(playing.volume - 0.7) < 1e-6);
  await page.screenshot({ path: path.join(SHOTS, "film-sound.png") });
  await page.close();
});

test("the server stops cleanly and leaves no FFmpeg behind", async () => {
  await context.close();
  context = null;
  server.kill("SIGTERM");
  await until("the server to exit", () => server.exitCode !== null);
  assert.equal(server.exitCode, 0, serverLog);
  assert.deepEqual(ourFFmpegs(), []);
  const status = readJSON("transcode-status.json");
  assert.equal(status.active, 0);
  assert.ok(status.lastAttempt, "a transcode was recorded");
});
